/*
 * Checks LongTimes, which keeps pacing gaps (a sample index and the periods lost just before it)
 * and answers time queries. PlainTimes is the reference: it walks every gap linearly. Each
 * parameter generates a random gap pattern of its own size and spread. Sample times, lost periods,
 * the first sample from a time, the gaps before a time and gap ranges are then compared at indices
 * and times chosen around every gap. Further tests cover truncation with KeepBefore followed by
 * Append, refused appends, and the memory that millions of gaps take.
 */
#include "signal/long_times.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <ostream>
#include <random>
#include <string>
#include <vector>

namespace carvelo {
namespace {

// The times worked out the plain way, gap by gap.
struct PlainTimes {
  // Gaps are in ascending index order, as Make produces them; FirstFrom and GapsBefore depend on
  // that order.
  std::vector<PacingGap> gaps;

  std::int64_t PeriodsBefore(std::uint64_t index) const {
    std::int64_t lost = 0;
    for (const PacingGap& gap : gaps) {
      // A gap at index i counts for sample i itself: with gap {100, 3}, sample 99 is at period 99
      // and sample 100 at 103.
      if (gap.index <= index) lost += gap.periods;
    }
    return lost;
  }
  std::int64_t PeriodOf(std::uint64_t index) const {
    return static_cast<std::int64_t>(index) + PeriodsBefore(index);
  }
  // Samples' times only rise, so the first at or after a time is found by
  // walking the gaps: before each gap, the samples run evenly.
  std::uint64_t FirstFrom(double periods) const {
    // Negative, zero and NaN times all give sample 0.
    if (!(periods > 0)) return 0;
    std::int64_t lost = 0;
    for (const PacingGap& gap : gaps) {
      // The samples before this gap, from the previous one on.
      const double first = std::ceil(periods - static_cast<double>(lost));
      if (first < static_cast<double>(gap.index)) return static_cast<std::uint64_t>(first);
      lost += gap.periods;
      // Otherwise the target lies in the lost periods or on this gap's sample, which is then the
      // first. With gap {100, 3} and 101.5, the ceiling 102 is not below 100, and 100 + 3 >= 101.5
      // returns 100.
      if (static_cast<double>(gap.index) + static_cast<double>(lost) >= periods) return gap.index;
    }
    // Past the last gap the same formula holds, with no upper bound on the index.
    return static_cast<std::uint64_t>(std::ceil(periods - static_cast<double>(lost)));
  }
  // Counts the gaps that begin strictly before the target, where a gap begins at its index plus
  // the periods lost before it. These beginnings rise, so the walk ends at the first gap that
  // fails.
  LongTimes::Tally GapsBefore(double periods) const {
    LongTimes::Tally tally;
    for (const PacingGap& gap : gaps) {
      if (!(static_cast<double>(gap.index) + static_cast<double>(tally.periods) < periods)) break;
      ++tally.gaps;
      tally.periods += gap.periods;
    }
    return tally;
  }
};

struct GapPattern {
  std::string name;
  std::size_t gaps;
  // Largest distance between two gaps, and largest periods of a gap.
  std::uint64_t farthest;
  std::int64_t longest;
};

void PrintTo(const GapPattern& pattern, std::ostream* out) {
  *out << pattern.name;
}

class LongTimesAgainstPlain : public ::testing::TestWithParam<GapPattern> {
 protected:
  PlainTimes Make() const {
    // The seed comes from the pattern, so every run repeats the same gaps.
    std::mt19937_64 random(GetParam().gaps * 7919 + GetParam().farthest);
    std::uniform_int_distribution<std::uint64_t> distance(1, GetParam().farthest);
    std::uniform_int_distribution<std::int64_t> periods(1, GetParam().longest);
    PlainTimes plain;
    std::uint64_t index = 0;
    for (std::size_t k = 0; k < GetParam().gaps; ++k) {
      // Indices rise by at least one from 0, so no gap lands on index 0, which Append refuses.
      index += distance(random);
      // Mostly single periods, as a busy machine loses them.
      plain.gaps.push_back({index, random() % 4 == 0 ? periods(random) : 1});
    }
    return plain;
  }

  // Around every gap and its lost periods, and beyond the last.
  static std::vector<double> Probes(const PlainTimes& plain) {
    std::vector<double> probes{-3.0, 0.0, 0.5, 1.0};
    for (const PacingGap& gap : plain.gaps) {
      const auto after = static_cast<double>(plain.PeriodOf(gap.index));
      // before is the period of the sample ahead of the gap and after is that of the sample at it;
      // probes between them fall inside the lost periods.
      const auto before = static_cast<double>(plain.PeriodOf(gap.index - 1));
      for (const double p : {before, before + 0.5, before + 1, (before + after) / 2, after - 1,
                             after - 0.25, after, after + 1}) {
        probes.push_back(p);
      }
    }
    // A final probe lies far past every gap.
    const double end = plain.gaps.empty() ? 10.0 : plain.PeriodOf(plain.gaps.back().index) + 1e6;
    probes.push_back(end);
    return probes;
  }
};

TEST_P(LongTimesAgainstPlain, GiveTheTimesAndTheGapsOfThePlainReckoning) {
  const PlainTimes plain = Make();
  const LongTimes times(50'000, plain.gaps);
  EXPECT_EQ(times.GapCount(), plain.gaps.size());
  // This index lies beyond every generated gap, so the plain sum covers all of them.
  EXPECT_EQ(times.LostPeriods(), plain.PeriodsBefore(~std::uint64_t{0} >> 2));
  EXPECT_EQ(times.GapsAmong(0, ~std::uint64_t{0}), plain.gaps);

  std::vector<std::uint64_t> indices{0, 1, 2};
  for (const PacingGap& gap : plain.gaps) {
    for (const std::uint64_t i : {gap.index - 1, gap.index, gap.index + 1}) indices.push_back(i);
  }
  for (const std::uint64_t index : indices) {
    ASSERT_EQ(times.PeriodsBefore(index), plain.PeriodsBefore(index)) << index;
    // At gives seconds: the sample's period, gaps included, over the 50000 Hz rate.
    ASSERT_DOUBLE_EQ(times.At(index), static_cast<double>(plain.PeriodOf(index)) / 50'000);
  }
  for (const double periods : Probes(plain)) {
    ASSERT_EQ(times.FirstFrom(periods), plain.FirstFrom(periods)) << periods;
    ASSERT_EQ(times.GapsBefore(periods), plain.GapsBefore(periods)) << periods;
  }
  if (plain.gaps.size() > 2) {
    const std::uint64_t from = plain.gaps[1].index;
    const std::uint64_t to = plain.gaps[plain.gaps.size() - 2].index + 1;
    // GapsAmong takes a half-open index range. From gaps[1].index + 1 up to gaps[n-2].index + 1
    // takes in gaps 2 through n-2 and leaves out both neighbours.
    EXPECT_EQ(times.GapsAmong(from + 1, to),
              std::vector<PacingGap>(plain.gaps.begin() + 2, plain.gaps.end() - 1));
  }
}

// Cut before any gap, inside the first run, on a run's edge, and inside a
// later run: what is left is the gaps before the cut, and more can follow.
TEST_P(LongTimesAgainstPlain, KeepOnlyTheGapsBeforeACut) {
  const PlainTimes plain = Make();
  for (const std::size_t keep :
       {std::size_t{0}, std::size_t{1}, LongTimes::RunLength - 1, LongTimes::RunLength,
        LongTimes::RunLength + 5, plain.gaps.size()}) {
    if (keep > plain.gaps.size()) continue;
    LongTimes times(50'000, plain.gaps);
    // Cutting at a gap's own index drops that gap and every later one. Keeping all cuts just past
    // the last gap, or at 1 when there are none.
    const std::uint64_t cut = keep < plain.gaps.size() ? plain.gaps[keep].index
                              : plain.gaps.empty()     ? 1
                                                       : plain.gaps.back().index + 1;
    times.KeepBefore(cut);
    const std::vector<PacingGap> kept(plain.gaps.begin(), plain.gaps.begin() + keep);
    EXPECT_EQ(times.GapsAmong(0, ~std::uint64_t{0}), kept) << keep;
    EXPECT_EQ(times.LostPeriods(), PlainTimes{kept}.PeriodsBefore(cut)) << keep;
    // A gap 10 samples past the cut is still accepted, and its 3 periods add to what was kept.
    times.Append(cut + 10, 3);
    EXPECT_EQ(times.PeriodsBefore(cut + 10), PlainTimes{kept}.PeriodsBefore(cut) + 3) << keep;
  }
}

INSTANTIATE_TEST_SUITE_P(Gaps, LongTimesAgainstPlain,
                         ::testing::Values(GapPattern{"none", 0, 10, 1},
                                           GapPattern{"one", 1, 10, 1},
                                           GapPattern{"a_run_less_one", 127, 60, 3},
                                           GapPattern{"a_whole_run", 128, 60, 3},
                                           GapPattern{"several_runs_close", 1000, 3, 2},
                                           GapPattern{"several_runs_busy_machine", 3000, 90, 5},
                                           GapPattern{"far_apart_and_long", 300,
                                                      std::uint64_t{1} << 40,
                                                      std::int64_t{1} << 40}),
                         [](const auto& info) { return info.param.name; });

TEST(LongTimes, RefusesAGapOutOfOrderOrEmpty) {
  LongTimes times(10'000);
  times.Append(5, 1);
  // After a gap at 5, another at 5 or at 4 is refused, as is a gap that loses no periods.
  EXPECT_THROW(times.Append(5, 1), std::invalid_argument);
  EXPECT_THROW(times.Append(4, 1), std::invalid_argument);
  EXPECT_THROW(times.Append(6, 0), std::invalid_argument);
  // On an empty record, a gap at index 0 is refused too.
  EXPECT_THROW(LongTimes(10'000).Append(0, 1), std::invalid_argument);
}

// An hour at 50000 Hz on a busy machine: four million one-period gaps some
// 45 samples apart take a byte each.
TEST(LongTimes, KeepsMillionsOfGapsInAboutAByteEach) {
  LongTimes times(50'000);
  std::mt19937 random(3);
  std::uniform_int_distribution<std::uint64_t> distance(2, 88);
  std::uint64_t index = 0;
  // Distances from 2 to 88 average 45, and each gap loses one period, so the lost periods up to
  // the last index equal the gap count.
  for (int k = 0; k < 4'000'000; ++k) times.Append(index += distance(random), 1);
  // Under 4.8 million bytes is 1.2 bytes a gap.
  EXPECT_LT(times.Bytes(), 4'800'000u);
  EXPECT_EQ(times.PeriodsBefore(index), 4'000'000);
}

}  // namespace
}  // namespace carvelo
