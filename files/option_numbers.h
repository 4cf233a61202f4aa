#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

// Numbers as the command line takes them: a decimal point or a decimal comma
// alike, as a French user writes them ("2,5") and as a script does ("2.5").
namespace carvelo {

// A finite decimal number: an optional sign, digits with at most one decimal
// mark, a point or a comma, and an optional exponent ("-0,125", "+3",
// "1.5e-3"). Nothing for any other text.
std::optional<double> ParseDecimalOption(std::string_view text);

// A whole number, an optional sign then digits ("12", "-3"); nothing for any
// other text, "12,5" and "12.0" included: the caller says a whole number is
// needed.
std::optional<std::int64_t> ParseWholeOption(std::string_view text);

}  // namespace carvelo
