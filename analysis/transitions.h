#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/sample_times.h"
#include "analysis/state_levels.h"

namespace carvelo {

// What the crossings of the level halfway between the state levels tell of a
// periodic signal, every crossing at its true time. All empty when the
// signal is not periodic: fewer than two timed crossings in one direction,
// or crossings at irregular times (a noisy constant, random switching).
struct PulseFigures {
  std::optional<double> frequencyHz;
  std::optional<double> periodSeconds;
  // The part of each period spent above the middle level.
  std::optional<double> dutyCycle;
  // IEEE Std 181's transition durations: from 10 % to 90 % of the step
  // between the levels on rising edges, from 90 % to 10 % on falling ones,
  // averaged over the edges whose both ends lie in the range. Empty when
  // they span fewer than MinimumTransitionPeriods sample periods: the
  // straight line between samples then makes the edge, not the signal.
  std::optional<double> riseSeconds;
  std::optional<double> fallSeconds;
};

inline constexpr double MinimumTransitionPeriods = 3;
// Periods whose standard deviation exceeds this part of their mean come from
// noise, not from a period.
inline constexpr double MostJitter = 0.1;

// What the last range's crossings added up to, for a range too long to hold
// that is measured a part at a time: the cycles timed and how long they
// took, and the sums behind each average.
struct PulseSums {
  // Whether the crossings came at regular times: a period.
  bool periodic = false;
  double seconds = 0;
  double cycles = 0;
  double highSeconds = 0;
  std::size_t highs = 0;
  double riseSeconds = 0;
  std::size_t rises = 0;
  double fallSeconds = 0;
  std::size_t falls = 0;
};

// Measures range after range, keeping its lists of edges from one to the
// next: fresh memory costs a page fault per page, which on a virtual machine
// outweighs the measurement itself.
//
// A level is only ever interpolated between two samples one pacing period
// apart. A crossing that fell in lost periods is known to have happened, not
// when: it is not timed, and the cycles are counted between timed crossings
// from their true times, however many a gap hid.
class PulseMeter {
 public:
  PulseFigures Measure(std::span<const double> volts, const SampleTimes& times,
                       const StateLevels& levels);
  const PulseSums& Sums() const { return sums_; }

  struct Edge {
    bool rising;
    // The sample just before the middle level is crossed.
    std::size_t index;
    // When it was crossed; nothing when samples index and index + 1 are not
    // one period apart.
    std::optional<double> seconds;
  };

 private:
  struct Interval {
    double seconds;
    double cycles;
  };

  PulseSums sums_;
  std::vector<Edge> edges_;
  std::vector<Interval> intervals_;
  std::vector<double> lengths_;
};

}  // namespace carvelo
