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

AxisUnit CurveView::UnitFor(double low, double high) const {
  // Hours over ten hours, minutes over ten minutes, seconds over a second,
  // milliseconds over a millisecond, microseconds below.
  constexpr double Nearly = 1 - 1e-9;
  const double span = high - low;
  AxisUnit unit;
  if (span >= 36000.0 * Nearly) {
    unit = {3600.0, 0.0, QStringLiteral("Temps (h)")};
  } else if (span >= 600.0 * Nearly) {
    unit = {60.0, 0.0, QStringLiteral("Temps (min)")};
  } else if (span >= 1.0 * Nearly) {
    unit = {1.0, 0.0, QStringLiteral("Temps (s)")};
  } else if (span >= 1e-3 * Nearly) {
    unit = {1e-3, 0.0, QStringLiteral("Temps (ms)")};
  } else {
    unit = {1e-6, 0.0, QStringLiteral("Temps (µs)")};
  }
  // Deep into a long signal the labels would run to six digits and more
  // ("2000846600"): the axis then counts from a round time before the range,
  // a thousand of its units at a time, which its title gives.
  if (std::max(std::abs(low), std::abs(high)) / unit.factor >= 1e5) {
    const double round = 1000.0 * unit.factor;
    unit.origin = std::floor(low / round) * round;
    // Written to the round's own decimals: "7,999 s", "33 min 20 s".
    const int decimals = std::max(0, static_cast<int>(std::lround(-std::log10(round))));
    unit.title += QStringLiteral(" depuis ") +
                  (std::abs(unit.origin) < 60.0
                       ? French().toString(unit.origin, 'f', decimals) + QStringLiteral(" s")
                       : TimeText(unit.origin, round));
  }
  return unit;
}

void CurveView::Draw(double low, double high, const AxisUnit& unit, std::size_t columns,
                     QList<QPointF>& trace) {
  source_.Columns(low, high, columns, points_);
  trace.clear();
  clipped_.clear();
  trace.reserve(static_cast<qsizetype>(points_.size()));
  for (const CurvePoint& point : points_) {
    const QPointF at(unit.ToAxis(point.seconds), point.volts);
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
  return QStringList{ReadoutItem("t1", TimeText(first, 1.0 / rate)),
                     ReadoutItem("t2", TimeText(second, 1.0 / rate)),
                     ReadoutItem("Δt", Quantity(dt, "s", 6)),
                     ReadoutItem("1/Δt", frequency),
                     ReadoutItem("v1", Quantity(v1, "V", 4)),
                     ReadoutItem("v2", Quantity(v2, "V", 4)),
                     ReadoutItem("Δv", Quantity(v2 - v1, "V", 4))}
      .join(ReadoutGap);
}

}  // namespace carvelo
