#pragma once

#include <QList>
#include <QPointF>
#include <vector>

#include "windows/curve_source.h"
#include "windows/plot_view.h"

namespace carvelo {

// Volts against time in a PlotView: each pixel column drawn as the upright
// span from its smallest to its largest sample, joined to the next, from
// whatever CurveSource holds the samples. The time axis counts in h, min,
// s, ms or µs by the span in view; the cursors sit on samples and read their times
// and voltages.
class CurveView final : public PlotContent {
 public:
  explicit CurveView(const CurveSource& source) : source_(source) {}

  double Step() const override;
  double Origin() const override;
  double Extent() const override;
  double Snap(double at) const override;
  // A step that ends on the sample it started from, inside a gap, goes on to
  // the sample past it.
  double CursorStep(double from, double to, int direction) const override;
  double FullLow() const override;
  double FullHigh() const override;
  QString LevelTitle() const override;
  AxisUnit UnitFor(double low, double high) const override;
  void Draw(double low, double high, const AxisUnit& unit, std::size_t columns,
            QList<QPointF>& trace) override;
  QString Readout(double first, double second) const override;

  // The clipped samples among those last drawn, in the axes' units.
  const QList<QPointF>& Clipped() const { return clipped_; }

 private:
  const CurveSource& source_;
  std::vector<CurvePoint> points_;
  QList<QPointF> clipped_;
};

}  // namespace carvelo
