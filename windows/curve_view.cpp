#include "windows/curve_view.h"

#include <QStringList>
#include <cmath>

#include "windows/plot_texts.h"

namespace carvelo {

double CurveView::Step() const {
  return 1.0 / source_.Rate();
}

double CurveView::Origin() const {
  return source_.Start();
}

double CurveView::Extent() const {
  return source_.Duration();
}

double CurveView::Snap(double at) const {
  return source_.TimeOf(source_.Nearest(at));
}

double CurveView::CursorStep(double from, double to, int direction) const {
  const std::size_t sample = source_.Nearest(from);
  if (source_.Nearest(to) != sample) return to;
  if ((direction < 0 && sample == 0) || (direction > 0 && sample + 1 >= source_.Count())) {
    return to;
  }
  return source_.TimeOf(direction < 0 ? sample - 1 : sample + 1);
}

double CurveView::FullLow() const {
  return -source_.FullScaleVolts();
}

double CurveView::FullHigh() const {
  return source_.FullScaleVolts();
}

QString CurveView::LevelTitle() const {
  return QStringLiteral("Tension (V)");
}

AxisUnit CurveView::UnitFor(double span) const {
  // Hours over ten hours, minutes over ten minutes, seconds over a second,
  // milliseconds over a millisecond, microseconds below.
  constexpr double Nearly = 1 - 1e-9;
  if (span >= 36000.0 * Nearly) return {3600.0, QStringLiteral("Temps (h)")};
  if (span >= 600.0 * Nearly) return {60.0, QStringLiteral("Temps (min)")};
  if (span >= 1.0 * Nearly) return {1.0, QStringLiteral("Temps (s)")};
  if (span >= 1e-3 * Nearly) return {1e-3, QStringLiteral("Temps (ms)")};
  return {1e-6, QStringLiteral("Temps (µs)")};
}

void CurveView::Draw(double low, double high, double unit, std::size_t columns,
                     QList<QPointF>& trace) {
  source_.Columns(low, high, columns, points_);
  trace.clear();
  clipped_.clear();
  trace.reserve(static_cast<qsizetype>(points_.size()));
  for (const CurvePoint& point : points_) {
    const QPointF at(point.seconds / unit, point.volts);
    trace.append(at);
    if (point.clipped) clipped_.append(at);
  }
}

QString CurveView::Readout(double first, double second) const {
  const double rate = source_.Rate();
  const double start = source_.Start();
  const double v1 = source_.VoltsAt(source_.Nearest(first));
  const double v2 = source_.VoltsAt(source_.Nearest(second));
  // In whole sample periods, so that Δt is exact.
  const double dt =
      (std::round((second - start) * rate) - std::round((first - start) * rate)) / rate;
  const QString frequency =
      dt == 0.0 ? QStringLiteral("∞") : Quantity(1.0 / std::abs(dt), QStringLiteral("Hz"), 4);
  return QStringList{
      ReadoutItem("t1", Quantity(first, "s", 6)),  ReadoutItem("t2", Quantity(second, "s", 6)),
      ReadoutItem("Δt", Quantity(dt, "s", 6)),     ReadoutItem("1/Δt", frequency),
      ReadoutItem("v1", Quantity(v1, "V", 4)),     ReadoutItem("v2", Quantity(v2, "V", 4)),
      ReadoutItem("Δv", Quantity(v2 - v1, "V", 4))}
      .join(ReadoutGap);
}

}  // namespace carvelo
