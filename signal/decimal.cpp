/*
 * Converts between decimal text and integers; TextToInteger throws NotAnInteger for any text it
 * rejects.
 */
#include "signal/decimal.h"

#include <algorithm>
#include <charconv>

namespace carvelo {

NotAnInteger::NotAnInteger(std::string_view text)
    : std::invalid_argument("« " + std::string(text) + " » n'est pas une valeur entière valide.") {}

std::int32_t TextToInteger(std::string_view text) {
  const bool signed_ = !text.empty() && (text.front() == '+' || text.front() == '-');
  const std::string_view digits = text.substr(signed_ ? 1 : 0);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    throw NotAnInteger(text);
  }
  // from_chars takes a minus sign but not a plus sign.
  const std::string_view number = text.front() == '+' ? digits : text;
  std::int32_t value = 0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  // Out-of-range text fails here: "2147483648" is rejected while "-2147483648" is accepted.
  if (error != std::errc() || end != number.data() + number.size()) throw NotAnInteger(text);
  return value;
}

std::string IntegerToText(std::uint32_t value) {
  return std::to_string(value);
}

}  // namespace carvelo
