// Stretches of a stored signal chosen by its own times: the signal's times
// count from its trigger sample, the samples after a gap stand that many
// periods later.
#include "analysis/signal_meter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "analysis/synthetic.h"

namespace carvelo {
namespace {

constexpr double Rate = 25'000;

// A 1234,5 Hz sine of 9 V at 25000 Hz, 12 bits on ±10 V, taken on a trigger
// at sample 20000, with 100 periods lost before sample 10000: sample 0 is at
// -0,804 s, 9999 at -0,40404 s, 10000 at -0,4 s, the last at 7,19996 s.
class StoredSignalMeter : public ::testing::Test {
 protected:
  StoredSignalMeter() : table_(SampleCount + FirstSampleIndex) {
    table_[RangeFactorIndex] = 1;
    table_[ResolutionFactorIndex] = 1;
    for (std::size_t i = 0; i < SampleCount; ++i) {
      const double t = static_cast<double>(i + (i < 10'000 ? 0 : 100)) / Rate;
      table_[FirstSampleIndex + i] =
          testing::CodeOf({10, 12}, 9 * std::sin(2 * std::numbers::pi * 1234.5 * t));
    }
    details_.frequency = 25'000;
    details_.report = OperationReport{};
    details_.report->lostPeriods = 100;
    details_.report->gaps = {{10'000, 100}};
    details_.trigger = TriggerMark{Slope::Rising, 0.0, 20'000};
  }

  MeasuredSignal Signal() const { return SignalToMeasure(table_, details_); }

  std::vector<std::uint16_t> table_;
  SignalDetails details_;
  SignalMeter meter_;
};

struct Stretch {
  std::string name;
  TimeRange range;
  std::size_t samples;
  std::int64_t lost;
  std::size_t gaps;
  friend void PrintTo(const Stretch& s, std::ostream* out) { *out << s.name; }
};

class SignalMeterStretch : public StoredSignalMeter,
                           public ::testing::WithParamInterface<Stretch> {};

TEST_P(SignalMeterStretch, HoldsTheSamplesWhoseTrueTimesLieInIt) {
  const Measurements& m = meter_.Measure(Signal(), GetParam().range).figures;
  EXPECT_EQ(m.samples, GetParam().samples);
  EXPECT_EQ(m.lostPeriods, GetParam().lost);
  EXPECT_EQ(m.gapCount, GetParam().gaps);
}

INSTANTIATE_TEST_SUITE_P(
    Analysis, SignalMeterStretch,
    ::testing::Values(Stretch{"Whole", {-0.804, 7.2}, 200'000, 100, 1},
                      // 9850 to 9999, then 10000 to 10249.
                      Stretch{"AcrossTheGap", {-0.41, -0.39}, 400, 100, 1},
                      Stretch{"BeforeTheGapUpToItsEnd", {-0.804, -0.4}, 10'000, 0, 0},
                      Stretch{"FromTheTriggerSample", {0, 0.001}, 25, 0, 0},
                      Stretch{"ALastSampleReadAHairEarly", {7.19996, 7.2}, 1, 0, 0}),
    [](const auto& info) { return info.param.name; });

struct Refusal {
  std::string name;
  TimeRange range;
  std::string message;
  friend void PrintTo(const Refusal& r, std::ostream* out) { *out << r.name; }
};

class SignalMeterRefusal : public StoredSignalMeter,
                           public ::testing::WithParamInterface<Refusal> {};

TEST_P(SignalMeterRefusal, SaysWhyAndWhereTheSignalLies) {
  try {
    meter_.Measure(Signal(), GetParam().range);
    ADD_FAILURE() << "measured";
  } catch (const RangeError& refused) {
    EXPECT_EQ(refused.what(), GetParam().message);
  }
}

const std::string Lies = "sort du signal, dont les échantillons vont de -0,804 s à 7,19996 s";

INSTANTIATE_TEST_SUITE_P(
    Analysis, SignalMeterRefusal,
    ::testing::Values(
        Refusal{"BeforeTheFirstSample", {-0.9, 0}, "la plage de -0,9 s à 0 s " + Lies},
        Refusal{"PastTheEnd", {0, 7.3}, "la plage de 0 s à 7,3 s " + Lies},
        Refusal{"StartingPastTheLastSample", {7.2, 7.2}, "la plage de 7,2 s à 7,2 s " + Lies},
        Refusal{"FarBeyond", {1e15, 1e300}, "la plage de 1e+15 s à 1e+300 s " + Lies},
        Refusal{"EndingFarBeyond", {0, 1e300}, "la plage de 0 s à 1e+300 s " + Lies},
        Refusal{"InsideTheGap",
                {-0.404, -0.4},
                "la plage de -0,404 s à -0,4 s ne contient aucun échantillon"},
        Refusal{"Backwards", {2, 1}, "la plage de 2 s à 1 s ne contient aucun échantillon"}),
    [](const auto& info) { return info.param.name; });

// Fifty periods were lost that the list does not place: they are somewhere
// after its last gap, and the times of the samples there are not known.
TEST_F(StoredSignalMeter, GivesOnlyTheVoltagesWhereLostPeriodsHaveNoPlace) {
  details_.report->lostPeriods = 150;
  const Analysis& after = meter_.Measure(Signal(), {-0.41, 1});
  EXPECT_EQ(after.figures.samples, 35'150u);
  EXPECT_NEAR(after.figures.maxVolts, 9, 0.01);
  EXPECT_FALSE(after.figures.lostPeriods);
  EXPECT_FALSE(after.figures.gapCount);
  EXPECT_FALSE(after.figures.frequencyHz);
  EXPECT_FALSE(after.figures.sineAmplitudeVolts);
  EXPECT_FALSE(after.figures.spectrumSpanSeconds);
  EXPECT_TRUE(after.spectrum.dbv.empty());

  // Up to the sample after the gap, at -0,4 s.
  const Measurements& before = meter_.Measure(Signal(), {-0.5, -0.39998}).figures;
  EXPECT_EQ(before.lostPeriods, 100);
  ASSERT_TRUE(before.sineAmplitudeVolts);
  EXPECT_NEAR(*before.sineAmplitudeVolts, 9, 0.01);
}

// Another tool's 4410 samples of a 7 V sine, repeated to fill the table: the
// repetition splices the sine at every copy's end.
TEST_F(StoredSignalMeter, MeasuresAShortFileOnItsOwnSamples) {
  const SignalScale scale{10, 12};
  for (std::size_t i = 0; i < SampleCount; ++i) {
    const double t = static_cast<double>(i % 4410) / 44'100;
    table_[FirstSampleIndex + i] =
        testing::CodeOf(scale, 7 * std::sin(2 * std::numbers::pi * 1001.7 * t));
  }
  SignalDetails details;
  details.frequency = 44'100;
  details.ownSamples = 4410;
  const MeasuredSignal signal = SignalToMeasure(table_, details);
  const SignalExtent extent = ExtentOf(signal);
  EXPECT_DOUBLE_EQ(extent.last, 4409 / 44'100.0);
  const Measurements& m = meter_.Measure(signal, {extent.first, extent.end}).figures;
  EXPECT_EQ(m.samples, 4410u);
  ASSERT_TRUE(m.sineAmplitudeVolts && m.enobBits);
  EXPECT_NEAR(*m.sineAmplitudeVolts, 7, 7e-3);
  EXPECT_NEAR(*m.enobBits, 12, 0.3);
  EXPECT_THROW(meter_.Measure(signal, {0, 0.2}), RangeError);
}

}  // namespace
}  // namespace carvelo
