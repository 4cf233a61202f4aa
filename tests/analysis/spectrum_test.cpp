#include "analysis/spectrum.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

#include "analysis/measurements.h"

namespace carvelo {
namespace {

constexpr double Pi = std::numbers::pi;

std::vector<double> Sine(std::size_t count, double bins, double amplitude, double offset) {
  std::vector<double> volts(count);
  for (std::size_t n = 0; n < count; ++n) {
    volts[n] =
        offset +
        amplitude *
            std::cos(2 * Pi * bins * static_cast<double>(n) / static_cast<double>(count) + 0.4);
  }
  return volts;
}

Analysis Analyzed(Analyzer& analyzer, const std::vector<double>& volts, double samplingHz) {
  VoltSamples samples;
  samples.volts = volts;
  samples.times.samplingHz = samplingHz;
  samples.lowestVolts = -10;
  samples.highestVolts = 10;
  samples.fullRangeVolts = 20;
  return analyzer.Analyze(samples);
}

class BetweenBins : public ::testing::TestWithParam<double> {};

// 2 V peak on 0,5 V, 4096 samples a second: 1 Hz bins.
TEST_P(BetweenBins, ASineReadsItsRmsAndFrequencyAndTheWindowKeepsItsSidelobesLow) {
  const double bins = 300 + GetParam();
  Analyzer analyzer;
  const Analysis a = Analyzed(analyzer, Sine(4096, bins, 2, 0.5), 4096);
  ASSERT_TRUE(a.figures.spectrumPeakHz && a.figures.spectrumPeakDbv);
  const double rmsDbv = 20 * std::log10(2 / std::sqrt(2.0));
  EXPECT_NEAR(*a.figures.spectrumPeakDbv, rmsDbv, 0.1);
  EXPECT_NEAR(*a.figures.spectrumPeakHz, bins, 0.01);
  EXPECT_EQ(a.spectrum.binHz, 1);
  ASSERT_EQ(a.spectrum.dbv.size(), 2049u);
  // The mean, with what a part of a period adds to the offset.
  double mean = 0;
  for (const double v : Sine(4096, bins, 2, 0.5)) mean += v / 4096;
  EXPECT_NEAR(a.spectrum.dbv[0], 20 * std::log10(mean), 1e-9);
  for (std::size_t k = 1; k < a.spectrum.dbv.size(); ++k) {
    if (std::abs(static_cast<double>(k) - bins) > 6) {
      ASSERT_LT(a.spectrum.dbv[k], rmsDbv - 90) << k;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Analysis, BetweenBins,
                         ::testing::Values(0.0, 0.125, 0.25, 0.375, 0.5, 0.625, 0.75, 0.875));

// (-1)^n has no mirror image: its RMS is its amplitude. A sine at half the
// sampling frequency reads as much as its phase leaves of it, though: no
// peak is given there.
TEST(SpectrumEdges, TheLastBinOfAnEvenCountReadsTheRmsAtHalfTheSamplingFrequency) {
  std::vector<double> volts(1000);
  for (std::size_t n = 0; n < volts.size(); ++n) volts[n] = n % 2 == 0 ? 3 : -3;
  Analyzer analyzer;
  const Analysis a = Analyzed(analyzer, volts, 1000);
  EXPECT_NEAR(a.spectrum.dbv.back(), 20 * std::log10(3.0), 0.01);
  EXPECT_FALSE(a.figures.spectrumPeakHz);
}

// Plans are kept per length: ranges of many lengths in turn, more than are
// kept, read as each would alone.
TEST(KeptPlans, GiveWhatAFreshAnalyzerGives) {
  Analyzer kept;
  for (const std::size_t count :
       {1000, 999, 1000, 64, 17, 1000, 501, 502, 503, 504, 505, 506, 507, 999, 2, 1000}) {
    const std::vector<double> volts = Sine(count, 7.3, 1, 0.1);
    Analyzer fresh;
    EXPECT_EQ(Analyzed(kept, volts, 1000).spectrum.dbv, Analyzed(fresh, volts, 1000).spectrum.dbv)
        << count;
  }
}

}  // namespace
}  // namespace carvelo
