#pragma once

#include <optional>
#include <span>

#include "analysis/sample_times.h"
#include "analysis/state_levels.h"

namespace carvelo {

// What the crossings of the level halfway between the state levels tell of a
// periodic signal. All empty when the signal is not periodic: fewer than two
// crossings in one direction, crossings at irregular times, or state levels
// too close together for the spread of the samples (a noisy constant).
struct PulseFigures {
  std::optional<double> frequencyHz;
  std::optional<double> periodSeconds;
  // The part of each period spent above the middle level.
  std::optional<double> dutyCycle;
  // IEEE Std 181's transition durations: from 10 % to 90 % of the step
  // between the levels on rising edges, from 90 % to 10 % on falling ones,
  // averaged over the edges whose both ends lie in the range.
  std::optional<double> riseSeconds;
  std::optional<double> fallSeconds;
};

// `minVolts` and `maxVolts` are the range's extremes.
PulseFigures MeasurePulses(std::span<const double> volts, const SampleTimes& times,
                           const StateLevels& levels, double minVolts, double maxVolts);

}  // namespace carvelo
