#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "signal/signal_scale.h"

namespace carvelo::testing {

// The codes a converter at `scale` gives for `volts(t)` sampled `count` times
// at `samplingHz`: the card's rule, the step below each voltage, clipped at
// the end codes.
template <class Signal>
std::vector<std::uint16_t> Quantized(const SignalScale& scale, std::size_t count, double samplingHz,
                                     Signal volts) {
  std::vector<std::uint16_t> codes(count);
  const double zero = static_cast<double>(1u << (scale.bits - 1));
  for (std::size_t n = 0; n < count; ++n) {
    const double code = std::floor(volts(static_cast<double>(n) / samplingHz) / scale.StepVolts());
    codes[n] = static_cast<std::uint16_t>(
        std::clamp(code + zero, 0.0, static_cast<double>(scale.TopCode())));
  }
  return codes;
}

}  // namespace carvelo::testing
