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

// Feeds `edges` edges, 1 µs of reading jitter on every third, to a fresh
// list, and counts its gaps.
PacingCount Feed(const std::vector<Event>& events, double periodScale = 1.0,
                 std::size_t edges = 1000) {
  PacingGaps gaps;
  gaps.Start(nanoseconds(Start), nanoseconds(Period));
  double edge = FirstEdge;
  for (std::size_t next = 1; next <= edges; ++next) {
    std::int64_t late = next % 3 == 0 ? 1000 : 0;
    for (const Event& event : events) {
      if (event.edge != next) continue;
      edge += static_cast<double>(event.missed * Period) * periodScale;
      late += event.late;
    }
    gaps.EdgeCaught(next, nanoseconds(static_cast<std::int64_t>(edge) + late));
    edge += static_cast<double>(Period) * periodScale;
  }
  return gaps.Count(edges);
}

std::int64_t LostPeriods(const PacingCount& count) {
  std::int64_t lost = count.unplacedPeriods;
  for (const PacingGap& gap : count.placed) lost += gap.periods;
  return lost;
}

class PacingGapsRun : public ::testing::TestWithParam<Run> {};

TEST_P(PacingGapsRun, PlacesEachGapAtTheSampleAfterIt) {
  const PacingCount count = Feed(GetParam().events);
  EXPECT_EQ(count.placed, GetParam().gaps);
  EXPECT_EQ(LostPeriods(count), GetParam().lostPeriods);
  // However late a read, the clock's rate is worked out from the edges, as
  // well as a microsecond of jitter at either end of 20 ms tells it.
  ASSERT_TRUE(count.clockPpm.has_value());
  EXPECT_NEAR(*count.clockPpm, 0.0, 51.0);
}

// A loop that streams its gaps hands on the settled ones as it goes, every
// edge or every few hundred, and counts the rest at its end: it hands on the
// same gaps, and the last one only once no later edge can change it.
TEST_P(PacingGapsRun, HandsOnTheSameGapsWhenStreamed) {
  for (const std::size_t every : {1, 7, 256}) {
    PacingGaps gaps;
    gaps.Start(nanoseconds(Start), nanoseconds(Period));
    std::vector<PacingGap> streamed;
    const auto handOn = [&] {
      for (std::size_t i = 0; i < gaps.Settled().size(); ++i) {
        streamed.push_back(gaps.CountedSoFar(i));
      }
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
    const PacingCount count = gaps.Count(1000);
    streamed.insert(streamed.end(), count.placed.begin(), count.placed.end());
    EXPECT_EQ(streamed, GetParam().gaps) << "handed on every " << every << " edges";
    EXPECT_EQ(count.unplacedPeriods, 0) << "handed on every " << every << " edges";
    EXPECT_NEAR(count.clockPpm.value(), 0.0, 51.0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Card, PacingGapsRun,
    ::testing::Values(
        Run{"Steady", {}, {}, 0}, Run{"OneMissed", {{500, 0, 1}}, {{500, 1}}, 1},
        Run{"SeveralOfEachSize",
            {{2, 0, 3}, {300, 0, 1}, {301, 0, 2}, {999, 0, 7}},
            {{2, 3}, {300, 1}, {301, 2}, {999, 7}},
            13},
        // The edge that ends the loop follows the last sample: what it missed
        // moved no sample.
        Run{"BeforeTheLastEdge", {{500, 0, 2}, {1000, 0, 5}}, {{500, 2}}, 2},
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
  const PacingCount steady = Feed({}, 1.0 / (1.0 + ppm * 1e-6));
  EXPECT_TRUE(steady.placed.empty());
  EXPECT_EQ(steady.unplacedPeriods, 0);
  EXPECT_NEAR(steady.clockPpm.value(), ppm, 0.5);

  const PacingCount gapped = Feed({{1, 0, 2}, {400, 0, 5}}, 1.0 / (1.0 + ppm * 1e-6));
  EXPECT_EQ(gapped.placed, (std::vector<PacingGap>{{1, 2}, {400, 5}}));
  EXPECT_NEAR(gapped.clockPpm.value(), ppm, 0.5);
}

INSTANTIATE_TEST_SUITE_P(Card, PacingGapsCrystal, ::testing::Values(-1000.0, -50.0, 50.0, 1000.0));

struct LongGaps {
  const char* name;
  double ppm;
  std::vector<Event> events;
};

void PrintTo(const LongGaps& run, std::ostream* out) {
  *out << run.name;
}

class PacingGapsLong : public ::testing::TestWithParam<LongGaps> {};

// A gap of many periods holds them at the clock's own pace: counted in
// nominal periods, 100000 missed at 1000 millionths slow read as 100100, and
// every sample after it would stand 100 periods late. Worked out between the
// gaps, the clock's rate counts them exactly and reads within 2 millionths,
// however much of the time the gaps took.
TEST_P(PacingGapsLong, CountsThemInTheClocksOwnPeriods) {
  const LongGaps& run = GetParam();
  const PacingCount count = Feed(run.events, 1.0 / (1.0 + run.ppm * 1e-6), 200'000);
  std::vector<PacingGap> expected;
  for (const Event& event : run.events) expected.push_back({event.edge, event.missed});
  EXPECT_EQ(count.placed, expected);
  EXPECT_NEAR(count.clockPpm.value(), run.ppm, 2.0);
}

// Events every `step` edges from `first`, each missing `missed` periods.
std::vector<Event> Every(std::size_t first, std::size_t step, std::size_t count,
                         std::int64_t missed, std::vector<Event> events = {}) {
  for (std::size_t i = 0; i < count; ++i) events.push_back({first + i * step, 0, missed});
  std::sort(events.begin(), events.end(),
            [](const Event& a, const Event& b) { return a.edge < b.edge; });
  return events;
}

INSTANTIATE_TEST_SUITE_P(
    Card, PacingGapsLong,
    ::testing::Values(
        // Half the time, in one gap.
        LongGaps{"OneGapSlow", -1000.0, {{100'000, 0, 200'000}}},
        LongGaps{"OneGapFast", 1000.0, {{100'000, 0, 200'000}}},
        // Nine tenths of the time, in gaps up to eight times the samples'.
        LongGaps{"MostOfTheTimeSlow",
                 -1000.0,
                 {{7, 0, 3}, {50'000, 0, 400'000}, {120'000, 0, 1'600'000}}},
        LongGaps{"MostOfTheTimeFast",
                 1000.0,
                 {{7, 0, 3}, {50'000, 0, 400'000}, {120'000, 0, 1'600'000}}},
        // Five thousand short gaps, stretches of 40 edges between them, and
        // long ones among them.
        LongGaps{"ManyShortAndSomeLongSlow", -1000.0,
                 Every(20, 40, 5000, 2, {{30'010, 0, 30'000}, {150'030, 0, 90'000}})},
        LongGaps{"ManyShortAndSomeLongFast", 1000.0,
                 Every(20, 40, 5000, 2, {{30'010, 0, 30'000}, {150'030, 0, 90'000}})}),
    [](const auto& info) { return std::string(info.param.name); });

// A loop without end hands its gaps on as it goes, each counted at the rate
// its stretches measured until then: the 50 ms a second that real-time
// throttling takes, 2500 periods at 50000 Hz, counted in nominal periods on a
// clock 1000 millionths off, would each read 2 or 3 periods wrong.
TEST(PacingGaps, CountsTheGapsItHandsOnAtTheRateMeasuredSoFar) {
  constexpr std::size_t Edges = 400'000;
  const std::vector<Event> events =
      Every(20, 40, Edges / 40 - 1, 2, Every(50'010, 50'000, Edges / 50'000 - 1, 2500));
  for (const double ppm : {-1000.0, 1000.0}) {
    PacingGaps gaps;
    gaps.Start(nanoseconds(Start), nanoseconds(Period));
    std::vector<PacingGap> streamed;
    double edge = FirstEdge;
    auto event = events.begin();
    for (std::size_t next = 1; next <= Edges; ++next) {
      std::int64_t late = next % 3 == 0 ? 1000 : 0;
      for (; event != events.end() && event->edge == next; ++event) {
        edge += static_cast<double>(event->missed * Period) / (1.0 + ppm * 1e-6);
        late += event->late;
      }
      gaps.EdgeCaught(next, nanoseconds(static_cast<std::int64_t>(edge) + late));
      edge += static_cast<double>(Period) / (1.0 + ppm * 1e-6);
      if (next % 256 == 0) {
        for (std::size_t i = 0; i < gaps.Settled().size(); ++i) {
          streamed.push_back(gaps.CountedSoFar(i));
        }
        gaps.DropSettled();
      }
    }
    const PacingCount count = gaps.Count(Edges);
    streamed.insert(streamed.end(), count.placed.begin(), count.placed.end());
    std::vector<PacingGap> expected;
    for (const Event& each : events) expected.push_back({each.edge, each.missed});
    EXPECT_EQ(streamed, expected) << ppm << " ppm";
    EXPECT_NEAR(count.clockPpm.value(), ppm, 2.0);
  }
}

// Reads late by more than half a period beside a gap, the edge after it too
// late for the lateness to be carried over: the gap's own interval counts one
// period too many, the time from the stretch before to the stretch after
// does not. The clock's rate leaves that gap out rather than take a period
// that never was.
// Over a million periods, that period would read 1 ppm; left out, only the
// reads' own lateness is left: 0.45 ppm.
TEST(PacingGaps, ClockLeavesOutAGapWhoseReadsDisagree) {
  // Edge 100005's read has the feed's microsecond of jitter too.
  const PacingCount count =
      Feed({{100'003, 2'000}, {100'004, 13'000, 50}, {100'005, 10'000}}, 1.0, 1'000'000);
  ASSERT_EQ(count.placed.size(), 1u);
  EXPECT_NEAR(count.clockPpm.value(), 0.0, 0.6);
}

TEST(PacingGaps, CountsTheGapsBeyondItsRoomWithoutAPlace) {
  PacingGaps gaps;
  gaps.Start(nanoseconds(0), nanoseconds(Period));
  std::int64_t edge = 0;
  constexpr std::size_t Edges = 3 * GapListCapacity + 1;
  for (std::size_t next = 1; next <= Edges; ++next) {
    // Every other interval misses three periods.
    edge += next % 2 == 0 ? 4 * Period : Period;
    gaps.EdgeCaught(next, nanoseconds(edge));
  }
  const PacingCount count = gaps.Count(Edges);
  ASSERT_EQ(count.placed.size(), GapListCapacity);
  EXPECT_EQ(count.placed.back(), (PacingGap{2 * GapListCapacity, 3}));
  EXPECT_EQ(LostPeriods(count), static_cast<std::int64_t>(3 * GapListCapacity / 2 * 3));
  // Beyond the list's room, a gap before the last edge is still no gap.
  gaps.EdgeCaught(Edges + 1, nanoseconds(edge + 4 * Period));
  EXPECT_EQ(gaps.Count(Edges + 1).unplacedPeriods, count.unplacedPeriods);
}

// A ring keeps only its last samples: a full list makes room for later gaps
// by dropping those older than the ring, still counted.
TEST(PacingGaps, KeepsTheGapsARingStillHolds) {
  constexpr std::size_t Ring = 1000;
  PacingGaps gaps;
  gaps.Start(nanoseconds(0), nanoseconds(Period), Ring);
  std::int64_t edge = 0;
  constexpr std::size_t Edges = 3 * GapListCapacity + 1;
  for (std::size_t next = 1; next <= Edges; ++next) {
    edge += next % 2 == 0 ? 3 * Period : Period;
    gaps.EdgeCaught(next, nanoseconds(edge));
  }
  const PacingCount count = gaps.Count(Edges);
  ASSERT_FALSE(count.placed.empty());
  EXPECT_EQ(count.placed.back(), (PacingGap{3 * GapListCapacity, 2}));
  const auto inRing = std::count_if(count.placed.begin(), count.placed.end(), [](const auto& gap) {
    return gap.index > 3 * GapListCapacity - Ring;
  });
  EXPECT_EQ(inRing, static_cast<std::ptrdiff_t>(Ring / 2));
  // Every gap's place is known, though not every one is kept.
  EXPECT_EQ(count.unplacedPeriods, 0);
  EXPECT_LT(count.placed.size(), 3 * GapListCapacity / 2);
}

TEST(PacingGaps, StartsAfresh) {
  PacingGaps gaps;
  gaps.Start(nanoseconds(0), nanoseconds(Period));
  gaps.EdgeCaught(1, nanoseconds(5 * Period));
  ASSERT_EQ(gaps.Count(2).placed.size(), 1u);
  gaps.Start(nanoseconds(0), nanoseconds(Period));
  for (std::size_t next = 1; next <= 3; ++next) {
    gaps.EdgeCaught(next, nanoseconds(static_cast<std::int64_t>(next) * Period));
  }
  const PacingCount count = gaps.Count(3);
  EXPECT_TRUE(count.placed.empty());
  EXPECT_EQ(count.unplacedPeriods, 0);
  EXPECT_NEAR(count.clockPpm.value(), 0.0, 1e-9);
}

}  // namespace
}  // namespace carvelo
