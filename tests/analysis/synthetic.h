#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <random>
#include <span>
#include <vector>

#include "signal/signal_scale.h"

namespace carvelo::testing {

// The code a converter at `scale` gives for `volts`: the card's rule, the
// step below the voltage, clipped at the end codes.
inline std::uint16_t CodeOf(const SignalScale& scale, double volts) {
  const double zero = static_cast<double>(1u << (scale.bits - 1));
  const double code = std::floor(volts / scale.StepVolts());
  return static_cast<std::uint16_t>(
      std::clamp(code + zero, 0.0, static_cast<double>(scale.TopCode())));
}

// The codes for `volts(t)` sampled `count` times at `samplingHz`.
template <class Signal>
std::vector<std::uint16_t> Quantized(const SignalScale& scale, std::size_t count, double samplingHz,
                                     Signal volts) {
  std::vector<std::uint16_t> codes(count);
  for (std::size_t n = 0; n < count; ++n) {
    codes[n] = CodeOf(scale, volts(static_cast<double>(n) / samplingHz));
  }
  return codes;
}

// The codes for `volts(t)` sampled in `slots` of 1 / `samplingHz`.
template <class Signal>
std::vector<std::uint16_t> QuantizedAt(const SignalScale& scale,
                                       std::span<const std::int64_t> slots, double samplingHz,
                                       Signal volts) {
  std::vector<std::uint16_t> codes(slots.size());
  for (std::size_t n = 0; n < slots.size(); ++n) {
    codes[n] = CodeOf(scale, volts(static_cast<double>(slots[n]) / samplingHz));
  }
  return codes;
}

// How a loop loses periods: after a run of `shortestRun` to `longestRun`
// samples, a gap of 1 to `mostPeriods` periods.
struct GapPattern {
  int shortestRun;
  int longestRun;
  int mostPeriods;
};

// The slots of `count` samples taken with gaps of `pattern`, from slot 0.
inline std::vector<std::int64_t> SlotsWithGaps(std::size_t count, const GapPattern& pattern,
                                               unsigned seed = 11) {
  std::mt19937 generator(seed);
  std::uniform_int_distribution<int> run(pattern.shortestRun, pattern.longestRun);
  std::uniform_int_distribution<int> periods(1, pattern.mostPeriods);
  std::vector<std::int64_t> slots(count);
  std::int64_t slot = 0;
  int left = run(generator);
  for (std::size_t n = 0; n < count; ++n) {
    if (left-- == 0) {
      slot += periods(generator);
      left = run(generator) - 1;
    }
    slots[n] = slot++;
  }
  return slots;
}

}  // namespace carvelo::testing
