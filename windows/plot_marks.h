#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <cstdint>
#include <optional>

#include "signal/trigger.h"
#include "signal/true_times.h"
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
// the clipped samples, the line wiped across it where it is wide enough to
// show. The mark's tooltip says what the gap was, or, where one pixel column
// holds several, how many there are and how many periods they lost. Drawn
// over the curve only: a spectrum has no time axis to mark.
class GapMarks final : public PlotOverlay {
 public:
  // `times` is kept by reference; `start` is the first sample's time.
  void Use(const TrueTimes& times, double start, std::uint32_t frequency);

  void Paint(QPainter& painter, const PlotView& view) const override;
  QString TipAt(QPointF at, const PlotView& view) const override;

 private:
  const TrueTimes* times_ = nullptr;
  double start_ = 0.0;
  std::uint32_t frequency_ = 0;
};

}  // namespace carvelo
