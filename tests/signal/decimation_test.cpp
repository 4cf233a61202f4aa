#include "signal/decimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace carvelo {
namespace {

struct DecimationCase {
  std::string name;
  std::vector<std::uint16_t> samples;
  double first;
  double last;
  std::size_t columns;
  std::vector<std::size_t> drawn;
};

std::vector<std::uint16_t> Ramp(std::uint16_t count) {
  std::vector<std::uint16_t> ramp(count);
  for (std::uint16_t i = 0; i < count; ++i) ramp[i] = i;
  return ramp;
}

class MinMaxDecimateCases : public ::testing::TestWithParam<DecimationCase> {};

TEST_P(MinMaxDecimateCases, DrawsTheExtremesOfEachColumn) {
  const DecimationCase& c = GetParam();
  EXPECT_EQ(MinMaxDecimate(c.samples, c.first, c.last, c.columns), c.drawn);
}

INSTANTIATE_TEST_SUITE_P(
    MinMaxDecimate, MinMaxDecimateCases,
    ::testing::Values(
        // Two columns of six: the spike up and the spike down both show.
        DecimationCase{
            "SingleSpikes", {5, 5, 1, 5, 5, 5, 5, 9, 5, 5, 5, 5}, 0, 11, 2, {2, 5, 6, 7}},
        // Columns of 25 (the boundaries at 24.75, 49.5, 74.25 round up): the
        // first and last sample of each.
        DecimationCase{"FlatSignal",
                       std::vector<std::uint16_t>(100, 7),
                       0,
                       99,
                       4,
                       {0, 24, 25, 49, 50, 74, 75, 99}},
        DecimationCase{"FewerSamplesThanColumns", {3, 1, 4, 1, 5}, 0, 4, 10, {0, 1, 2, 3, 4}},
        // Columns of 4 over a signal of 10: the last one holds only 8 and 9.
        DecimationCase{"SignalEndsMidColumn", Ramp(10), 0, 12, 3, {0, 3, 4, 7, 8, 9}},
        // 2.5 samples a column: 3, 2, 3, 2.
        DecimationCase{"ColumnsOfFractionalWidth", Ramp(10), 0, 10, 4, {0, 2, 3, 4, 5, 7, 8, 9}},
        DecimationCase{
            "ZoomedInKeepsOneSampleBeyondEachEdge", Ramp(20), 5.5, 9.5, 2, {5, 6, 7, 8, 9, 10}},
        DecimationCase{"ViewPastTheEnd", Ramp(10), 20, 30, 5, {9}},
        DecimationCase{"ViewBeforeTheStart", Ramp(10), -30, -20, 5, {0}},
        DecimationCase{"NoColumns", Ramp(10), 0, 9, 0, {}},
        DecimationCase{"EmptyView", Ramp(10), 4, 4, 5, {}}),
    [](const ::testing::TestParamInfo<DecimationCase>& info) { return info.param.name; });

// Over a whole noisy signal of 200000 samples, every column's smallest and
// largest value is among the drawn samples, and no column draws more than two.
TEST(MinMaxDecimate, KeepsEveryColumnsExtremesOfAWholeSignal) {
  std::mt19937 noise(8);
  std::uniform_int_distribution<int> code(0, 4095);
  std::vector<std::uint16_t> samples(200'000);
  for (std::uint16_t& sample : samples) sample = static_cast<std::uint16_t>(code(noise));
  constexpr std::size_t Columns = 733;
  const double last = static_cast<double>(samples.size() - 1);
  const double width = last / Columns;
  const auto columnOf = [&](std::size_t index) {
    return std::min(Columns - 1, static_cast<std::size_t>(static_cast<double>(index) / width));
  };

  const std::vector<std::size_t> drawn = MinMaxDecimate(samples, 0, last, Columns);

  ASSERT_TRUE(std::is_sorted(drawn.begin(), drawn.end()));
  ASSERT_EQ(std::adjacent_find(drawn.begin(), drawn.end()), drawn.end());
  std::vector<std::size_t> perColumn(Columns);
  std::vector<std::uint16_t> drawnLow(Columns, 4095), drawnHigh(Columns, 0);
  for (const std::size_t index : drawn) {
    const std::size_t column = columnOf(index);
    ++perColumn[column];
    drawnLow[column] = std::min(drawnLow[column], samples[index]);
    drawnHigh[column] = std::max(drawnHigh[column], samples[index]);
  }
  std::vector<std::uint16_t> low(Columns, 4095), high(Columns, 0);
  for (std::size_t index = 0; index < samples.size(); ++index) {
    const std::size_t column = columnOf(index);
    low[column] = std::min(low[column], samples[index]);
    high[column] = std::max(high[column], samples[index]);
  }
  EXPECT_LE(*std::max_element(perColumn.begin(), perColumn.end()), 2u);
  EXPECT_EQ(drawnLow, low);
  EXPECT_EQ(drawnHigh, high);
}

}  // namespace
}  // namespace carvelo
