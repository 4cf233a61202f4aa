#include "signal/long_signal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <numbers>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include "signal/min_max_pyramid.h"
#include "signal/signal_columns.h"
#include "signal/signal_range.h"

namespace carvelo {
namespace {

constexpr std::uint64_t Finest = MinMaxPyramid::FinestBlock;
constexpr std::uint32_t Rate = 50'000;
// 0.4 s.
constexpr std::int64_t LongGap = 20'000;

// A 12-bit sine of 7919 samples a period with some noise, one sample in 3000
// at an end code (clipped); gaps of one to three periods every 40 samples or
// so, and now and then a long one.
struct MadeSignal {
  std::vector<std::uint16_t> codes;
  std::vector<PacingGap> gaps;
};

MadeSignal Make(std::uint64_t count, unsigned seed) {
  std::mt19937 random(seed);
  MadeSignal made;
  made.codes.resize(count);
  for (std::uint64_t i = 0; i < count; ++i) {
    const unsigned draw = random() % 6000;
    const double wave = 2048 + 1500 * std::sin(2 * std::numbers::pi * i / 7919.0);
    made.codes[i] = draw == 0   ? 0
                    : draw == 1 ? 4095
                                : static_cast<std::uint16_t>(wave + random() % 101 - 50.0);
  }
  for (std::uint64_t index = 1 + random() % 40; index < count; index += 1 + random() % 80) {
    made.gaps.push_back(
        {index, random() % 500 == 0 ? LongGap : static_cast<std::int64_t>(1 + random() % 3)});
  }
  return made;
}

std::unique_ptr<MemorySignal> Scanned(const MadeSignal& made) {
  LongSignalDetails details;
  details.frequency = Rate;
  auto signal = std::make_unique<MemorySignal>(made.codes, details, LongTimes(Rate, made.gaps));
  signal->Scan();
  return signal;
}

MinMax Direct(const std::vector<std::uint16_t>& codes, std::uint64_t first, std::uint64_t end) {
  return ExtremesOf(std::span(codes).subspan(first, end - first));
}

class PyramidOfLength : public ::testing::TestWithParam<std::uint64_t> {};

// Every block of every level holds the extremes of exactly its samples, the
// last one of each level too, however the codes were handed over.
TEST_P(PyramidOfLength, HoldsEachBlocksExtremesAtEveryLevel) {
  const std::uint64_t count = GetParam();
  const MadeSignal made = Make(count, static_cast<unsigned>(count));
  PyramidBuilder builder;
  std::mt19937 random(1);
  for (std::uint64_t at = 0; at < count;) {
    const std::uint64_t taken = std::min<std::uint64_t>(count - at, 1 + random() % 700);
    builder.Add(std::span(made.codes).subspan(at, taken));
    at += taken;
  }
  const MinMaxPyramid pyramid = builder.Finish();
  ASSERT_EQ(pyramid.Count(), count);
  ASSERT_GE(pyramid.Levels(), 1u);
  EXPECT_EQ(pyramid.Level(pyramid.Levels() - 1).size(), 1u);
  for (std::size_t level = 0; level < pyramid.Levels(); ++level) {
    const std::uint64_t size = MinMaxPyramid::BlockSamples(level);
    ASSERT_EQ(pyramid.Level(level).size(), (count + size - 1) / size) << level;
    for (std::uint64_t block = 0; block < pyramid.Level(level).size(); ++block) {
      ASSERT_EQ(pyramid.Level(level)[block],
                Direct(made.codes, block * size, std::min(count, (block + 1) * size)))
          << "level " << level << ", block " << block;
    }
  }
  // Any run of finest blocks, from the coarsest levels that cover it.
  const std::uint64_t blocks = pyramid.Level(0).size();
  for (int k = 0; k < 200; ++k) {
    const std::uint64_t first = random() % blocks;
    const std::uint64_t end = first + 1 + random() % (blocks - first);
    ASSERT_EQ(pyramid.Blocks(0, first, end),
              Direct(made.codes, first * Finest, std::min(count, end * Finest)))
        << first << " to " << end;
  }
}

INSTANTIATE_TEST_SUITE_P(AroundBlockEdges, PyramidOfLength,
                         ::testing::Values(1, Finest - 1, Finest, Finest + 1, 16 * Finest - 1,
                                           16 * Finest, 16 * Finest + 1, 256 * Finest + 7,
                                           4096 * Finest + Finest / 2));

// Which column each sample and each gap belongs to, sample by sample.
SignalColumns DirectColumns(const MadeSignal& made, double from, double to, std::size_t count) {
  SignalColumns view;
  view.columns.resize(count);
  const double start = from * Rate;
  const double width = (to - from) * Rate / static_cast<double>(count);
  const auto edge = [&](std::size_t c) { return c == count ? to * Rate : start + width * c; };
  std::size_t column = 0;
  auto gap = made.gaps.begin();
  std::int64_t lost = 0;
  for (std::uint64_t i = 0; i < made.codes.size(); ++i) {
    if (gap != made.gaps.end() && gap->index == i) lost += gap++->periods;
    const auto at = static_cast<double>(static_cast<std::int64_t>(i) + lost);
    if (at < edge(0)) {
      view.before = EdgeSample{i, made.codes[i]};
      continue;
    }
    while (column < count && !(at < edge(column + 1))) ++column;
    if (column == count) {
      view.after = EdgeSample{i, made.codes[i]};
      break;
    }
    SignalColumn& c = view.columns[column];
    if (c.samples == 0) {
      c.first = i;
      c.extremes = {made.codes[i], made.codes[i]};
    }
    c.extremes = Joined(c.extremes, {made.codes[i], made.codes[i]});
    ++c.samples;
  }
  // An empty column starts where the next sample is.
  std::uint64_t next = view.after ? view.after->index : made.codes.size();
  for (std::size_t c = count; c-- > 0;) {
    if (view.columns[c].samples == 0) view.columns[c].first = next;
    next = view.columns[c].first;
  }
  lost = 0;
  for (const PacingGap& g : made.gaps) {
    const double begins = static_cast<double>(g.index) + static_cast<double>(lost);
    lost += g.periods;
    for (std::size_t c = 0; c < count; ++c) {
      if (begins >= edge(c) && begins < edge(c + 1)) {
        ++view.columns[c].gaps;
        view.columns[c].lostPeriods += g.periods;
      }
    }
  }
  return view;
}

struct View {
  std::string name;
  // From this sample's time, plus an offset, for a span.
  std::uint64_t anchor;
  double offset;
  double span;
  std::size_t columns;
};

void PrintTo(const View& view, std::ostream* out) {
  *out << view.name;
}

class ColumnsOfAView : public ::testing::TestWithParam<View> {
 protected:
  static const MadeSignal& Made() {
    static const MadeSignal made = Make(1'500'000, 11);
    return made;
  }
};

// Each column holds exactly the samples whose true times fall in it, with
// their extremes, and the gaps that begin in it, at every depth: from the
// pyramid's coarse levels down to single samples, across long gaps, and past
// either end.
TEST_P(ColumnsOfAView, HoldExactlyTheirSamplesAndGaps) {
  const auto scanned = Scanned(Made());
  const MemorySignal& signal = *scanned;
  const View& view = GetParam();
  const double from = signal.Times().At(view.anchor) + view.offset;
  const SignalColumns columns = MinMaxColumns(signal, from, from + view.span, view.columns);
  const SignalColumns direct = DirectColumns(Made(), from, from + view.span, view.columns);
  ASSERT_EQ(columns.columns.size(), view.columns);
  for (std::size_t c = 0; c < view.columns; ++c) {
    SignalColumn got = columns.columns[c];
    // Extremes mean nothing in an empty column.
    if (got.samples == 0) got.extremes = direct.columns[c].extremes;
    ASSERT_EQ(got, direct.columns[c]) << "column " << c;
  }
  EXPECT_EQ(columns.before, direct.before);
  EXPECT_EQ(columns.after, direct.after);
}

// 1.5 million samples at 50000 Hz (30 s) and their gaps, some 0.4 s long,
// span about a minute.
INSTANTIATE_TEST_SUITE_P(Depths, ColumnsOfAView,
                         ::testing::Values(View{"whole_and_beyond", 0, -5.0, 80.0, 1600},
                                           View{"whole_on_few_columns", 0, 0.0, 70.0, 7},
                                           View{"ten_seconds", 400'000, 0.0, 10.0, 300},
                                           View{"two_seconds", 700'000, 0.3, 2.0, 997},
                                           View{"a_block_a_column", 900'000, 0.0,
                                                1600.0 * 256 / Rate, 1600},
                                           View{"single_samples", 1'000'000, -0.001, 0.002, 800},
                                           View{"past_the_end", 1'499'999, 1.0, 5.0, 50},
                                           View{"before_the_start", 0, -3.0, 2.0, 50}),
                         [](const auto& info) { return info.param.name; });

// Where a long gap is, no column holds a sample; the samples on either side
// are the edges.
TEST(ColumnsOfAView, InsideALongGapHoldNoSample) {
  const MadeSignal made = Make(300'000, 11);
  const auto scanned = Scanned(made);
  const MemorySignal& signal = *scanned;
  const auto gap = std::find_if(made.gaps.begin(), made.gaps.end(),
                                [](const PacingGap& g) { return g.periods == LongGap; });
  ASSERT_NE(gap, made.gaps.end());
  const double before = signal.Times().At(gap->index - 1);
  const SignalColumns columns = MinMaxColumns(signal, before + 0.1, before + 0.3, 100);
  for (const SignalColumn& column : columns.columns) EXPECT_EQ(column.samples, 0u);
  EXPECT_EQ(columns.before->index, gap->index - 1);
  EXPECT_EQ(columns.after->index, gap->index);
  EXPECT_EQ(columns.columns.front().first, gap->index);
}

struct Stretch {
  std::string name;
  // Seconds from the first sample.
  double from;
  double to;
  SampleSpan samples;
  std::vector<PacingGap> gaps;
};

void PrintTo(const Stretch& stretch, std::ostream* out) {
  *out << stretch.name;
}

class RangeAcrossAGap : public ::testing::TestWithParam<Stretch> {};

// Three periods lost before sample 100, 20000 before sample 5000 (sample 4999
// at period 5002, 5000 at 25003), one before 5003 (at 25007).
const std::vector<PacingGap> StretchGaps{{100, 3}, {5000, 20'000}, {5003, 1}};

// A stretch reads its samples, at or after its start and before its end, by
// their true times: one that starts inside a gap begins with the sample after
// it, one that ends inside it ends with the sample before it.
TEST_P(RangeAcrossAGap, ReadsItsSamplesAtTheirTrueTimes) {
  MadeSignal made = Make(10'000, 5);
  made.gaps = StretchGaps;
  const auto scanned = Scanned(made);
  const MemorySignal& signal = *scanned;
  const Stretch& stretch = GetParam();
  const SampleSpan span = SamplesBetween(signal, stretch.from, stretch.to);
  EXPECT_EQ(span, stretch.samples);

  const SignalRange range = ReadRange(signal, span);
  ASSERT_EQ(range.codes.size(), span.Count());
  EXPECT_TRUE(std::equal(range.codes.begin(), range.codes.end(),
                         made.codes.begin() + static_cast<std::ptrdiff_t>(span.first)));
  for (std::uint64_t k = 0; k < span.Count(); ++k) {
    ASSERT_DOUBLE_EQ(range.seconds[k], signal.Times().At(span.first + k)) << k;
  }
  EXPECT_EQ(range.gaps, stretch.gaps);
}

INSTANTIATE_TEST_SUITE_P(
    Stretches, RangeAcrossAGap,
    ::testing::Values(
        Stretch{
            "over_the_long_gap", 4002.5 / Rate, 25'005.5 / Rate, {4000, 5003}, {{5000, 20'000}}},
        Stretch{"from_inside_the_gap", 10'000.0 / Rate, 25'006.0 / Rate, {5000, 5003}, {}},
        Stretch{"to_inside_the_gap", 4990.0 / Rate, 10'000.0 / Rate, {4987, 5000}, {}},
        Stretch{"all_inside_the_gap", 6000.0 / Rate, 20'000.0 / Rate, {5000, 5000}, {}},
        Stretch{"the_sample_after_a_gap", 103.0 / Rate, 104.0 / Rate, {100, 101}, {}},
        Stretch{"over_all_gaps", 0, 1e9, {0, 10'000}, StretchGaps},
        // As the files write times: 0.07 s at 50000 Hz comes out a hair past
        // period 3500, where sample 3497 was taken.
        Stretch{"by_a_hair", 0.07, 0.136, {3497, 5000}, {}}),
    [](const auto& info) { return info.param.name; });

// The curve's cursors find the sample nearest to a time, on either side of a
// gap, and the whole view ends a period past the last sample, gaps counted.
TEST(RangeAcrossAGap, NearestSampleAndDurationCountTheGaps) {
  MadeSignal made = Make(10'000, 5);
  made.gaps = StretchGaps;
  made.gaps.push_back({10'000, 7});
  const auto scanned = Scanned(made);
  const MemorySignal& signal = *scanned;
  for (const auto& [periods, nearest] :
       std::vector<std::pair<double, std::uint64_t>>{{-5, 0},
                                                     {0.4, 0},
                                                     {0.6, 1},
                                                     {5002.4, 4999},
                                                     {15'002, 4999},
                                                     {15'004, 5000},
                                                     {25'003.2, 5000},
                                                     {1e9, 9999}}) {
    EXPECT_EQ(signal.Nearest(periods / Rate), nearest) << periods;
  }
  EXPECT_DOUBLE_EQ(signal.Duration(), (10'000.0 + 3 + 20'000 + 1 + 7) / Rate);
}

TEST(RangeAcrossAGap, RefusesSamplesBeyondTheSignal) {
  const auto scanned = Scanned(Make(1000, 5));
  const MemorySignal& signal = *scanned;
  EXPECT_THROW(ReadRange(signal, {10, 1001}), std::out_of_range);
}

}  // namespace
}  // namespace carvelo
