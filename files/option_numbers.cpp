/*
 * Turns command-line text into numbers with std::from_chars, which takes only a point and a
 * leading '-': one leading '+' is dropped first, and a decimal comma becomes a point in a local
 * copy of the text.
 */
#include "files/option_numbers.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <system_error>

namespace carvelo {

std::optional<double> ParseDecimalOption(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  // from_chars reads a point, and no sign but '-'.
  std::array<char, 64> point;
  // After that removal "+" alone is empty and "++3" still starts with '+', so both are refused; so
  // is text longer than the 64-byte copy.
  if (text.empty() || text.size() > point.size() || text.starts_with('+')) return {};
  const std::size_t comma = text.find(',');
  // "2,5" reads as 2.5, but a comma beside a point ("1,5.2") or a second comma ("1,2,3") gives
  // nothing.
  if (comma != std::string_view::npos &&
      (text.find('.') != std::string_view::npos || text.find(',', comma + 1) != text.npos)) {
    return {};
  }
  std::copy(text.begin(), text.end(), point.begin());
  if (comma != std::string_view::npos) point[comma] = '.';
  const char* const end = point.data() + text.size();
  double value = 0;
  const auto [stop, error] = std::from_chars(point.data(), end, value);
  // stop != end refuses trailing text such as "2.5x"; isfinite refuses the infinities and NaNs
  // that from_chars accepts.
  if (error != std::errc() || stop != end || !std::isfinite(value)) return {};
  return value;
}

std::optional<std::int64_t> ParseWholeOption(std::string_view text) {
  if (text.starts_with('+')) text.remove_prefix(1);
  if (text.empty() || text.starts_with('+')) return {};
  std::int64_t value = 0;
  const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  // "12,5" stops at the comma and is refused; a number beyond int64 gives result_out_of_range and
  // nothing.
  if (error != std::errc() || stop != text.data() + text.size()) return {};
  return value;
}

}  // namespace carvelo
