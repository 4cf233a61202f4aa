#pragma once

#include <optional>
#include <span>

#include "analysis/sine_fit.h"

namespace carvelo {

// How clean a converter digitizes a sine, from the fit and what it leaves
// (IEEE Std 1241). The fundamental is the fitted sine, of RMS A / √2; the
// harmonics and the noise are read in the spectrum of the residual, where
// the fundamental's own window lobe hides nothing.
struct ConverterQuality {
  // 20 log10((A / √2) / NAD).
  std::optional<double> sinadDb;
  // Harmonics 2 to 10, each where it falls once folded back below half the
  // sampling frequency, against the fundamental: 10 log10(Σ H² / (A² / 2)).
  std::optional<double> thdDb;
  // The fundamental against the noise alone: the residual's spectrum less
  // the main lobes of 0 Hz, the fundamental and the harmonics.
  std::optional<double> snrDb;
  // The fundamental over the largest other component, in dB.
  std::optional<double> sfdrDb;
  // log2(full range / (NAD √12)): an ideal converter of b bits reads b,
  // whatever the sine's amplitude, its noise being one step / √12.
  std::optional<double> enobBits;
};

// The residual's amplitude spectrum and what its window makes of it.
struct ResidualSpectrum {
  // RMS volts per bin, from 0 Hz to half the sampling frequency.
  std::span<const double> rmsVolts;
  double binHz = 0;
  // How many bins' worth of a white noise each bin reads.
  double noiseBins = 1;
  // Half the width of a sine's main lobe, in bins.
  double lobeBins = 1;
};

// `fullRangeVolts` is the input range's whole span (20 V at ±10 V).
ConverterQuality MeasureConverter(const SineFit& fit, const ResidualSpectrum& residual,
                                  double samplingHz, double fullRangeVolts);

}  // namespace carvelo
