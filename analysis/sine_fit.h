#pragma once

#include <optional>
#include <span>
#include <vector>

#include "analysis/sample_times.h"

namespace carvelo {

// The sine a x(t) = A cos(2π f t + φ) + C that best fits a range of samples
// in the least-squares sense, with the residual's RMS: IEEE Std 1241's
// four-parameter fit, its noise and distortion (NAD).
struct SineFit {
  double frequencyHz = 0;
  double amplitudeVolts = 0;
  double offsetVolts = 0;
  // At the range's first sample.
  double phaseRadians = 0;
  double nadVolts = 0;
};

// Fits from `startHz`, which must lie within a fraction of a bin of the sine
// (1 / the range's duration): a three-parameter fit (amplitude, phase and
// offset at a known frequency) is refined by Gauss-Newton steps on all four
// until a step moves the phase at the range's ends by less than a
// microradian.
// Nothing when the fit cannot be made: fewer than four samples, a frequency
// that goes to 0 or past half the sampling frequency, or no convergence.
// `residual`, when given, receives each sample less the fitted sine.
std::optional<SineFit> FitSine(std::span<const double> volts, const SampleTimes& times,
                               double startHz, std::vector<double>* residual = nullptr);

}  // namespace carvelo
