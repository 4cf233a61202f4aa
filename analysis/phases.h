#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/sample_times.h"

namespace carvelo {

// Calls body(n, τ, cos ωτ, sin ωτ) for every sample, τ being its time from
// `centre`. From one slot to the next the phase turns by a fixed rotation,
// over a short gap by as many, taken afresh from the sine and cosine every
// Block samples and after a long gap: the rotations' rounding stays far
// below a nanoradian in between.
template <class Body>
void ForEachPhase(std::size_t count, const SampleTimes& times, double centre, double omega,
                  Body&& body) {
  constexpr std::size_t Block = 4096;
  constexpr std::int64_t ShortGap = 8;
  const double dt = 1 / times.samplingHz;
  // turns[k]: the rotation over k slots.
  double turnCos[ShortGap + 1];
  double turnSin[ShortGap + 1];
  for (std::int64_t k = 0; k <= ShortGap; ++k) {
    turnCos[k] = std::cos(omega * dt * static_cast<double>(k));
    turnSin[k] = std::sin(omega * dt * static_cast<double>(k));
  }
  const bool even = times.Even();
  const auto tauOf = [&](std::size_t n) {
    return static_cast<double>(even ? static_cast<std::int64_t>(n) : times.sampleSlots[n]) * dt -
           centre;
  };
  for (std::size_t start = 0; start < count; start += Block) {
    const std::size_t end = std::min(count, start + Block);
    double c = std::cos(omega * tauOf(start));
    double s = std::sin(omega * tauOf(start));
    for (std::size_t n = start; n < end; ++n) {
      body(n, tauOf(n), c, s);
      const std::int64_t skip =
          even || n + 1 == end ? 1 : times.sampleSlots[n + 1] - times.sampleSlots[n];
      if (skip <= ShortGap) {
        const double next = c * turnCos[skip] - s * turnSin[skip];
        s = s * turnCos[skip] + c * turnSin[skip];
        c = next;
      } else {
        c = std::cos(omega * tauOf(n + 1));
        s = std::sin(omega * tauOf(n + 1));
      }
    }
  }
}

}  // namespace carvelo
