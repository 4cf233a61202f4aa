/*
 * Checks TextToInteger and IntegerToText. Text is read as a whole signed 32-bit decimal integer or
 * refused with a NotAnInteger whose message quotes it, and integers are written as plain digits.
 */
#include "signal/decimal.h"

#include <gtest/gtest.h>

#include <limits>

namespace carvelo {
namespace {

TEST(TextToInteger, ReadsSignedDecimalIntegers) {
  struct Case {
    const char* text;
    std::int32_t value;
  };
  // One leading sign and leading zeros are accepted, and both ends of the int32 range parse.
  for (const Case& c :
       {Case{"25000", 25000}, Case{"0", 0}, Case{"-12", -12}, Case{"+7", 7}, Case{"007", 7},
        Case{"2147483647", std::numeric_limits<std::int32_t>::max()},
        Case{"-2147483648", std::numeric_limits<std::int32_t>::min()}}) {
    EXPECT_EQ(TextToInteger(c.text), c.value) << c.text;
  }
}

TEST(TextToInteger, FailsOnAnythingElseNamingTheText) {
  // Refused: spaces anywhere, a sign alone or doubled, fractions, exponents, hex, trailing
  // letters, and values one past either end of the int32 range.
  for (const char* text : {"", " ", "-", "+", "+-5", "-+5", "25 000", " 25000", "25000 ", "2.5",
                           "1e4", "0x10", "abc", "12a", "2147483648", "-2147483649"}) {
    try {
      TextToInteger(text);
      ADD_FAILURE() << "accepted « " << text << " »";
    } catch (const NotAnInteger& failure) {
      EXPECT_EQ(std::string(failure.what()),
                "« " + std::string(text) + " » n'est pas une valeur entière valide.");
    }
  }
}

TEST(IntegerToText, WritesPlainDigits) {
  EXPECT_EQ(IntegerToText(0), "0");
  EXPECT_EQ(IntegerToText(2048), "2048");
  EXPECT_EQ(IntegerToText(65535), "65535");
}

}  // namespace
}  // namespace carvelo
