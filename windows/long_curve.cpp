#include "windows/long_curve.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace carvelo {

void LongCurve::Use(std::shared_ptr<const LongSignal> signal, double start) {
  signal_ = std::move(signal);
  scale_ = signal_ ? signal_->Scale() : SignalScale{};
  start_ = start;
  drawn_ = {};
}

double LongCurve::Duration() const {
  // A sample period past the last sample, so that a whole view ends on a
  // round number of seconds when no period was lost.
  return signal_ && signal_->Count() > 0 ? signal_->Duration() : 1.0;
}

double LongCurve::Rate() const {
  return signal_ && signal_->Details().frequency != 0 ? signal_->Details().frequency : 1.0;
}

double LongCurve::FullScaleVolts() const {
  return scale_.rangeVolts;
}

std::size_t LongCurve::Count() const {
  return signal_ ? static_cast<std::size_t>(signal_->Count()) : 0;
}

std::size_t LongCurve::Nearest(double seconds) const {
  return signal_ ? static_cast<std::size_t>(signal_->Nearest(seconds - start_)) : 0;
}

double LongCurve::TimeOf(std::size_t index) const {
  return signal_ ? start_ + signal_->Times().At(index) : start_;
}

double LongCurve::VoltsAt(std::size_t index) const {
  if (!signal_ || index >= signal_->Count()) return 0.0;
  std::uint16_t code = 0;
  signal_->Read(index, std::span(&code, 1));
  return scale_.Volts(code);
}

CurvePoint LongCurve::AtItsTime(std::uint64_t index, std::uint16_t code) const {
  return {start_ + signal_->Times().At(index), scale_.Volts(code), scale_.Clipped(code)};
}

void LongCurve::Columns(double low, double high, std::size_t columns,
                        std::vector<CurvePoint>& points) const {
  points.clear();
  drawnLow_ = low;
  drawnHigh_ = high;
  if (!signal_ || signal_->Count() == 0) {
    drawn_ = {};
    return;
  }
  drawn_ = MinMaxColumns(*signal_, low - start_, high - start_, columns);
  const std::vector<SignalColumn>& view = drawn_.columns;
  points.reserve(2 * columns + 2);
  if (drawn_.before) points.push_back(AtItsTime(drawn_.before->index, drawn_.before->code));
  std::uint64_t first = signal_->Count();
  std::uint64_t inView = 0;
  for (const SignalColumn& column : view) {
    if (column.samples == 0) continue;
    first = std::min(first, column.first);
    inView += column.samples;
  }
  if (inView > 0 && inView <= columns) {
    // Every sample at its own time.
    codes_.resize(static_cast<std::size_t>(inView));
    signal_->Read(first, codes_);
    for (std::uint64_t k = 0; k < inView; ++k) points.push_back(AtItsTime(first + k, codes_[k]));
  } else if (inView > 0) {
    const double width = (high - low) / static_cast<double>(columns);
    for (std::size_t c = 0; c < view.size(); ++c) {
      const SignalColumn& column = view[c];
      if (column.samples == 0) continue;
      const MinMax extremes = column.extremes;
      if (column.samples == 1) {
        points.push_back(AtItsTime(column.first, extremes.low));
        continue;
      }
      const double middle = low + width * (static_cast<double>(c) + 0.5);
      CurvePoint smallest{middle, scale_.Volts(extremes.low), scale_.Clipped(extremes.low)};
      CurvePoint largest{middle, scale_.Volts(extremes.high), scale_.Clipped(extremes.high)};
      // The end farther from the point before first: the line joining the
      // columns then crosses the whole band, so that a pixel column between
      // two columns' middles is filled too and a steady signal draws a band
      // without holes. It never leaves the two columns' spans.
      if (!points.empty() && std::abs(points.back().volts - largest.volts) >
                                 std::abs(points.back().volts - smallest.volts)) {
        std::swap(smallest, largest);
      }
      points.push_back(smallest);
      if (extremes.low != extremes.high) points.push_back(largest);
    }
  }
  if (drawn_.after) points.push_back(AtItsTime(drawn_.after->index, drawn_.after->code));
}

}  // namespace carvelo
