/*
 * Presents stored sample codes as a curve. Use points it at the samples, their scale, their true
 * times and the axis time of the first sample, and every other call reads through those. Axis
 * seconds lose that start before TrueTimes sees them and regain it after. Use must come first, and
 * the TrueTimes passed must outlive the curve, which keeps only its address.
 */
#include "windows/curve_source.h"

#include "signal/decimation.h"

namespace carvelo {

void StoredCurve::Use(std::span<const std::uint16_t> samples, const SignalScale& scale,
                      const TrueTimes& times, double start, std::uint32_t frequency) {
  samples_ = samples;
  scale_ = scale;
  times_ = &times;
  start_ = start;
  frequency_ = frequency;
}

double StoredCurve::Duration() const {
  // A sample period past the last sample, so that a whole view ends on a
  // round number of seconds when no period was lost.
  return times_->Duration();
}

double StoredCurve::Rate() const {
  // A frequency of 0 reads as one sample per second, so the rate is never 0 and CurveView's 1 /
  // Rate stays finite.
  return frequency_ == 0 ? 1.0 : frequency_;
}

std::size_t StoredCurve::Nearest(double seconds) const {
  return times_->Nearest(seconds - start_);
}

double StoredCurve::TimeOf(std::size_t index) const {
  return start_ + times_->At(index);
}

double StoredCurve::VoltsAt(std::size_t index) const {
  return scale_.Volts(samples_[index]);
}

void StoredCurve::Columns(double low, double high, std::size_t columns,
                          std::vector<CurvePoint>& points) const {
  // Decimation works in the times' own frame, so both ends drop start_ first, and each point's
  // time gets it back below.
  const std::vector<DrawnSample> drawn = MinMaxDecimate(samples_, times_->Position(low - start_),
                                                        times_->Position(high - start_), columns);
  points.clear();
  points.reserve(drawn.size());
  for (const DrawnSample& sample : drawn) {
    const std::uint16_t code = samples_[sample.index];
    points.push_back(
        {start_ + times_->AtPosition(sample.position), scale_.Volts(code), scale_.Clipped(code)});
  }
}

}  // namespace carvelo
