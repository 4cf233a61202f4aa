// Synthetic signals whose figures are known in closed form, quantized as the
// card quantizes them.
#include "analysis/measurements.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "analysis/synthetic.h"

namespace carvelo {
namespace {

using testing::Quantized;
constexpr double Pi = std::numbers::pi;

struct SineCase {
  std::string name;
  int bits;
  double rangeVolts;
  double amplitudeVolts;
  double offsetVolts;
  // Periods in the range: a whole number puts the sine on a bin.
  double cycles;
  std::size_t count = 200'000;
  double samplingHz = 25'000;
  friend void PrintTo(const SineCase& c, std::ostream* out) { *out << c.name; }
};

class QuantizedSine : public ::testing::TestWithParam<SineCase> {};

// An ideal converter's error is uniform over one step q below the voltage:
// its mean is -q/2, its RMS q/√12, so that the effective bits are the
// converter's own whatever the sine's amplitude and offset.
TEST_P(QuantizedSine, ReadsItsShapeAndTheConverterItsBits) {
  const SineCase& c = GetParam();
  const SignalScale scale{c.rangeVolts, c.bits};
  const double q = scale.StepVolts();
  const double hz = c.cycles * c.samplingHz / static_cast<double>(c.count);
  const auto codes = Quantized(scale, c.count, c.samplingHz, [&](double t) {
    return c.offsetVolts + c.amplitudeVolts * std::sin(2 * Pi * hz * t + 0.7);
  });
  Analyzer analyzer;
  const Measurements m = analyzer.Analyze(codes, scale, {c.samplingHz}).figures;

  EXPECT_EQ(m.samples, c.count);
  EXPECT_EQ(m.clipped, 0u);
  EXPECT_NEAR(m.minVolts, c.offsetVolts - c.amplitudeVolts, q);
  EXPECT_NEAR(m.maxVolts, c.offsetVolts + c.amplitudeVolts, q);
  EXPECT_NEAR(m.peakToPeakVolts, 2 * c.amplitudeVolts, q);
  // Over a whole number of periods and a little more.
  EXPECT_NEAR(m.meanVolts, c.offsetVolts - q / 2, q / 2 + c.amplitudeVolts / c.cycles);
  const double acRms = std::sqrt(c.amplitudeVolts * c.amplitudeVolts / 2 + q * q / 12);
  EXPECT_NEAR(m.acRmsVolts, acRms, 2e-3 * acRms);
  EXPECT_NEAR(m.rmsVolts, std::hypot(m.meanVolts, m.acRmsVolts), 1e-9);

  ASSERT_TRUE(m.frequencyHz && m.periodSeconds && m.dutyCycle);
  EXPECT_NEAR(*m.frequencyHz, hz, 1e-5 * hz);
  EXPECT_NEAR(*m.periodSeconds * *m.frequencyHz, 1.0, 1e-12);
  EXPECT_NEAR(*m.dutyCycle, 0.5, 0.01);
  // From -80 % to +80 % of the crests: 2 asin(0.8) / ω. The levels are the
  // crests' codes, within a step of them; the sine crosses 80 % of its
  // amplitude A at a slope of 0.6 ω A, and the chord between two samples h
  // apart strays from the curve there by up to h² ω / 6 in time.
  const double omega = 2 * Pi * hz;
  const double edge = 2 * std::asin(0.8) / omega;
  const double h = 1 / c.samplingHz;
  const double off = 2 * q / (0.6 * omega * c.amplitudeVolts) + h * h * omega / 3;
  ASSERT_TRUE(m.riseSeconds && m.fallSeconds);
  EXPECT_NEAR(*m.riseSeconds, edge, 0.005 * edge + off);
  EXPECT_NEAR(*m.fallSeconds, edge, 0.005 * edge + off);

  const double binHz = c.samplingHz / static_cast<double>(c.count);
  ASSERT_TRUE(m.spectrumPeakHz && m.spectrumPeakDbv);
  EXPECT_NEAR(*m.spectrumPeakHz, hz, 0.05 * binHz);
  EXPECT_NEAR(*m.spectrumPeakDbv, 20 * std::log10(c.amplitudeVolts / std::sqrt(2.0)), 0.1);

  ASSERT_TRUE(m.sineFrequencyHz && m.sineAmplitudeVolts && m.sineOffsetVolts);
  EXPECT_NEAR(*m.sineFrequencyHz, hz, 1e-6 * hz);
  EXPECT_NEAR(*m.sineAmplitudeVolts, c.amplitudeVolts, 0.05 * q);
  EXPECT_NEAR(*m.sineOffsetVolts, c.offsetVolts - q / 2, 0.05 * q);
  ASSERT_TRUE(m.enobBits && m.sinadDb);
  EXPECT_NEAR(*m.enobBits, c.bits, 0.2);
  const double idealSinad =
      20 * std::log10((c.amplitudeVolts / std::sqrt(2.0)) / (q / std::sqrt(12.0)));
  EXPECT_NEAR(*m.sinadDb, idealSinad, 1.2);
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, QuantizedSine,
    ::testing::Values(SineCase{"Bits12NearFullScaleOnABin", 12, 10, 9.5, 0, 1601},
                      SineCase{"Bits12BetweenBinsWithOffset", 12, 10, 9.2, 0.3, 7919.37},
                      SineCase{"Bits12AQuarterOfFullScale", 12, 2.5, 0.6, -0.4, 523.75, 200'000,
                               50'000},
                      SineCase{"Bits12AFewPeriods", 12, 10, 9.5, 0, 41.3, 4000},
                      SineCase{"Bits8NearFullScaleBetweenBins", 8, 10, 9.6, 0, 1601.5},
                      SineCase{"Bits8HalfScaleWithOffset", 8, 5, 2.5, 1.0, 3001},
                      SineCase{"Bits6NearFullScale", 6, 10, 9.5, 0, 997.25},
                      SineCase{"Bits6OnABinWithOffset", 6, 1.25, 0.9, 0.2, 2003, 200'000, 10'000}),
    [](const auto& info) { return info.param.name; });

// 1 kHz at 25000 Hz: the sine takes 25 values (and, with a little noise,
// their neighbours), each as often as its crests. Its levels are still its
// extremes, not whichever value came up most.
TEST(SineOfAWholeNumberOfSamples, HasItsExtremesForLevels) {
  const SignalScale scale{10, 12};
  std::mt19937 generator(29);
  std::normal_distribution<double> noise(0, 0.003);
  const auto codes = Quantized(scale, 200'000, 25'000, [&](double t) {
    return 8 * std::sin(2 * Pi * 1000 * t + 0.7) + noise(generator);
  });
  Analyzer analyzer;
  const Measurements m = analyzer.Analyze(codes, scale, {25'000}).figures;
  ASSERT_TRUE(m.dutyCycle && m.riseSeconds && m.fallSeconds);
  EXPECT_NEAR(*m.dutyCycle, 0.5, 0.005);
  const double edge = 2 * std::asin(0.8) / (2 * Pi * 1000);
  EXPECT_NEAR(*m.riseSeconds, edge, 0.03 * edge);
  EXPECT_NEAR(*m.fallSeconds, edge, 0.03 * edge);
}

struct HarmonicCase {
  std::string name;
  // Of the sampling frequency.
  double fundamental;
};

class ThirdHarmonic : public ::testing::TestWithParam<HarmonicCase> {};

// 8 V and 80 mV at three times its frequency: -40 dBc, far above a 12-bit
// converter's own spurs, so THD -40 dB and SFDR 40 dB; SINAD about the same,
// the harmonic outweighing the quantization noise that SNR alone counts.
TEST_P(ThirdHarmonic, ReadsFortyDecibelsOfDistortion) {
  const SignalScale scale{10, 12};
  const double samplingHz = 25'000;
  const double hz = GetParam().fundamental * samplingHz;
  const auto codes = Quantized(scale, 200'000, samplingHz, [&](double t) {
    return 8 * std::sin(2 * Pi * hz * t) + 0.08 * std::sin(2 * Pi * 3 * hz * t + 1.1);
  });
  Analyzer analyzer;
  const Measurements m = analyzer.Analyze(codes, scale, {samplingHz}).figures;
  ASSERT_TRUE(m.thdDb && m.sfdrDb && m.sinadDb && m.snrDb && m.sineFrequencyHz);
  EXPECT_NEAR(*m.sineFrequencyHz, hz, 1e-6 * hz);
  EXPECT_NEAR(*m.thdDb, -40, 0.1);
  EXPECT_NEAR(*m.sfdrDb, 40, 0.1);
  EXPECT_NEAR(*m.sinadDb, 40, 0.1);
  const double q = scale.StepVolts();
  EXPECT_NEAR(*m.snrDb, 20 * std::log10((8 / std::sqrt(2.0)) / (q / std::sqrt(12.0))), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Analysis, ThirdHarmonic,
                         ::testing::Values(HarmonicCase{"BelowHalfTheSamplingFrequency", 0.0937},
                                           // 3 × 0.37 = 1.11: found again at 0.11.
                                           HarmonicCase{"WrappedAround", 0.3703},
                                           // 3 × 0.22 = 0.66: mirrored to 0.34.
                                           HarmonicCase{"MirroredBack", 0.2203}),
                         [](const auto& info) { return info.param.name; });

struct Trapezoid {
  std::string name;
  double samplingHz;
  double period;
  // The ramp up, the time at the high level, the ramp down; the rest low.
  double rise;
  double high;
  double fall;
  // Volts above the high level for the first tenth of it: the levels stay
  // where the signal settles, not at its extremes.
  double overshoot = 0;

  double operator()(double t) const {
    constexpr double Low = -4;
    constexpr double High = 6;
    const double u = std::fmod(t + 0.3 * period, period);
    if (u < rise) return Low + (High - Low) * u / rise;
    if (u < rise + high / 10) return High + overshoot;
    if (u < rise + high) return High;
    if (u < rise + high + fall) return High - (High - Low) * (u - rise - high) / fall;
    return Low;
  }
  friend void PrintTo(const Trapezoid& c, std::ostream* out) { *out << c.name; }
};

class TrapezoidWave : public ::testing::TestWithParam<Trapezoid> {};

// Crossings of 1 V, halfway between -4 V and 6 V, come halfway up each ramp:
// above it for half of each ramp and all of the high level. 10 % to 90 % is
// four fifths of a ramp, give or take what the straight line between two
// samples cuts off a ramp's corner.
TEST_P(TrapezoidWave, ReadsItsPeriodDutyCycleAndEdges) {
  const Trapezoid& wave = GetParam();
  const SignalScale scale{10, 12};
  const auto codes = Quantized(scale, 200'000, wave.samplingHz, wave);
  Analyzer analyzer;
  const Measurements m = analyzer.Analyze(codes, scale, {wave.samplingHz}).figures;
  ASSERT_TRUE(m.frequencyHz && m.periodSeconds && m.dutyCycle && m.riseSeconds && m.fallSeconds);
  EXPECT_NEAR(*m.periodSeconds, wave.period, 1e-6 * wave.period);
  EXPECT_NEAR(*m.frequencyHz, 1 / wave.period, 1e-6 / wave.period);
  EXPECT_NEAR(*m.dutyCycle, (wave.rise / 2 + wave.high + wave.fall / 2) / wave.period, 1e-4);
  const double corner = 0.1 / wave.samplingHz;
  EXPECT_NEAR(*m.riseSeconds, 0.8 * wave.rise, corner);
  EXPECT_NEAR(*m.fallSeconds, 0.8 * wave.fall, corner);
  EXPECT_NEAR(m.minVolts, -4, scale.StepVolts());
  EXPECT_NEAR(m.maxVolts, 6 + wave.overshoot, scale.StepVolts());
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, TrapezoidWave,
    ::testing::Values(Trapezoid{"SteepAQuarterHigh", 25'000, 7.3e-3, 0.2e-3, 1.6e-3, 0.2e-3},
                      Trapezoid{"SlowRampsThreeQuartersHigh", 50'000, 3.33e-3, 0.5e-3, 2.0e-3,
                                0.3e-3},
                      Trapezoid{"UnevenRampsAtTenKilohertz", 10'000, 21.7e-3, 2e-3, 8e-3, 4e-3},
                      Trapezoid{"OvershootOfAFifth", 25'000, 5.1e-3, 0.4e-3, 2e-3, 0.4e-3, 2}),
    [](const auto& info) { return info.param.name; });

// A pulse a twentieth of each period long is periodic, but its fundamental
// holds a tenth of its power: the best sine leaves more than it fits.
TEST(NarrowPulses, HaveAPeriodButNoSine) {
  const SignalScale scale{10, 12};
  const Trapezoid pulses{"", 25'000, 4.1e-3, 0.04e-3, 0.165e-3, 0.04e-3};
  Analyzer analyzer;
  const Measurements m =
      analyzer.Analyze(Quantized(scale, 200'000, 25'000, pulses), scale, {25'000}).figures;
  ASSERT_TRUE(m.frequencyHz && m.dutyCycle);
  EXPECT_NEAR(*m.frequencyHz, 1 / 4.1e-3, 1e-3);
  EXPECT_NEAR(*m.dutyCycle, 0.205e-3 / 4.1e-3, 1e-3);
  EXPECT_TRUE(m.spectrumPeakHz);
  EXPECT_FALSE(m.sineFrequencyHz);
  EXPECT_FALSE(m.sineAmplitudeVolts);
  EXPECT_FALSE(m.sinadDb);
  EXPECT_FALSE(m.enobBits);
}

struct NoisyConstant {
  std::string name;
  int bits;
  double rangeVolts;
  double level;
  double sigma;
  std::size_t count;
  friend void PrintTo(const NoisyConstant& c, std::ostream* out) { *out << c.name; }
};

class NoisyLevel : public ::testing::TestWithParam<NoisyConstant> {};

TEST_P(NoisyLevel, HasNoFrequencyNorSine) {
  const NoisyConstant& c = GetParam();
  const SignalScale scale{c.rangeVolts, c.bits};
  std::mt19937 generator(17);
  std::normal_distribution<double> noise(0, c.sigma);
  const auto codes =
      Quantized(scale, c.count, 25'000, [&](double) { return c.level + noise(generator); });
  Analyzer analyzer;
  const Measurements m = analyzer.Analyze(codes, scale, {25'000}).figures;
  const double q = scale.StepVolts();
  EXPECT_NEAR(m.meanVolts, c.level - q / 2, 5 * c.sigma / std::sqrt(static_cast<double>(c.count)));
  const double acRms = std::sqrt(c.sigma * c.sigma + q * q / 12);
  EXPECT_NEAR(m.acRmsVolts, acRms, 0.1 * acRms);
  EXPECT_FALSE(m.frequencyHz);
  EXPECT_FALSE(m.periodSeconds);
  EXPECT_FALSE(m.dutyCycle);
  EXPECT_FALSE(m.riseSeconds);
  EXPECT_FALSE(m.fallSeconds);
  EXPECT_FALSE(m.sineFrequencyHz);
  EXPECT_FALSE(m.enobBits);
  // The largest bin of noise is still a peak.
  EXPECT_TRUE(m.spectrumPeakHz);
}

INSTANTIATE_TEST_SUITE_P(Analysis, NoisyLevel,
                         ::testing::Values(NoisyConstant{"Bits12", 12, 10, 2.5, 0.02, 200'000},
                                           NoisyConstant{"Bits12Zoomed", 12, 10, 2.5, 0.02, 500},
                                           NoisyConstant{"Bits12AboutAStep", 12, 10, 2.5, 0.005,
                                                         200'000},
                                           NoisyConstant{"Bits8", 8, 5, -1, 0.05, 200'000},
                                           NoisyConstant{"Bits6", 6, 10, 0, 0.5, 200'000}),
                         [](const auto& info) { return info.param.name; });

// Two levels, switched at random times: edges, but no period.
TEST(RandomTelegraph, HasNoFrequency) {
  const SignalScale scale{10, 12};
  std::mt19937 generator(3);
  std::exponential_distribution<double> dwell(500);
  double next = 0;
  double level = 4;
  const auto codes = Quantized(scale, 200'000, 25'000, [&](double t) {
    while (t >= next) {
      next += dwell(generator);
      level = level > 0 ? -3 : 4;
    }
    return level;
  });
  Analyzer analyzer;
  const Measurements m = analyzer.Analyze(codes, scale, {25'000}).figures;
  EXPECT_NEAR(m.peakToPeakVolts, 7, scale.StepVolts());
  EXPECT_FALSE(m.frequencyHz);
  EXPECT_FALSE(m.dutyCycle);
  EXPECT_FALSE(m.sineFrequencyHz);
}

TEST(Clipping, CountsTheSamplesAtEitherEndCode) {
  const SignalScale scale{10, 8};
  const std::vector<std::uint16_t> codes{0, 0, 17, 255, 255, 255, 128};
  Analyzer analyzer;
  const Measurements m = analyzer.Analyze(codes, scale, {25'000}).figures;
  EXPECT_EQ(m.clipped, 5u);
  EXPECT_EQ(m.minVolts, -10);
  EXPECT_EQ(m.maxVolts, 10 - 20.0 / 256);
  EXPECT_EQ(m.peakToPeakVolts, 20 - 20.0 / 256);
}

// A 12 V sine on ±10 V spends acos(10 / 12) / π of its time at each end.
TEST(Clipping, OfAnOverdrivenSineIsTheTimeBeyondFullScale) {
  const SignalScale scale{10, 12};
  const std::size_t count = 200'000;
  const auto codes =
      Quantized(scale, count, 25'000, [](double t) { return 12 * std::sin(2 * Pi * 201.7 * t); });
  Analyzer analyzer;
  const Measurements m = analyzer.Analyze(codes, scale, {25'000}).figures;
  const double top = 10 - scale.StepVolts();
  const double expected = (std::acos(10.0 / 12) + std::acos(top / 12)) / Pi * count;
  EXPECT_NEAR(static_cast<double>(m.clipped), expected, 1e-3 * count);
}

TEST(AFewSamples, GiveTheirAmplitudesAndNothingPeriodic) {
  const SignalScale scale{10, 12};
  Analyzer analyzer;
  const std::vector<std::uint16_t> three{2048, 3072, 1024};
  const Analysis a = analyzer.Analyze(three, scale, {25'000});
  EXPECT_EQ(a.figures.samples, 3u);
  EXPECT_EQ(a.figures.minVolts, -5);
  EXPECT_EQ(a.figures.maxVolts, 5);
  EXPECT_EQ(a.figures.meanVolts, 0);
  EXPECT_NEAR(a.figures.rmsVolts, std::sqrt(50.0 / 3), 1e-12);
  EXPECT_NEAR(a.figures.acRmsVolts, std::sqrt(50.0 / 3), 1e-12);
  EXPECT_FALSE(a.figures.frequencyHz);
  EXPECT_FALSE(a.figures.sineAmplitudeVolts);
  // Padded to four.
  ASSERT_EQ(a.spectrum.dbv.size(), 3u);
  EXPECT_EQ(a.spectrum.dbv[0], DbvFloor);
  EXPECT_EQ(a.spectrum.binHz, 25'000.0 / 4);

  const std::vector<std::uint16_t> one{4095};
  const Analysis b = analyzer.Analyze(one, scale, {25'000});
  EXPECT_EQ(b.figures.clipped, 1u);
  EXPECT_EQ(b.figures.peakToPeakVolts, 0);
  EXPECT_EQ(b.spectrum.dbv, std::vector<double>{Dbv(10 - scale.StepVolts())});
  EXPECT_FALSE(b.figures.spectrumPeakHz);

  EXPECT_THROW(analyzer.Analyze(std::span<const std::uint16_t>(), scale, {25'000}),
               std::invalid_argument);
}

using Figure = std::optional<double> Measurements::*;

struct Unheld {
  std::string name;
  std::function<const Analysis&(Analyzer&)> measure;
  // Figures that must be left empty, and others of the same range that must
  // still be given.
  std::vector<Figure> empty;
  std::vector<Figure> given;
  friend void PrintTo(const Unheld& c, std::ostream* out) { *out << c.name; }
};

class FigureThatCannotHold : public ::testing::TestWithParam<Unheld> {};

TEST_P(FigureThatCannotHold, IsLeftEmpty) {
  Analyzer analyzer;
  const Measurements& m = GetParam().measure(analyzer).figures;
  for (const Figure figure : GetParam().empty) EXPECT_FALSE(m.*figure);
  for (const Figure figure : GetParam().given) EXPECT_TRUE(m.*figure);
}

const SignalScale Scale12{10, 12};

INSTANTIATE_TEST_SUITE_P(
    Analysis, FigureThatCannotHold,
    ::testing::Values(
        // Edges from one sample to the next: the 10-90 % time would be the
        // sampling's, not the signal's.
        Unheld{"RiseOfASquareBetweenTwoSamples",
               [](Analyzer& analyzer) -> const Analysis& {
                 const auto codes = Quantized(Scale12, 200'000, 50'000, [](double t) {
                   return std::fmod(t * 50.3, 1.0) < 0.4 ? 5.0 : -5.0;
                 });
                 return analyzer.Analyze(codes, Scale12, {50'000});
               },
               {&Measurements::riseSeconds, &Measurements::fallSeconds},
               {&Measurements::frequencyHz, &Measurements::dutyCycle}},
        Unheld{"RiseOfASineOfThreeSamplesAPeriod",
               [](Analyzer& analyzer) -> const Analysis& {
                 const auto codes = Quantized(Scale12, 200'000, 50'000, [](double t) {
                   return 9 * std::sin(2 * Pi * 50'000 / 3.3 * t);
                 });
                 return analyzer.Analyze(codes, Scale12, {50'000});
               },
               {&Measurements::riseSeconds, &Measurements::fallSeconds},
               {&Measurements::frequencyHz, &Measurements::sineAmplitudeVolts}},
        // 1 V against 70 mV of noise, 20 dB: no harmonic to speak of.
        Unheld{"DistortionOfAPureSineInNoise",
               [](Analyzer& analyzer) -> const Analysis& {
                 std::mt19937 generator(23);
                 std::normal_distribution<double> noise(0, 0.0707);
                 const auto codes = Quantized(Scale12, 200'000, 25'000, [&](double t) {
                   return std::sin(2 * Pi * 1234.5 * t) + noise(generator);
                 });
                 return analyzer.Analyze(codes, Scale12, {25'000});
               },
               {&Measurements::thdDb},
               {&Measurements::snrDb, &Measurements::sinadDb, &Measurements::enobBits}},
        // The flat top's lobe reaches five bins either side: 3.3 periods
        // overlap their own mirror image.
        Unheld{"SpectrumPeakOfThreePeriods",
               [](Analyzer& analyzer) -> const Analysis& {
                 const auto codes = Quantized(Scale12, 4000, 25'000, [](double t) {
                   return 9 * std::sin(2 * Pi * 3.3 * 25'000 / 4000 * t);
                 });
                 return analyzer.Analyze(codes, Scale12, {25'000});
               },
               {&Measurements::spectrumPeakHz, &Measurements::spectrumPeakDbv},
               {&Measurements::frequencyHz, &Measurements::sineFrequencyHz}},
        // One period lost after every sample: 15 kHz at 50000 Hz reads the
        // same as 10 kHz.
        Unheld{"SpectrumPeakOfEveryOtherPeriod",
               [](Analyzer& analyzer) -> const Analysis& {
                 static std::vector<std::int64_t> slots(50'000);
                 for (std::size_t n = 0; n < slots.size(); ++n) slots[n] = 2 * n;
                 static std::vector<std::uint16_t> codes;
                 codes = testing::QuantizedAt(Scale12, slots, 50'000, [](double t) {
                   return 9 * std::sin(2 * Pi * 15'000 * t);
                 });
                 return analyzer.Analyze(codes, Scale12, {50'000, slots});
               },
               {&Measurements::spectrumPeakHz, &Measurements::spectrumPeakDbv},
               {&Measurements::spectrumSpanSeconds}},
        // Two samples, then up to forty periods lost: the spectrum would be the
        // pattern of the holes. The time-domain fit still holds.
        Unheld{"SpectrumOfSamplesFillingATenthOfTheirTime",
               [](Analyzer& analyzer) -> const Analysis& {
                 static const std::vector<std::int64_t> slots =
                     testing::SlotsWithGaps(50'000, {2, 2, 40}, 3);
                 static std::vector<std::uint16_t> codes;
                 codes = testing::QuantizedAt(Scale12, slots, 50'000, [](double t) {
                   return 9 * std::sin(2 * Pi * 201.3 * t);
                 });
                 return analyzer.Analyze(codes, Scale12, {50'000, slots});
               },
               {&Measurements::spectrumSpanSeconds, &Measurements::spectrumPeakHz,
                &Measurements::sfdrDb},
               {&Measurements::sineAmplitudeVolts, &Measurements::snrDb}}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace carvelo
