#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace carvelo {

// Text that is not a decimal integer in the signed 32-bit range.
class NotAnInteger : public std::invalid_argument {
 public:
  explicit NotAnInteger(std::string_view text);
};

// An optional sign followed by decimal digits, nothing else: the empty text,
// blanks and values outside the signed 32-bit range fail with NotAnInteger.
std::int32_t TextToInteger(std::string_view text);

// Decimal digits with no leading zeros or blanks.
std::string IntegerToText(std::uint32_t value);

}  // namespace carvelo
