/*
 * Builds the volt scale from the two factor words and counts samples at an end code;
 * StoredSignalScale reads those words from the shared table.
 */
#include "signal/signal_scale.h"

#include <algorithm>

#include "signal/signal_table.h"

namespace carvelo {

SignalScale ScaleOf(std::uint16_t rangeFactor, std::uint16_t resolutionFactor) {
  SignalScale scale;
  // Factor 1, or any unlisted value, keeps ±10 V; factor 4 gives ±2.5 V.
  if (rangeFactor == 2 || rangeFactor == 4 || rangeFactor == 8) scale.rangeVolts /= rangeFactor;
  // 16 is 2^4, so four of the 12 bits are dropped.
  if (resolutionFactor == 16) scale.bits = 8;
  if (resolutionFactor == 64) scale.bits = 6;
  return scale;
}

SignalScale StoredSignalScale() {
  return ScaleOf(SignalTable[RangeFactorIndex], SignalTable[ResolutionFactorIndex]);
}

std::size_t ClippedCount(std::span<const std::uint16_t> samples, const SignalScale& scale) {
  return static_cast<std::size_t>(
      std::count_if(samples.begin(), samples.end(),
                    [&scale](std::uint16_t code) { return scale.Clipped(code); }));
}

}  // namespace carvelo
