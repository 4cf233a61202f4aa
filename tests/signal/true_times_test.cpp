#include "signal/true_times.h"

#include <gtest/gtest.h>

#include <vector>

#include "signal/signal_table.h"

namespace carvelo {
namespace {

// 10000 Hz: 100 µs a period. Three periods lost before sample 10, one before
// sample 11, and ten after the last sample.
const std::vector<PacingGap> Gaps = {{10, 3}, {11, 1}, {SampleCount, 10}};

TEST(TrueTimes, EachSampleStandsAtItsTrueTime) {
  const TrueTimes times(10000, Gaps);
  EXPECT_DOUBLE_EQ(times.At(0), 0.0);
  EXPECT_DOUBLE_EQ(times.At(9), 9e-4);
  EXPECT_DOUBLE_EQ(times.At(10), 13e-4);
  EXPECT_DOUBLE_EQ(times.At(11), 15e-4);
  EXPECT_DOUBLE_EQ(times.At(SampleCount - 1), (SampleCount - 1 + 4) * 1e-4);
  EXPECT_EQ(times.PeriodsBefore(SampleCount), 14);
  EXPECT_DOUBLE_EQ(times.Duration(), (SampleCount + 14) * 1e-4);
  EXPECT_DOUBLE_EQ(times.AtPosition(9.5), 9.5e-4);
  EXPECT_DOUBLE_EQ(times.AtPosition(10.25), 13.25e-4);
  EXPECT_DOUBLE_EQ(times.AtPosition(-2.0), -2e-4);
  // Without gaps, index over rate.
  EXPECT_DOUBLE_EQ(TrueTimes(25000, {}).At(25000), 1.0);
  EXPECT_DOUBLE_EQ(TrueTimes(25000, {}).Duration(), 8.0);
}

struct Lookup {
  double seconds;
  double position;
  std::size_t nearest;
};

class SampleTimesLookup : public ::testing::TestWithParam<Lookup> {};

// A time inside a gap falls on the sample before it, and the nearest sample
// is the one on either side that stands closer.
TEST_P(SampleTimesLookup, FindsTheSampleAtATime) {
  const TrueTimes times(10000, Gaps);
  EXPECT_DOUBLE_EQ(times.Position(GetParam().seconds), GetParam().position);
  EXPECT_EQ(times.Nearest(GetParam().seconds), GetParam().nearest);
}

INSTANTIATE_TEST_SUITE_P(Signal, SampleTimesLookup,
                         ::testing::Values(Lookup{-1.0, -10000.0, 0}, Lookup{0.0, 0.0, 0},
                                           Lookup{4.5e-4, 4.5, 4}, Lookup{9e-4, 9.0, 9},
                                           Lookup{10e-4, 9.0, 9}, Lookup{11.6e-4, 9.0, 10},
                                           Lookup{13e-4, 10.0, 10}, Lookup{14e-4, 10.0, 10},
                                           Lookup{14.6e-4, 10.0, 11}, Lookup{16e-4, 12.0, 12},
                                           Lookup{30.0, 299986.0, SampleCount - 1}));

}  // namespace
}  // namespace carvelo
