#include "files/csv_rows.h"

#include <algorithm>
#include <charconv>

namespace carvelo {

char* PutIndex(char* at, std::uint64_t value) {
  return std::to_chars(at, at + 24, value).ptr;
}

TimeWriter::TimeWriter(std::uint32_t frequency) : frequency_(frequency) {
  for (std::uint64_t power = 1; digits_ <= 9; power *= 10, ++digits_) {
    if (power % frequency == 0) {
      scale_ = power / frequency;
      return;
    }
  }
}

char* TimeWriter::Put(char* at, std::int64_t k) const {
  if (scale_ == 0) {
    return std::to_chars(at, at + 48, static_cast<double>(k) / frequency_, std::chars_format::fixed)
        .ptr;
  }
  if (k < 0) *at++ = '-';
  std::uint64_t units = static_cast<std::uint64_t>(k < 0 ? -k : k) * scale_;
  std::uint64_t power = 1;
  for (int i = 0; i < digits_; ++i) power *= 10;
  at = std::to_chars(at, at + 24, units / power).ptr;
  std::uint64_t fraction = units % power;
  if (fraction == 0) return at;
  *at++ = '.';
  int width = digits_;
  while (fraction % 10 == 0) {
    fraction /= 10;
    --width;
  }
  char digits[24];
  char* const end = std::to_chars(digits, digits + sizeof digits, fraction).ptr;
  for (int zeros = width - static_cast<int>(end - digits); zeros > 0; --zeros) *at++ = '0';
  return std::copy(digits, end, at);
}

std::vector<std::string> CodeTexts(const SignalScale& scale) {
  std::vector<std::string> texts(std::size_t{scale.TopCode()} + 1);
  char buffer[96];
  for (std::size_t code = 0; code < texts.size(); ++code) {
    char* at = buffer;
    *at++ = ',';
    at = PutIndex(at, code);
    *at++ = ',';
    at = std::to_chars(at, buffer + sizeof buffer, scale.Volts(static_cast<std::uint16_t>(code)),
                       std::chars_format::fixed)
             .ptr;
    texts[code].assign(buffer, at);
  }
  return texts;
}

}  // namespace carvelo
