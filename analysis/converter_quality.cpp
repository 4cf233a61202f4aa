/*
 * Turns a sine fit, the optional harmonic fit and the residual's largest spur into the converter's
 * quality figures in decibels and bits. The fundamental's power is A² / 2 of the fitted amplitude.
 * Each figure is left empty when the quantity under its logarithm is missing or not positive.
 */
#include "analysis/converter_quality.h"

#include <cmath>

namespace carvelo {

ConverterQuality MeasureConverter(const SineFit& fit, const std::optional<HarmonicFit>& harmonics,
                                  double largestSpurVolts, double fullRangeVolts) {
  ConverterQuality quality;
  const double signalPower = fit.amplitudeVolts * fit.amplitudeVolts / 2;
  // Written as a negated comparison so that a zero or NaN amplitude also returns every figure
  // empty.
  if (!(signalPower > 0)) return quality;
  if (fit.nadVolts > 0) {
    quality.sinadDb = 10 * std::log10(signalPower / (fit.nadVolts * fit.nadVolts));
    quality.enobBits = std::log2(fullRangeVolts / (fit.nadVolts * std::sqrt(12.0)));
  }
  if (harmonics) {
    double distortion = 0;
    for (const HarmonicFit::Harmonic& harmonic : harmonics->Fitted()) {
      // Only harmonics at least ten times what noise alone would put into them count as
      // distortion; with none of them, THD stays empty.
      if (harmonic.power > StandingOut * harmonic.noisePower) distortion += harmonic.power;
    }
    if (distortion > 0) quality.thdDb = 10 * std::log10(distortion / signalPower);
    if (harmonics->noisePower > 0) {
      quality.snrDb = 10 * std::log10(signalPower / harmonics->noisePower);
    }
  }
  if (largestSpurVolts > 0) {
    quality.sfdrDb = 10 * std::log10(signalPower / (largestSpurVolts * largestSpurVolts));
  }
  return quality;
}

}  // namespace carvelo
