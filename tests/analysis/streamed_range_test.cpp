// A range too long to hold, measured in one pass a part at a time, against
// the same samples measured whole.
#include "analysis/streamed_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/synthetic.h"

namespace carvelo {
namespace {

constexpr double Rate = 25'000;
// Past two parts and a half, and ten segments.
constexpr std::size_t Count = 700'000;

struct Signal {
  std::string name;
  std::function<double(double)> volts;
  // Gaps after runs of a few dozen samples, as an idle machine loses them.
  bool gaps;
  friend void PrintTo(const Signal& signal, std::ostream* out) { *out << signal.name; }
};

class StreamedRange : public ::testing::TestWithParam<Signal> {
 protected:
  void SetUp() override {
    slots_ = GetParam().gaps ? testing::SlotsWithGaps(Count, {20, 50, 2})
                             : testing::SlotsWithGaps(Count, {Count, Count, 1});
    codes_ = testing::QuantizedAt(scale_, slots_, Rate, GetParam().volts);
    LongTimes times(static_cast<std::uint32_t>(Rate));
    for (std::size_t n = 1; n < Count; ++n) {
      if (slots_[n] != slots_[n - 1] + 1) times.Append(n, slots_[n] - slots_[n - 1] - 1);
    }
    LongSignalDetails details;
    details.frequency = static_cast<std::uint32_t>(Rate);
    signal_ = std::make_unique<MemorySignal>(codes_, details, std::move(times));
  }

  const SignalScale scale_{10, 12};
  std::vector<std::int64_t> slots_;
  std::vector<std::uint16_t> codes_;
  std::unique_ptr<MemorySignal> signal_;
};

TEST_P(StreamedRange, GivesTheFiguresOfTheWholeRangeButTheSines) {
  Analyzer analyzer;
  const Analysis whole = analyzer.Analyze(codes_, scale_, SampleTimes(Rate, slots_));
  StreamedMeter meter;
  const Analysis& streamed = meter.Measure(*signal_, {0, Count}, true, {});
  const Measurements& w = whole.figures;
  const Measurements& s = streamed.figures;

  EXPECT_EQ(s.samples, Count);
  EXPECT_EQ(s.lostPeriods, w.lostPeriods);
  EXPECT_EQ(s.gapCount, w.gapCount);
  EXPECT_EQ(s.minVolts, w.minVolts);
  EXPECT_EQ(s.maxVolts, w.maxVolts);
  EXPECT_NEAR(s.meanVolts, w.meanVolts, 1e-9);
  EXPECT_NEAR(s.rmsVolts, w.rmsVolts, 1e-9);
  EXPECT_NEAR(s.acRmsVolts, w.acRmsVolts, 1e-9);
  EXPECT_EQ(s.clipped, w.clipped);

  ASSERT_TRUE(w.frequencyHz && s.frequencyHz);
  EXPECT_NEAR(*s.frequencyHz, *w.frequencyHz, 1e-6 * *w.frequencyHz);
  ASSERT_EQ(s.dutyCycle.has_value(), w.dutyCycle.has_value());
  if (w.dutyCycle) {
    EXPECT_NEAR(*s.dutyCycle, *w.dutyCycle, 1e-3);
  }
  ASSERT_EQ(s.riseSeconds.has_value(), w.riseSeconds.has_value());
  if (w.riseSeconds) {
    EXPECT_NEAR(*s.riseSeconds, *w.riseSeconds, 0.01 * *w.riseSeconds);
  }
  ASSERT_EQ(s.fallSeconds.has_value(), w.fallSeconds.has_value());
  if (w.fallSeconds) {
    EXPECT_NEAR(*s.fallSeconds, *w.fallSeconds, 0.01 * *w.fallSeconds);
  }

  // Averaged over segments of 65536 periods, bins 25000 / 65536 Hz apart.
  EXPECT_EQ(streamed.spectrum.binHz, Rate / 65'536);
  EXPECT_EQ(streamed.spectrum.dbv.size(), 32'769u);
  ASSERT_TRUE(w.spectrumPeakHz && s.spectrumPeakHz && s.spectrumPeakDbv);
  EXPECT_NEAR(*s.spectrumPeakHz, *w.spectrumPeakHz, 0.01);
  EXPECT_NEAR(*s.spectrumPeakDbv, *w.spectrumPeakDbv, 0.02);
  // As many whole segments as the range spans.
  const double segments = std::floor(static_cast<double>(slots_.back() + 1) / 65'536);
  EXPECT_DOUBLE_EQ(*s.spectrumSpanSeconds, segments * 65'536 / Rate);

  EXPECT_TRUE(w.sineAmplitudeVolts);
  EXPECT_FALSE(s.sineFrequencyHz || s.sineAmplitudeVolts || s.sinadDb || s.enobBits || s.thdDb ||
               s.sfdrDb);
}

// Trapezoids: 0,5 ms edges, a period of 4 ms, at ±6 V.
double Trapezoid(double t) {
  const double phase = std::fmod(t, 4e-3);
  if (phase < 0.5e-3) return -6 + 12 * phase / 0.5e-3;
  if (phase < 2e-3) return 6;
  if (phase < 2.5e-3) return 6 - 12 * (phase - 2e-3) / 0.5e-3;
  return -6;
}

INSTANTIATE_TEST_SUITE_P(
    Table, StreamedRange,
    ::testing::Values(
        Signal{"sine", [](double t) { return 9 * std::sin(2 * std::numbers::pi * 1234.5 * t); },
               false},
        Signal{"sine_with_gaps",
               [](double t) { return 9 * std::sin(2 * std::numbers::pi * 1234.5 * t); }, true},
        Signal{"clipped_sine_with_gaps",
               [](double t) { return 10.5 * std::sin(2 * std::numbers::pi * 97.3 * t) + 0.2; },
               true},
        Signal{"trapezoid_with_gaps", Trapezoid, true}),
    [](const auto& info) { return info.param.name; });

// A gap right before a part's first sample lies in the range, between two
// parts; one before the range's first sample does not.
TEST(StreamedMeter, CountsAGapBetweenTwoParts) {
  LongSignalDetails details;
  details.frequency = 25'000;
  const PacingGap gaps[] = {{1 << 18, 3}};
  const MemorySignal signal(std::vector<std::uint16_t>(Count, 2048), details,
                            LongTimes(25'000, gaps));
  StreamedMeter meter;
  const Measurements& across = meter.Measure(signal, {0, Count}, true, {}).figures;
  EXPECT_EQ(across.lostPeriods, 3);
  EXPECT_EQ(across.gapCount, 1u);
  const Measurements& after = meter.Measure(signal, {1 << 18, Count}, true, {}).figures;
  EXPECT_EQ(after.lostPeriods, 0);
  EXPECT_EQ(after.gapCount, 0u);
}

// The pass says how far it is, the whole range last, and stops when told.
TEST(StreamedMeter, TellsItsProgressAndStopsWhenTold) {
  LongSignalDetails details;
  details.frequency = 25'000;
  const MemorySignal signal(std::vector<std::uint16_t>(Count, 2048), details, LongTimes(25'000));
  StreamedMeter meter;
  std::vector<std::uint64_t> told;
  meter.Measure(signal, {100, Count}, true, [&](std::uint64_t done, std::uint64_t total) {
    EXPECT_EQ(total, Count - 100);
    told.push_back(done);
    return true;
  });
  EXPECT_EQ(told, (std::vector<std::uint64_t>{0, 1 << 18, 2 << 18, Count - 100}));

  int calls = 0;
  EXPECT_THROW(meter.Measure(signal, {0, Count}, true,
                             [&](std::uint64_t, std::uint64_t) { return ++calls < 2; }),
               PassCancelled);
  EXPECT_EQ(calls, 2);
}

}  // namespace
}  // namespace carvelo
