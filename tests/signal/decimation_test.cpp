/*
 * Checks MinMaxDecimate, which splits the stretch from first to last into equal columns and, for
 * each column, returns the indices of its smallest and largest sample, each placed at the column's
 * middle. The table cases pin exact outputs for spikes, a flat signal, fractional widths, zoomed
 * views and views outside the signal. A random whole-signal case checks the extremes and their
 * placement column by column against a direct scan.
 */
#include "signal/decimation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>
#include <string>
#include <vector>

namespace carvelo {

// How a failing case names a point.
void PrintTo(const DrawnSample& point, std::ostream* out) {
  *out << point.index << " at " << point.position;
}

namespace {

// One table row: the samples, the viewed stretch from first to last in sample positions, the
// column count, and the exact points expected back in index order.
struct DecimationCase {
  std::string name;
  std::vector<std::uint16_t> samples;
  double first;
  double last;
  std::size_t columns;
  std::vector<DrawnSample> drawn;
};

// Sample i holds value i, so in a ramp the smallest value of a column is its first sample and the
// largest is its last.
std::vector<std::uint16_t> Ramp(std::uint16_t count) {
  std::vector<std::uint16_t> ramp(count);
  for (std::uint16_t i = 0; i < count; ++i) ramp[i] = i;
  return ramp;
}

class MinMaxDecimateCases : public ::testing::TestWithParam<DecimationCase> {};

TEST_P(MinMaxDecimateCases, DrawsTheExtremesOfEachColumnAtItsMiddle) {
  const DecimationCase& c = GetParam();
  // Whole vectors are compared, so the order of the points counts as much as which ones are drawn.
  EXPECT_EQ(MinMaxDecimate(c.samples, c.first, c.last, c.columns), c.drawn);
}

// Where columns hold at most one sample, as in FewerSamplesThanColumns and AsManySamplesAsColumns,
// each sample is drawn at its own position. A view wholly outside the signal still draws the
// nearest end sample at its own place. In SingleSpikes, the column [0, 5.5) draws the low at 2 and
// the last of the tied highs at 5. The column from 5.5 draws the first tied low at 6 and the high
// at 7. Each test is named after its case, so names must be unique.
INSTANTIATE_TEST_SUITE_P(
    MinMaxDecimate, MinMaxDecimateCases,
    ::testing::Values(
        // Two columns of six: the spike up and the spike down both show.
        DecimationCase{"SingleSpikes",
                       {5, 5, 1, 5, 5, 5, 5, 9, 5, 5, 5, 5},
                       0,
                       11,
                       2,
                       {{2, 2.75}, {5, 2.75}, {6, 8.25}, {7, 8.25}}},
        // Columns of 25 (the boundaries at 24.75, 49.5, 74.25 round up): the
        // first and last sample of each.
        DecimationCase{"FlatSignal",
                       std::vector<std::uint16_t>(100, 7),
                       0,
                       99,
                       4,
                       {{0, 12.375},
                        {24, 12.375},
                        {25, 37.125},
                        {49, 37.125},
                        {50, 61.875},
                        {74, 61.875},
                        {75, 86.625},
                        {99, 86.625}}},
        DecimationCase{"FewerSamplesThanColumns",
                       {3, 1, 4, 1, 5},
                       0,
                       4,
                       10,
                       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}}},
        DecimationCase{
            "AsManySamplesAsColumns", Ramp(4), 0, 3.5, 4, {{0, 0}, {1, 1}, {2, 2}, {3, 3}}},
        // Columns of 4 over a signal of 10: the last one holds only 8 and 9.
        DecimationCase{"SignalEndsMidColumn",
                       Ramp(10),
                       0,
                       12,
                       3,
                       {{0, 2}, {3, 2}, {4, 6}, {7, 6}, {8, 10}, {9, 10}}},
        // 2.5 samples a column: 3, 2, 3, 2.
        DecimationCase{"ColumnsOfFractionalWidth",
                       Ramp(10),
                       0,
                       10,
                       4,
                       {{0, 1.25},
                        {2, 1.25},
                        {3, 3.75},
                        {4, 3.75},
                        {5, 6.25},
                        {7, 6.25},
                        {8, 8.75},
                        {9, 8.75}}},
        DecimationCase{"ZoomedInKeepsOneSampleBeyondEachEdgeAtItsOwnPlace",
                       Ramp(20),
                       5.5,
                       9.5,
                       2,
                       {{5, 5}, {6, 6.5}, {7, 6.5}, {8, 8.5}, {9, 8.5}, {10, 10}}},
        DecimationCase{"ViewPastTheEnd", Ramp(10), 20, 30, 5, {{9, 9}}},
        DecimationCase{"ViewBeforeTheStart", Ramp(10), -30, -20, 5, {{0, 0}}},
        DecimationCase{"NoColumns", Ramp(10), 0, 9, 0, {}},
        DecimationCase{"EmptyView", Ramp(10), 4, 4, 5, {}}),
    [](const ::testing::TestParamInfo<DecimationCase>& info) { return info.param.name; });

// Over a whole noisy signal of 200000 samples, every column's smallest and
// largest value is among the drawn samples, drawn at that column's middle, and
// no column draws more than two.
TEST(MinMaxDecimate, KeepsEveryColumnsExtremesOfAWholeSignal) {
  // A fixed seed makes every run see the same noise.
  std::mt19937 noise(8);
  std::uniform_int_distribution<int> code(0, 4095);
  std::vector<std::uint16_t> samples(200'000);
  for (std::uint16_t& sample : samples) sample = static_cast<std::uint16_t>(code(noise));
  // 199999 / 733 gives about 272.85 samples a column, so every column holds many samples and draws
  // at its middle.
  constexpr std::size_t Columns = 733;
  const double last = static_cast<double>(samples.size() - 1);
  const double width = last / Columns;
  // Maps an index to its column as the floor of position over width. The clamp puts the last
  // sample, at exactly Columns widths, in the final column instead of one past it.
  const auto columnOf = [&](double position) {
    return std::min(Columns - 1, static_cast<std::size_t>(position / width));
  };

  const std::vector<DrawnSample> drawn = MinMaxDecimate(samples, 0, last, Columns);

  // Points must come back in ascending index order.
  ASSERT_TRUE(std::is_sorted(drawn.begin(), drawn.end(),
                             [](const auto& a, const auto& b) { return a.index < b.index; }));
  std::vector<std::size_t> perColumn(Columns);
  // Starting at the ends of the 12-bit range lets the first sample seen in a column replace both
  // values.
  std::vector<std::uint16_t> drawnLow(Columns, 4095), drawnHigh(Columns, 0);
  for (const DrawnSample& point : drawn) {
    const std::size_t column = columnOf(static_cast<double>(point.index));
    ASSERT_NEAR(point.position, (static_cast<double>(column) + 0.5) * width, 1e-6);
    ++perColumn[column];
    drawnLow[column] = std::min(drawnLow[column], samples[point.index]);
    drawnHigh[column] = std::max(drawnHigh[column], samples[point.index]);
  }
  // The direct scan over every sample gives the true extremes that the drawn points must
  // reproduce.
  std::vector<std::uint16_t> low(Columns, 4095), high(Columns, 0);
  for (std::size_t index = 0; index < samples.size(); ++index) {
    const std::size_t column = columnOf(static_cast<double>(index));
    low[column] = std::min(low[column], samples[index]);
    high[column] = std::max(high[column], samples[index]);
  }
  EXPECT_LE(*std::max_element(perColumn.begin(), perColumn.end()), 2u);
  EXPECT_EQ(drawnLow, low);
  EXPECT_EQ(drawnHigh, high);
}

}  // namespace
}  // namespace carvelo
