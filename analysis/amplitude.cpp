#include "analysis/amplitude.h"

#include <algorithm>
#include <cmath>

namespace carvelo {

AmplitudeFigures MeasureAmplitude(std::span<const double> volts, double lowestVolts,
                                  double highestVolts) {
  AmplitudeFigures figures;
  figures.minVolts = volts.front();
  figures.maxVolts = volts.front();
  double sum = 0;
  double sumOfSquares = 0;
  for (const double v : volts) {
    figures.minVolts = std::min(figures.minVolts, v);
    figures.maxVolts = std::max(figures.maxVolts, v);
    sum += v;
    sumOfSquares += v * v;
    if (v <= lowestVolts || v >= highestVolts) ++figures.clipped;
  }
  const auto count = static_cast<double>(volts.size());
  figures.meanVolts = sum / count;
  figures.rmsVolts = std::sqrt(sumOfSquares / count);
  // About the mean in a second pass: rms² - mean² loses every digit of a
  // small ripple on a large offset.
  double deviations = 0;
  for (const double v : volts) deviations += (v - figures.meanVolts) * (v - figures.meanVolts);
  figures.acRmsVolts = std::sqrt(deviations / count);
  return figures;
}

}  // namespace carvelo
