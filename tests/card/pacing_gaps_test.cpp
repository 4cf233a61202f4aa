#include "card/pacing_gaps.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "support/pacing_gap_print.h"

namespace carvelo {
namespace {

using std::chrono::nanoseconds;

// 20 µs periods; the loop starts at 1 ms and its first edge comes 15 µs later.
constexpr std::int64_t Period = 20'000;
constexpr std::int64_t Start = 1'000'000;
constexpr std::int64_t FirstEdge = Start + 15'000;

// Something that happens to one edge of a run: its read comes `late`, and it
// comes `missed` periods after the one before.
struct Event {
  std::size_t edge;
  std::int64_t late = 0;
  std::int64_t missed = 0;
};

struct Run {
  const char* name;
  std::vector<Event> events;
  std::vector<PacingGap> gaps;
  std::int64_t lostPeriods;
};

void PrintTo(const Run& run, std::ostream* out) {
  *out << run.name;
}

// Feeds 1000 edges, 1 µs of reading jitter on every third, to a fresh list.
PacingGaps Feed(const std::vector<Event>& events, double periodScale = 1.0) {
  PacingGaps gaps;
  gaps.Start(nanoseconds(Start), nanoseconds(Period));
  double edge = FirstEdge;
  for (std::size_t next = 1; next <= 1000; ++next) {
    std::int64_t late = next % 3 == 0 ? 1000 : 0;
    for (const Event& event : events) {
      if (event.edge != next) continue;
      edge += static_cast<double>(event.missed * Period) * periodScale;
      late += event.late;
    }
    gaps.EdgeCaught(next, nanoseconds(static_cast<std::int64_t>(edge) + late));
    edge += static_cast<double>(Period) * periodScale;
  }
  return gaps;
}

class PacingGapsRun : public ::testing::TestWithParam<Run> {};

TEST_P(PacingGapsRun, PlacesEachGapAtTheSampleAfterIt) {
  const PacingGaps gaps = Feed(GetParam().events);
  const auto placed = gaps.Placed();
  EXPECT_EQ(std::vector<PacingGap>(placed.begin(), placed.end()), GetParam().gaps);
  EXPECT_EQ(gaps.LostPeriods(), GetParam().lostPeriods);
  // However late a read, the clock's rate is worked out from the edges.
  ASSERT_TRUE(gaps.ClockPpm(1000).has_value());
  EXPECT_NEAR(*gaps.ClockPpm(1000), 0.0, 0.1);
}

// A loop that streams its gaps hands on the settled ones as it goes, every
// edge or every few hundred: it hands on the same gaps, and the last one
// only once no later edge can change it.
TEST_P(PacingGapsRun, HandsOnTheSameGapsWhenStreamed) {
  for (const std::size_t every : {1, 7, 256}) {
    PacingGaps gaps;
    gaps.Start(nanoseconds(Start), nanoseconds(Period));
    std::vector<PacingGap> streamed;
    const auto handOn = [&] {
      const auto settled = gaps.Settled();
      streamed.insert(streamed.end(), settled.begin(), settled.end());
      gaps.DropSettled();
    };
    double edge = FirstEdge;
    for (std::size_t next = 1; next <= 1000; ++next) {
      std::int64_t late = next % 3 == 0 ? 1000 : 0;
      for (const Event& event : GetParam().events) {
        if (event.edge != next) continue;
        edge += static_cast<double>(event.missed * Period);
        late += event.late;
      }
      gaps.EdgeCaught(next, nanoseconds(static_cast<std::int64_t>(edge) + late));
      edge += static_cast<double>(Period);
      if (next % every == 0) handOn();
    }
    const auto left = gaps.Placed();
    streamed.insert(streamed.end(), left.begin(), left.end());
    EXPECT_EQ(streamed, GetParam().gaps) << "handed on every " << every << " edges";
    EXPECT_EQ(gaps.LostPeriods(), GetParam().lostPeriods);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Card, PacingGapsRun,
    ::testing::Values(
        Run{"Steady", {}, {}, 0}, Run{"OneMissed", {{500, 0, 1}}, {{500, 1}}, 1},
        Run{"SeveralOfEachSize",
            {{2, 0, 3}, {300, 0, 1}, {301, 0, 2}, {1000, 0, 7}},
            {{2, 3}, {300, 1}, {301, 2}, {1000, 7}},
            13},
        // The first interval runs from the start, up to a period and a tick.
        Run{"BeforeTheFirstEdge", {{1, 0, 4}}, {{1, 4}}, 4},
        // A read that comes late lengthens one interval and shortens the next.
        Run{"LateRead", {{500, 16'000}}, {}, 0}, Run{"LateFirstRead", {{1, 19'000}}, {}, 0},
        Run{"LateReadOfAGap", {{500, 16'000, 3}}, {{500, 3}}, 3},
        Run{"LateReadAfterAGap", {{500, 0, 2}, {501, 16'000}}, {{500, 2}}, 2},
        // Late enough for the next edge to be missed: the gap is after it.
        Run{"LateReadThenAMissedEdge", {{500, 16'000}, {501, 0, 1}}, {{501, 1}}, 1},
        Run{"LateReadOfAGapThenAMissedEdge",
            {{500, 12'000, 2}, {501, 0, 1}},
            {{500, 2}, {501, 1}},
            3},
        Run{"HalfAPeriodLate", {{500, 10'000, 1}}, {{500, 1}}, 1},
        // Not late enough to be seen, but enough to bring the next interval
        // past half a period: the gap stays where it is.
        Run{"AlmostHalfAPeriodLateThenAMissedEdge", {{500, 9'000}, {501, 0, 1}}, {{501, 1}}, 1},
        Run{"LateReadAfterTheFirstEdge", {{1, 0, 3}, {2, 19'000}}, {{1, 3}}, 3}),
    [](const auto& info) { return std::string(info.param.name); });

class PacingGapsCrystal : public ::testing::TestWithParam<double> {};

// Each interval is judged against the edge before, so a pacing clock off by a
// thousand millionths never adds up to a gap, with or without real ones.
TEST_P(PacingGapsCrystal, NeverAddsUpToAGapAndShowsItsRate) {
  const double ppm = GetParam();
  const PacingGaps steady = Feed({}, 1.0 / (1.0 + ppm * 1e-6));
  EXPECT_TRUE(steady.Placed().empty());
  EXPECT_EQ(steady.LostPeriods(), 0);
  EXPECT_NEAR(steady.ClockPpm(1000).value(), ppm, 0.5);

  const PacingGaps gapped = Feed({{1, 0, 2}, {400, 0, 5}}, 1.0 / (1.0 + ppm * 1e-6));
  const auto placed = gapped.Placed();
  EXPECT_EQ(std::vector<PacingGap>(placed.begin(), placed.end()),
            (std::vector<PacingGap>{{1, 2}, {400, 5}}));
  EXPECT_NEAR(gapped.ClockPpm(1000).value(), ppm, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Card, PacingGapsCrystal, ::testing::Values(-1000.0, -50.0, 50.0, 1000.0));

TEST(PacingGaps, CountsTheGapsBeyondItsRoomWithoutAPlace) {
  PacingGaps gaps;
  gaps.Start(nanoseconds(0), nanoseconds(Period));
  std::int64_t edge = 0;
  for (std::size_t next = 1; next <= 3 * GapListCapacity; ++next) {
    // Every other interval misses three periods.
    edge += next % 2 == 0 ? 4 * Period : Period;
    gaps.EdgeCaught(next, nanoseconds(edge));
  }
  ASSERT_EQ(gaps.Placed().size(), GapListCapacity);
  EXPECT_EQ(gaps.Placed().back(), (PacingGap{2 * GapListCapacity, 3}));
  EXPECT_EQ(gaps.LostPeriods(), static_cast<std::int64_t>(3 * GapListCapacity / 2 * 3));
}

// A ring keeps only its last samples: a full list makes room for later gaps
// by dropping those older than the ring, still counted.
TEST(PacingGaps, KeepsTheGapsARingStillHolds) {
  constexpr std::size_t Ring = 1000;
  PacingGaps gaps;
  gaps.Start(nanoseconds(0), nanoseconds(Period), Ring);
  std::int64_t edge = 0;
  for (std::size_t next = 1; next <= 3 * GapListCapacity; ++next) {
    edge += next % 2 == 0 ? 3 * Period : Period;
    gaps.EdgeCaught(next, nanoseconds(edge));
  }
  const auto placed = gaps.Placed();
  ASSERT_FALSE(placed.empty());
  EXPECT_EQ(placed.back(), (PacingGap{3 * GapListCapacity, 2}));
  const auto inRing = std::count_if(placed.begin(), placed.end(), [](const PacingGap& gap) {
    return gap.index > 3 * GapListCapacity - Ring;
  });
  EXPECT_EQ(inRing, static_cast<std::ptrdiff_t>(Ring / 2));
  EXPECT_EQ(gaps.LostPeriods(), static_cast<std::int64_t>(3 * GapListCapacity / 2 * 2));
  EXPECT_GT(gaps.ForgottenPeriods(), 0);
  EXPECT_EQ(gaps.ForgottenPeriods() + 2 * static_cast<std::int64_t>(placed.size()),
            gaps.LostPeriods());
}

TEST(PacingGaps, StartsAfresh) {
  PacingGaps gaps;
  gaps.Start(nanoseconds(0), nanoseconds(Period));
  gaps.EdgeCaught(1, nanoseconds(5 * Period));
  ASSERT_EQ(gaps.LostPeriods(), 4);
  gaps.Start(nanoseconds(0), nanoseconds(Period));
  gaps.EdgeCaught(1, nanoseconds(Period));
  gaps.EdgeCaught(2, nanoseconds(2 * Period));
  EXPECT_TRUE(gaps.Placed().empty());
  EXPECT_EQ(gaps.LostPeriods(), 0);
  EXPECT_NEAR(gaps.ClockPpm(2).value(), 0.0, 1e-9);
}

}  // namespace
}  // namespace carvelo
