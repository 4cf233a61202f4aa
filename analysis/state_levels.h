#pragma once

#include <span>

namespace carvelo {

// The low and high levels a two-level signal settles at (IEEE Std 181's
// state levels): the most frequent voltage of each half of the histogram
// between the smallest and the largest sample, when most of the half lies
// close to it. A half without such a state (a ramp, a triangle, a sine)
// gives its extreme instead: a sine's levels are its crests. A noisy
// constant's both sit in its middle.
struct StateLevels {
  double low = 0;
  double high = 0;
};

StateLevels FindStateLevels(std::span<const double> volts, double minVolts, double maxVolts);

}  // namespace carvelo
