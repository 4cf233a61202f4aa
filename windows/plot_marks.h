#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "signal/trigger.h"
#include "windows/long_curve.h"
#include "windows/plot_view.h"

class QLineSeries;
class QScatterSeries;

// What the plot of a signal marks beside its curve: the samples that were
// clipped, the trigger, and the gaps where pacing periods were lost.
namespace carvelo {

// The trigger's level dashed across the view and a mark where it fired, at
// time 0. Each adds its series to the view's chart when made.
class TriggerMarks {
 public:
  explicit TriggerMarks(PlotView& view);
  // Nothing to mark when the signal was taken at once.
  void Use(const std::optional<TriggerMark>& trigger) { trigger_ = trigger; }
  // Across the view's time, in the time axis' unit.
  void Show(const PlotView& view);
  void Clear();

 private:
  std::optional<TriggerMark> trigger_;
  QLineSeries* level_;
  QScatterSeries* point_;
};

// The samples at an end code of their resolution, where the input went
// beyond the range, marked in red where they are drawn.
class ClippedMarks {
 public:
  explicit ClippedMarks(PlotView& view) : view_(view) {}
  void Show(const QList<QPointF>& clipped);
  void Clear();

 private:
  PlotView& view_;
};

// Each gap in view marked in magenta on the time axis, apart from the red of
// the clipped samples, the line wiped across it where it is a pixel column
// wide or more. The mark's tooltip says what the gap was, or, where one
// pixel column holds several (thousands, over an hour), how many there are
// and how many periods they lost. Worked out from the curve's columns as
// last drawn, whatever the gaps in view: drawn over the curve only, a
// spectrum having no time axis to mark.
class GapMarks final : public PlotOverlay {
 public:
  // `curve` is kept by reference.
  explicit GapMarks(const LongCurve& curve) : curve_(curve) {}

  void Paint(QPainter& painter, const PlotView& view) const override;
  QString TipAt(QPointF at, const PlotView& view) const override;

 private:
  // Whether drawn column `c` holds a gap's first lost period, or lies
  // inside a gap, without a sample.
  bool Begins(std::size_t c) const;
  bool InGap(std::size_t c) const;

  const LongCurve& curve_;
  // The last column InGap looked at, and what it found.
  mutable std::uint64_t lookedAfter_ = ~std::uint64_t{0};
  mutable bool lookedInGap_ = false;
};

}  // namespace carvelo
