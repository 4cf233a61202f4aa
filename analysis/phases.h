#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "analysis/sample_times.h"

namespace carvelo {

// Calls body(n, τ, cos ωτ, sin ωτ) for every sample, τ being its time from
// `centre`. From one slot to the next the phase turns by a fixed rotation,
// taken afresh from the sine and cosine every Block samples and after each
// gap: the rotation's rounding stays far below a nanoradian in between.
template <class Body>
void ForEachPhase(std::size_t count, const SampleTimes& times, double centre, double omega,
                  Body&& body) {
  constexpr std::size_t Block = 4096;
  const double dt = 1 / times.samplingHz;
  const double turnCos = std::cos(omega * dt);
  const double turnSin = std::sin(omega * dt);
  const bool even = times.Even();
  for (std::size_t start = 0; start < count; start += Block) {
    const std::size_t end = std::min(count, start + Block);
    const auto tauOf = [&](std::size_t n) {
      return static_cast<double>(even ? static_cast<std::int64_t>(n) : times.sampleSlots[n]) * dt -
             centre;
    };
    double c = std::cos(omega * tauOf(start));
    double s = std::sin(omega * tauOf(start));
    for (std::size_t n = start; n < end; ++n) {
      body(n, tauOf(n), c, s);
      if (even || n + 1 == end || times.sampleSlots[n + 1] - times.sampleSlots[n] == 1) {
        const double next = c * turnCos - s * turnSin;
        s = s * turnCos + c * turnSin;
        c = next;
      } else {
        c = std::cos(omega * tauOf(n + 1));
        s = std::sin(omega * tauOf(n + 1));
      }
    }
  }
}

}  // namespace carvelo
