#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <span>

#include "analysis/sample_times.h"

namespace carvelo {

// Harmonics 2 to LastHarmonic of a fitted sine.
inline constexpr int LastHarmonic = 10;

// A fitted sine's harmonics, fitted in the time domain at the samples' own
// times together with the offset and the fundamental, and what is left.
struct HarmonicFit {
  struct Harmonic {
    int order = 0;
    // Mean square volts: A² / 2 of its fitted amplitude A.
    double power = 0;
    // What noise of the range's level alone puts into it, on average.
    double noisePower = 0;
  };
  std::array<Harmonic, LastHarmonic - 1> harmonics{};
  std::size_t count = 0;
  // The mean square volts of what the offset, the fundamental and the
  // harmonics leave, over the samples less the parameters fitted.
  double noisePower = 0;

  std::span<const Harmonic> Fitted() const { return {harmonics.data(), count}; }
};

// Fits c + Σ (a_h cos hωt + b_h sin hωt), h = 1 and the harmonics, to
// `volts` taken at `times`, ω = 2π `frequencyHz`. On the samples' grid a
// harmonic is one with where it folds below half the sampling frequency: one
// that folds within a bin (the sampling frequency over the range's slots) of
// 0 Hz, of half the sampling frequency, of the fundamental or of a lower
// harmonic cannot be told from it and is left out. Nothing when the samples
// are fewer than twice the parameters, or cannot tell them apart.
std::optional<HarmonicFit> FitHarmonics(std::span<const double> volts, const SampleTimes& times,
                                        double frequencyHz);

}  // namespace carvelo
