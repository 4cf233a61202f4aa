#pragma once

#include <array>
#include <charconv>
#include <cmath>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <type_traits>
#include <vector>

// Numbers and lines of text as the files write and read them: a decimal
// point whatever the locale, and nothing lost either way.
namespace carvelo {

template <class Number>
std::string NumberText(Number value) {
  std::array<char, 64> text{};
  const auto [end, error] = std::to_chars(text.data(), text.data() + text.size(), value);
  return std::string(text.data(), end);
}

// Decimal point, no exponent, as few digits as give the value back exactly.
inline std::string FixedText(double value) {
  std::array<char, 400> text{};
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), value, std::chars_format::fixed);
  return std::string(text.data(), end);
}

template <class Number>
std::optional<Number> ParseNumber(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size()) return {};
  if constexpr (std::is_floating_point_v<Number>) {
    if (!std::isfinite(value)) return {};
  }
  return value;
}

// A decimal number as spreadsheets write it: a leading '+' allowed, U+2212
// as a minus sign, `decimal` as its decimal mark, "inf" and "nan" in any case. A value beyond what
// a double holds becomes infinity, or zero, on its own side. Nothing for anything else.
std::optional<double> ParseReal(std::string_view text, char decimal = '.');

// The text with every control character (a line break, a tab...) and every
// byte that is not part of well-formed UTF-8 replaced by '?': what a file's
// one-line fields may hold.
std::string PrintableText(std::string_view text);

// Without blanks, tabs or carriage returns at either end.
std::string_view Trimmed(std::string_view text);

// Splits on '\n'; a '\r' before it is dropped, and a last empty line too.
std::vector<std::string_view> Lines(std::string_view text);

}  // namespace carvelo
