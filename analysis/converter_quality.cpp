#include "analysis/converter_quality.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace carvelo {

namespace {

constexpr int LastHarmonic = 10;

// The bin a component of `hz` lands in once sampled at `samplingHz`.
std::size_t FoldedBin(double hz, double samplingHz, double binHz, std::size_t bins) {
  double folded = std::fmod(hz, samplingHz);
  if (folded > samplingHz / 2) folded = samplingHz - folded;
  return std::min(bins - 1, static_cast<std::size_t>(std::lround(folded / binHz)));
}

}  // namespace

ConverterQuality MeasureConverter(const SineFit& fit, std::span<const double> residualRms,
                                  double binHz, double samplingHz, double fullRangeVolts) {
  ConverterQuality quality;
  const double signalPower = fit.amplitudeVolts * fit.amplitudeVolts / 2;
  const double nadPower = fit.nadVolts * fit.nadVolts;
  if (!(signalPower > 0) || residualRms.size() < 2) return quality;
  if (nadPower > 0) {
    quality.sinadDb = 10 * std::log10(signalPower / nadPower);
    quality.enobBits = std::log2(fullRangeVolts / (fit.nadVolts * std::sqrt(12.0)));
  }

  // A harmonic that folds onto the fundamental went into the fit; two that
  // fold onto one bin are one component.
  const std::size_t fundamental = FoldedBin(fit.frequencyHz, samplingHz, binHz, residualRms.size());
  std::vector<std::size_t> harmonics;
  for (int h = 2; h <= LastHarmonic; ++h) {
    const std::size_t bin = FoldedBin(h * fit.frequencyHz, samplingHz, binHz, residualRms.size());
    if (bin != fundamental &&
        std::find(harmonics.begin(), harmonics.end(), bin) == harmonics.end()) {
      harmonics.push_back(bin);
    }
  }
  double harmonicPower = 0;
  for (const std::size_t bin : harmonics) harmonicPower += residualRms[bin] * residualRms[bin];
  if (harmonicPower > 0) quality.thdDb = 10 * std::log10(harmonicPower / signalPower);
  if (nadPower > harmonicPower) {
    quality.snrDb = 10 * std::log10(signalPower / (nadPower - harmonicPower));
  }

  const double spur = *std::max_element(residualRms.begin() + 1, residualRms.end());
  if (spur > 0) quality.sfdrDb = 20 * std::log10(std::sqrt(signalPower) / spur);
  return quality;
}

}  // namespace carvelo
