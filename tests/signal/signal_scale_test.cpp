/*
 * Checks ScaleOf, which turns the stored range and resolution factors into a scale. The range
 * factor divides 10 V. A resolution factor of 2^k leaves 12 − k bits, so 16 gives 8 bits. The step
 * is twice the range over 2^bits, 20 / 4096 V at ±10 V and 12 bits. Factors of 0 read as ±10 V and
 * 12 bits.
 */
#include "signal/signal_scale.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace carvelo {
namespace {

struct ScaleCase {
  std::string name;
  std::uint16_t rangeFactor;
  std::uint16_t resolutionFactor;
  double rangeVolts;
  int bits;
  double stepVolts;
  std::uint16_t topCode;
};

class ScaleOfCases : public ::testing::TestWithParam<ScaleCase> {};

// Code 0 is minus full scale, the middle code 0 V, the top code one step
// below plus full scale; only the two end codes count as clipped.
TEST_P(ScaleOfCases, ReadsCodesAsVolts) {
  const ScaleCase& c = GetParam();
  const SignalScale scale = ScaleOf(c.rangeFactor, c.resolutionFactor);
  EXPECT_EQ(scale.rangeVolts, c.rangeVolts);
  EXPECT_EQ(scale.bits, c.bits);
  EXPECT_EQ(scale.StepVolts(), c.stepVolts);
  EXPECT_EQ(scale.TopCode(), c.topCode);
  EXPECT_EQ(scale.Volts(0), -c.rangeVolts);
  // (topCode + 1) / 2 is the middle code, 2048 at 12 bits, and it reads exactly 0 V.
  EXPECT_EQ(scale.Volts(static_cast<std::uint16_t>((c.topCode + 1) / 2)), 0.0);
  EXPECT_EQ(scale.Volts(c.topCode), c.rangeVolts - c.stepVolts);
  const std::vector<std::uint16_t> codes{0, 1, static_cast<std::uint16_t>(c.topCode - 1), c.topCode,
                                         0};
  // Only codes 0 and topCode count as clipped, so the two zeros and the top code make 3, while 1
  // and topCode − 1 do not count.
  EXPECT_EQ(ClippedCount(codes, scale), 3u);
}

INSTANTIATE_TEST_SUITE_P(
    ScaleOf, ScaleOfCases,
    ::testing::Values(ScaleCase{"Plus10V12Bits", 1, 1, 10.0, 12, 0.0048828125, 4095},
                      ScaleCase{"Plus5V12Bits", 2, 1, 5.0, 12, 0.00244140625, 4095},
                      ScaleCase{"Plus2V5At8Bits", 4, 16, 2.5, 8, 0.01953125, 255},
                      ScaleCase{"Plus1V25At6Bits", 8, 64, 1.25, 6, 0.0390625, 63},
                      ScaleCase{"Plus10V6Bits", 1, 64, 10.0, 6, 0.3125, 63},
                      ScaleCase{"NothingStoredYet", 0, 0, 10.0, 12, 0.0048828125, 4095}),
    [](const ::testing::TestParamInfo<ScaleCase>& info) { return info.param.name; });

}  // namespace
}  // namespace carvelo
