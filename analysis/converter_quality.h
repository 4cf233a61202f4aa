#pragma once

#include <optional>
#include <span>

#include "analysis/sine_fit.h"

namespace carvelo {

// How clean a converter digitizes a sine, from the fit and what it leaves
// (IEEE Std 1241). The fundamental is the fitted sine, of RMS A / √2; the
// harmonics are read in the spectrum of the residual, so that the
// fundamental's own window lobe hides none of them.
struct ConverterQuality {
  // 20 log10((A / √2) / NAD).
  std::optional<double> sinadDb;
  // Harmonics 2 to 10, each where it falls once folded back below half the
  // sampling frequency, against the fundamental: 10 log10(Σ H² / (A² / 2)).
  std::optional<double> thdDb;
  // SINAD without the harmonics.
  std::optional<double> snrDb;
  // The fundamental over the largest other component, in dB.
  std::optional<double> sfdrDb;
  // log2(full range / (NAD √12)): an ideal converter of b bits reads b,
  // whatever the sine's amplitude, its noise being one step / √12.
  std::optional<double> enobBits;
};

// `residualRms` is the RMS spectrum of the fit's residual, bins `binHz`
// apart; `fullRangeVolts` the input range's whole span (20 V at ±10 V).
ConverterQuality MeasureConverter(const SineFit& fit, std::span<const double> residualRms,
                                  double binHz, double samplingHz, double fullRangeVolts);

}  // namespace carvelo
