#pragma once

#include <span>

namespace carvelo {

// The low and high levels a two-level signal settles at (IEEE Std 181's
// state levels): the most frequent voltage of each half of the histogram
// between the smallest and the largest sample. A half without a clear mode
// (a ramp, a triangle) gives its extreme instead. A sine's levels are its
// crests; a noisy constant's both sit in its middle.
struct StateLevels {
  double low = 0;
  double high = 0;
};

StateLevels FindStateLevels(std::span<const double> volts, double minVolts, double maxVolts);

}  // namespace carvelo
