#pragma once

#include <cstddef>
#include <span>

namespace carvelo {

// The figures of a range's voltages, whatever their shape.
struct AmplitudeFigures {
  double minVolts = 0;
  double maxVolts = 0;
  double meanVolts = 0;
  // Of the whole signal, and of the signal less its mean.
  double rmsVolts = 0;
  double acRmsVolts = 0;
  // Samples at or beyond the converter's end codes.
  std::size_t clipped = 0;
};

// `volts` must hold at least one sample. `lowestVolts` and `highestVolts` are
// the voltages of the converter's lowest and highest codes.
AmplitudeFigures MeasureAmplitude(std::span<const double> volts, double lowestVolts,
                                  double highestVolts);

}  // namespace carvelo
