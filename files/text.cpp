/*
 * Reads and cleans the files' text: ParseReal rewrites spreadsheet spellings into what from_chars
 * takes, PrintableText keeps only well-formed UTF-8 without control characters, and Trimmed and
 * Lines cut blanks and line ends.
 */
#include "files/text.h"

#include <cstdint>

namespace carvelo {

std::optional<double> ParseReal(std::string_view text, char decimal) {
  // U+2212, the minus sign as spreadsheets show negative numbers, is a '-'.
  constexpr std::string_view Minus = "\xE2\x88\x92";
  std::array<char, 64> plain;
  // The text is copied only when a U+2212 is present, each three-byte sign becoming one '-'; more
  // than 64 bytes after that gives nothing.
  if (text.find(Minus) != std::string_view::npos) {
    std::size_t size = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
      if (size == plain.size()) return {};
      if (text.substr(i).starts_with(Minus)) {
        plain[size++] = '-';
        i += Minus.size() - 1;
      } else {
        plain[size++] = text[i];
      }
    }
    text = std::string_view(plain.data(), size);
  }
  // from_chars takes no '+' but does take '-', so "+-1" would otherwise read as -1.
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.starts_with('-') || text.starts_with('+')) return {};
  }
  if (text.empty()) return {};
  std::array<char, 64> copy;
  std::string_view digits = text;
  if (decimal != '.') {
    // The decimal mark as from_chars reads it; a point is then no number.
    if (text.size() > copy.size() || text.find('.') != std::string_view::npos) return {};
    // With ',' as the mark, "3,5" becomes "3.5", and "3.5" is refused.
    for (std::size_t i = 0; i < text.size(); ++i) copy[i] = text[i] == decimal ? '.' : text[i];
    digits = std::string_view(copy.data(), text.size());
  }
  double value = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  // Trailing characters, as in "1.5 V", give nothing.
  if (end != digits.data() + digits.size()) return {};
  if (error == std::errc::result_out_of_range) {
    // Too large or too small for a double: which one the exponent says, or,
    // without one, whether a digit other than 0 stands before the point.
    const bool negative = digits.front() == '-';
    const std::string_view unsigned_ = negative ? digits.substr(1) : digits;
    const std::size_t exponent = unsigned_.find_first_of("eE");
    bool huge;
    if (exponent != std::string_view::npos) {
      // "1e400" and "1e+400" are huge and "1e-400" tiny; without an exponent, a long "-0.000…1"
      // has a whole part of zeros and gives -0.0.
      huge = exponent + 1 < unsigned_.size() && unsigned_[exponent + 1] != '-';
    } else {
      const std::string_view whole = unsigned_.substr(0, unsigned_.find('.'));
      huge = whole.find_first_not_of('0') != std::string_view::npos;
    }
    if (huge) return negative ? -HUGE_VAL : HUGE_VAL;
    return negative ? -0.0 : 0.0;
  }
  if (error != std::errc()) return {};
  return value;
}

std::string PrintableText(std::string_view text) {
  std::string printable;
  printable.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte < 0x20 || byte == 0x7F) {
      printable += '?';
      ++at;
      continue;
    }
    if (byte < 0x80) {
      printable += static_cast<char>(byte);
      ++at;
      continue;
    }
    // A well-formed UTF-8 sequence, not a C1 control (U+0080 to U+009F).
    const std::size_t length = byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : byte >= 0xC2 ? 2 : 0;
    bool valid = length != 0 && byte <= 0xF4 && at + length <= text.size();
    // These are the lead's payload bits: 0x1F for two bytes, 0x0F for three, 0x07 for four.
    std::uint32_t point = byte & (0x7F >> length);
    for (std::size_t i = 1; valid && i < length; ++i) {
      const auto next = static_cast<unsigned char>(text[at + i]);
      valid = (next & 0xC0) == 0x80;
      point = point << 6 | (next & 0x3F);
    }
    // Overlong forms decode below their length's smallest point, e.g. E0 80 80 to 0, and are
    // refused.
    const std::uint32_t smallest = length == 2 ? 0x80 : length == 3 ? 0x800 : 0x10000;
    valid = valid && point >= smallest && point <= 0x10FFFF &&
            !(point >= 0xD800 && point <= 0xDFFF) && !(point >= 0x80 && point <= 0x9F);
    if (!valid) {
      printable += '?';
      // Only the lead byte is replaced, so the next byte is looked at anew.
      ++at;
      continue;
    }
    printable.append(text.substr(at, length));
    at += length;
  }
  return printable;
}

std::string_view Trimmed(std::string_view text) {
  const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

std::vector<std::string_view> Lines(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    // "a\n" gives ["a"] and "a\n\n" gives ["a", ""]; an empty text gives no line.
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

}  // namespace carvelo
