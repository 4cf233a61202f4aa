#include "analysis/converter_quality.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace carvelo {

namespace {

constexpr int LastHarmonic = 10;

// Where a component of `hz` lands once sampled at `samplingHz`, in bins.
double FoldedBin(double hz, double samplingHz, double binHz) {
  double folded = std::fmod(hz, samplingHz);
  if (folded > samplingHz / 2) folded = samplingHz - folded;
  return folded / binHz;
}

}  // namespace

ConverterQuality MeasureConverter(const SineFit& fit, const ResidualSpectrum& residual,
                                  double samplingHz, double fullRangeVolts) {
  ConverterQuality quality;
  const double signalPower = fit.amplitudeVolts * fit.amplitudeVolts / 2;
  const std::span<const double> rms = residual.rmsVolts;
  if (!(signalPower > 0) || rms.size() < 2) return quality;
  if (fit.nadVolts > 0) {
    quality.sinadDb = 10 * std::log10(signalPower / (fit.nadVolts * fit.nadVolts));
    quality.enobBits = std::log2(fullRangeVolts / (fit.nadVolts * std::sqrt(12.0)));
  }

  // Each harmonic read in its nearest bin, where the flat top reads it
  // whole; one that folds onto the fundamental went into the fit, two that
  // fold onto one bin are one component.
  const std::size_t last = rms.size() - 1;
  const double fundamental = FoldedBin(fit.frequencyHz, samplingHz, residual.binHz);
  const auto nearest = [last](double bin) {
    return std::min(last, static_cast<std::size_t>(std::lround(bin)));
  };
  std::vector<double> lobes{0, fundamental};
  std::vector<std::size_t> harmonics;
  for (int h = 2; h <= LastHarmonic; ++h) {
    const double bin = FoldedBin(h * fit.frequencyHz, samplingHz, residual.binHz);
    lobes.push_back(bin);
    const std::size_t at = nearest(bin);
    if (at != nearest(fundamental) &&
        std::find(harmonics.begin(), harmonics.end(), at) == harmonics.end()) {
      harmonics.push_back(at);
    }
  }
  double harmonicPower = 0;
  for (const std::size_t bin : harmonics) harmonicPower += rms[bin] * rms[bin];
  if (harmonicPower > 0) quality.thdDb = 10 * std::log10(harmonicPower / signalPower);

  // The noise: the bins outside every lobe, stretched over the whole band.
  // The spur: the largest bin, the fundamental and the offset being fitted
  // away.
  std::sort(lobes.begin(), lobes.end());
  double noise = 0;
  std::size_t counted = 0;
  double spur = 0;
  std::size_t next = 0;
  for (std::size_t k = 1; k <= last; ++k) {
    const auto bin = static_cast<double>(k);
    spur = std::max(spur, rms[k]);
    while (next < lobes.size() && lobes[next] + residual.lobeBins < bin) ++next;
    if (next == lobes.size() || lobes[next] - residual.lobeBins > bin) {
      noise += rms[k] * rms[k];
      ++counted;
    }
  }
  if (counted > 0 && noise > 0) {
    const double noisePower =
        noise / residual.noiseBins * static_cast<double>(last) / static_cast<double>(counted);
    quality.snrDb = 10 * std::log10(signalPower / noisePower);
  }
  if (spur > 0) quality.sfdrDb = 10 * std::log10(signalPower / (spur * spur));
  return quality;
}

}  // namespace carvelo
