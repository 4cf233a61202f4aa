#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/sample_times.h"
#include "analysis/state_levels.h"

namespace carvelo {

// What the crossings of the level halfway between the state levels tell of a
// periodic signal. All empty when the signal is not periodic: fewer than two
// crossings in one direction, or crossings at irregular times (a noisy
// constant, random switching).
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

// Measures range after range, keeping its lists of edges and cycles from one
// to the next: fresh memory costs a page fault per page, which on a virtual
// machine outweighs the measurement itself.
class PulseMeter {
 public:
  PulseFigures Measure(std::span<const double> volts, const SampleTimes& times,
                       const StateLevels& levels);

  struct Edge {
    bool rising;
    // The sample just before the middle level is crossed.
    std::size_t index;
    double seconds;
  };
  struct Cycle {
    double seconds;
    double above;
  };

 private:
  std::vector<Edge> edges_;
  std::vector<Cycle> cycles_;
  std::vector<double> lengths_;
};

}  // namespace carvelo
