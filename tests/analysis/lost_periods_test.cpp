// The same signals measured once from even samples and once from samples
// that lost periods, as a shared machine loses them: the figures stay those
// of the signal, the gaps showing only in what the range says it lost.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/measurements.h"
#include "analysis/synthetic.h"

namespace carvelo {
namespace {

using testing::GapPattern;
using testing::Quantized;
using testing::QuantizedAt;
using testing::SlotsWithGaps;
constexpr double Pi = std::numbers::pi;
constexpr std::size_t Count = 200'000;

// An idle machine at 50000 Hz: one period lost every 20 to 50 samples. A busy
// one: gaps of up to 40 periods every 5 to 60 samples, a third of the time.
constexpr GapPattern Idle{20, 50, 1};
constexpr GapPattern Busy{5, 60, 40};

enum class Shape { Sine, SineAndThirdHarmonic, Trapezoid };

struct GappedCase {
  std::string name;
  Shape shape;
  int bits;
  double samplingHz;
  double hz;
  GapPattern gaps;
  friend void PrintTo(const GappedCase& c, std::ostream* out) { *out << c.name; }
};

// A trapezoid from -4 V to 6 V: rising for a twentieth of its period, high
// for a third, falling for a tenth.
double TrapezoidAt(double t, double hz) {
  const double u = t * hz - std::floor(t * hz);
  if (u < 0.05) return -4 + 10 * u / 0.05;
  if (u < 0.05 + 1.0 / 3) return 6;
  if (u < 0.15 + 1.0 / 3) return 6 - 10 * (u - 0.05 - 1.0 / 3) / 0.1;
  return -4;
}

class Gapped : public ::testing::TestWithParam<GappedCase> {};

TEST_P(Gapped, ReadsWhatTheEvenSamplesRead) {
  const GappedCase& c = GetParam();
  const SignalScale scale{10, c.bits};
  const auto volts = [&](double t) {
    switch (c.shape) {
      case Shape::Sine:
        return 9.5 * std::sin(2 * Pi * c.hz * t + 0.3);
      case Shape::SineAndThirdHarmonic:
        return 8 * std::sin(2 * Pi * c.hz * t) + 0.08 * std::sin(2 * Pi * 3 * c.hz * t + 1.1);
      case Shape::Trapezoid:
        return TrapezoidAt(t, c.hz);
    }
    return 0.0;
  };
  const std::vector<std::int64_t> slots = SlotsWithGaps(Count, c.gaps);
  Analyzer evenAnalyzer;
  Analyzer gappedAnalyzer;
  const Measurements even =
      evenAnalyzer.Analyze(Quantized(scale, Count, c.samplingHz, volts), scale, {c.samplingHz})
          .figures;
  const Analysis& analysis = gappedAnalyzer.Analyze(QuantizedAt(scale, slots, c.samplingHz, volts),
                                                    scale, {c.samplingHz, slots});
  const Measurements& gapped = analysis.figures;

  std::size_t gaps = 0;
  for (std::size_t n = 1; n < Count; ++n) gaps += slots[n] - slots[n - 1] > 1;
  EXPECT_EQ(even.lostPeriods, 0);
  EXPECT_EQ(even.gapCount, 0u);
  EXPECT_EQ(gapped.lostPeriods, slots.back() + 1 - static_cast<std::int64_t>(Count));
  EXPECT_EQ(gapped.gapCount, gaps);
  ASSERT_TRUE(gapped.spectrumSpanSeconds);
  EXPECT_DOUBLE_EQ(*gapped.spectrumSpanSeconds,
                   static_cast<double>(slots.back() + 1) / c.samplingHz);

  for (const Measurements* m : {&even, &gapped}) {
    ASSERT_TRUE(m->frequencyHz && m->dutyCycle && m->spectrumPeakHz && m->spectrumPeakDbv);
    EXPECT_NEAR(*m->frequencyHz, c.hz, 1e-5 * c.hz);
    const double binHz = 1 / *m->spectrumSpanSeconds;
    EXPECT_NEAR(*m->spectrumPeakHz, c.hz, 0.1 * binHz);
  }
  EXPECT_NEAR(*gapped.dutyCycle, *even.dutyCycle, 1e-3);
  ASSERT_TRUE(even.riseSeconds && even.fallSeconds && gapped.riseSeconds && gapped.fallSeconds);
  EXPECT_NEAR(*gapped.riseSeconds, *even.riseSeconds, 0.01 * *even.riseSeconds);
  EXPECT_NEAR(*gapped.fallSeconds, *even.fallSeconds, 0.01 * *even.fallSeconds);
  EXPECT_NEAR(*gapped.spectrumPeakDbv, *even.spectrumPeakDbv, 0.05);

  if (c.shape == Shape::Trapezoid) {
    // 10 % to 90 %: four fifths of each ramp, give or take what the straight
    // line between two samples cuts off its corners.
    const double corner = 0.1 / c.samplingHz;
    EXPECT_NEAR(*gapped.riseSeconds, 0.8 * 0.05 / c.hz, corner);
    EXPECT_NEAR(*gapped.fallSeconds, 0.8 * 0.1 / c.hz, corner);
    EXPECT_NEAR(*gapped.dutyCycle, 0.025 + 1.0 / 3 + 0.05, 1e-3);
    return;
  }
  ASSERT_TRUE(even.sineAmplitudeVolts && even.enobBits && even.sinadDb && even.snrDb);
  ASSERT_TRUE(gapped.sineFrequencyHz && gapped.sineAmplitudeVolts && gapped.enobBits &&
              gapped.sinadDb && gapped.snrDb);
  EXPECT_NEAR(*gapped.sineFrequencyHz, c.hz, 1e-6 * c.hz);
  EXPECT_NEAR(*gapped.sineAmplitudeVolts, *even.sineAmplitudeVolts,
              1e-3 * *even.sineAmplitudeVolts);
  EXPECT_NEAR(*gapped.enobBits, *even.enobBits, 0.05);
  EXPECT_NEAR(*gapped.snrDb, *even.snrDb, 0.3);
  // What the sine leaves is the harmonics and the noise, each fitted on its
  // own: their powers add up.
  for (const Measurements* m : {&even, &gapped}) {
    const double parts =
        std::pow(10, -*m->snrDb / 10) + (m->thdDb ? std::pow(10, *m->thdDb / 10) : 0.0);
    EXPECT_NEAR(-10 * std::log10(parts), *m->sinadDb, 0.05);
  }
  if (c.shape == Shape::SineAndThirdHarmonic) {
    ASSERT_TRUE(even.thdDb && gapped.thdDb && gapped.sfdrDb);
    EXPECT_NEAR(*even.thdDb, -40, 0.1);
    EXPECT_NEAR(*gapped.thdDb, -40, 0.1);
    EXPECT_NEAR(*gapped.sfdrDb, 40, 0.2);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, Gapped,
    ::testing::Values(GappedCase{"Sine12BitsIdle", Shape::Sine, 12, 50'000, 1234.5, Idle},
                      GappedCase{"Sine12BitsBusy", Shape::Sine, 12, 50'000, 1234.5, Busy},
                      GappedCase{"Sine8BitsBusy", Shape::Sine, 8, 25'000, 997.3, Busy},
                      GappedCase{"Sine6BitsIdle", Shape::Sine, 6, 10'000, 201.7, Idle},
                      GappedCase{"ThirdHarmonicBusy", Shape::SineAndThirdHarmonic, 12, 25'000,
                                 1234.5, Busy},
                      GappedCase{"TrapezoidIdle", Shape::Trapezoid, 12, 50'000, 301.3, Idle},
                      GappedCase{"TrapezoidBusy", Shape::Trapezoid, 12, 50'000, 301.3, Busy}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace carvelo
