#pragma once

#include <optional>

#include "analysis/harmonic_fit.h"
#include "analysis/sine_fit.h"

namespace carvelo {

// How clean a converter digitizes a sine, from the fits at the samples' own
// times (IEEE Std 1241). The fundamental is the fitted sine, of RMS A / √2.
struct ConverterQuality {
  // 20 log10((A / √2) / NAD), NAD being the RMS of what the fitted sine
  // leaves.
  std::optional<double> sinadDb;
  // The harmonics that stand out of the noise, 2 to 10, against the
  // fundamental: 10 log10(Σ H² / (A² / 2)). Empty when none stands out.
  std::optional<double> thdDb;
  // The fundamental against what is left once the harmonics are fitted and
  // removed too, so that a converter's distortion, quantization's included,
  // counts in THD and never as noise.
  std::optional<double> snrDb;
  // The fundamental over the largest other component, in dB.
  std::optional<double> sfdrDb;
  // log2(full range / (NAD √12)): an ideal converter of b bits reads b,
  // whatever the sine's amplitude, its noise being one step / √12.
  std::optional<double> enobBits;
};

// A harmonic stands out of the noise when its power is this many times what
// noise alone would put into it (10 dB): noise alone goes past that once in
// 20000 harmonics.
inline constexpr double StandingOut = 10;

// `harmonics` from FitHarmonics, when it could be made; `largestSpurVolts`
// the largest bin of the residual's spectrum, in RMS volts; `fullRangeVolts`
// the input range's whole span (20 V at ±10 V).
ConverterQuality MeasureConverter(const SineFit& fit, const std::optional<HarmonicFit>& harmonics,
                                  double largestSpurVolts, double fullRangeVolts);

}  // namespace carvelo
