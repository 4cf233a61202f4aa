#pragma once

#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "signal/sample_times.h"
#include "signal/signal_scale.h"

class QAction;
class QChart;
class QLabel;
class QLineSeries;
class QPainter;
class QRectF;
class QScatterSeries;
class QToolBar;
class QValueAxis;

namespace carvelo {

class SignalView;

// "Tracé": the stored signal drawn as volts against time. Each redraw draws,
// per pixel column, the span from the smallest to the largest sample in it,
// so that all 200000 samples are seen at once and a redraw stays light.
// Samples at an end code of their resolution, where the input went beyond the
// range, are marked in red. Each sample stands at its true time: where the
// acquisition lost pacing periods, the line is broken and the time axis
// marked in red. A signal taken on a trigger has its time counted from the
// trigger sample, the trigger's level dashed across and a mark where it
// fired. The wheel, + and − zoom time, the left button and
// the arrows pan, the right button (or Ctrl and the left one) zooms to a box,
// Home shows the whole signal; two cursors read times and voltages.
class TPlotWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TPlotWindow(QWidget* owner);

  // Draws the stored signal afresh. The time zoom stays when the new signal
  // was taken at the same frequency, the voltage zoom when in the same range;
  // the cursors keep their times.
  void ShowSignal();
  // The whole signal over the whole range.
  void ShowWholeSignal();
  // Shows the signal from `low` to `high` seconds, kept within the signal and
  // at least ten sample periods wide; cursors left outside come back in.
  void ShowTimes(double low, double high);
  // Shows both cursors at these times, each on the sample nearest to it.
  void SetCursors(double t1, double t2);

 signals:
  // "Enregistrer…" (Ctrl+S) and "Ouvrir…" (Ctrl+O) in the toolbar: the main
  // window saves or opens the stored signal, as from its own shortcuts.
  void SaveAsked();
  void OpenAsked();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  friend class SignalView;

  std::span<const std::uint16_t> Samples() const;
  double Rate() const;
  double Duration() const;
  // The time view, in seconds; the cursors come back into it unless kept.
  void SetTimeView(double low, double high, bool keepCursors);
  void ShowVolts(double low, double high);
  void FitTicksToPlotArea();
  void Redecimate();
  void FollowFont();
  void CursorsToggled(bool shown);
  void BringCursorsIntoView();
  void ShowReadout();
  QString SettingsText() const;
  // The dashed line at a trigger's level and the mark where it fired.
  void ShowTrigger();
  // Breaks the line at each gap in view wide enough to show, and marks every
  // gap in view in red on the time axis; in the view's own coordinates.
  void DrawGaps(QPainter& painter) const;
  // What the gap mark at a point of the view says, empty away from a mark.
  QString GapTipAt(QPointF at) const;
  // The time of a sample, and the sample nearest to a time.
  double SampleTime(std::size_t index) const;
  std::size_t SampleNear(double time) const;

  // The view's handlers, in the chart's own coordinates.
  double TimeAt(double x) const;
  void ZoomTime(double factor, double atTime);
  void ZoomAroundCentre(double factor);
  void Pan(QPointF by);
  void ArrowKey(int direction, bool faster);
  void ZoomToBox(const QRectF& box);
  int CursorNear(double x) const;
  void MoveCursor(int cursor, double x);
  void PutNearerCursor(double x);
  bool PickNextArrowTarget(bool forward);
  bool CursorsShown() const;
  double CursorX(int cursor) const;
  int ArrowCursor() const;

  std::uint32_t frequency_ = 0;
  // Time of the first sample, in seconds: 0, or before the trigger sample at 0.
  double start_ = 0.0;
  // When each sample was taken from the first, the gaps counted.
  SampleTimes times_;
  SignalScale scale_;
  std::size_t clipped_ = 0;
  bool shown_ = false;
  // What is in view, in seconds, and how many seconds one unit of the time
  // axis stands for (1, 1e-3 or 1e-6).
  double viewLow_ = 0.0;
  double viewHigh_ = 1.0;
  double timeUnit_ = 1.0;
  // The cursors' times, each on a sample.
  std::array<double, 2> cursorTimes_{};
  // The cursor the arrows move, or -1 when they pan.
  int arrowCursor_ = -1;

  QToolBar* ToolBar1;
  QAction* WholeSignal;
  QAction* Cursors;
  QChart* Chart1;
  QValueAxis* TimeAxis;
  QValueAxis* VoltAxis;
  QLineSeries* Trace;
  QScatterSeries* ClippedMarks;
  QLineSeries* TriggerLevel;
  QScatterSeries* TriggerPoint;
  SignalView* View1;
  QLabel* Readout1;
  QLabel* Settings1;
};

}  // namespace carvelo
