#pragma once

#include <QWidget>
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "signal/signal_scale.h"
#include "signal/true_times.h"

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

struct Analysis;
class Analyzer;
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
// "Mesures" shows the figures of what is in view beside it, measured afresh
// at every zoom and pan. "Spectre" draws instead the spectrum of the time in
// view, in dBV against frequency, its peak marked: the same zooms, pans and
// cursors then work along the frequencies.
class TPlotWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TPlotWindow(QWidget* owner);
  ~TPlotWindow() override;

  // Draws the stored signal afresh. The time zoom stays when the new signal
  // was taken at the same frequency, the voltage zoom when in the same range;
  // the cursors keep their times.
  void ShowSignal();
  // The whole signal over the whole range.
  void ShowWholeSignal();
  // Shows the signal from `low` to `high` seconds, kept within the signal and
  // at least ten sample periods wide; cursors left outside come back in.
  // With the spectrum shown, that time is the one whose spectrum is drawn.
  void ShowTimes(double low, double high);
  // Shows both cursors at these times, each on the sample nearest to it.
  void SetCursors(double t1, double t2);
  // What a picture of the plot shows: all but the toolbar, the measurements
  // included when shown. Throws PictureError when `path` cannot be written
  // or names no known format.
  QRect PictureArea() const;
  void ExportPicture(const QString& path);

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
  // Along the horizontal axis, in seconds or, with the spectrum shown, in Hz:
  // the spacing of samples or bins, the narrowest view, the whole extent, and
  // a time or frequency put on its nearest sample or bin.
  double Step() const;
  double Narrowest() const;
  double Extent() const;
  double Snap(double at) const;
  // Where the horizontal axis starts: the first sample's time, or 0 Hz.
  double Origin() const;
  // The vertical axis's whole range: volts, or the spectrum's dBV.
  double FullLow() const;
  double FullHigh() const;
  // The time view, in seconds; the cursors come back into it unless kept.
  void SetTimeView(double low, double high, bool keepCursors);
  void ShowVolts(double low, double high);
  void FitTicksToPlotArea();
  void Redecimate();
  void FollowFont();
  void CursorsToggled(bool shown);
  void BringCursorsIntoView();
  void ShowReadout();
  void MeasuresToggled(bool shown);
  void SpectrumToggled(bool shown);
  // Measures the time in view when either the panel or the spectrum needs it.
  void Measure();
  void DrawSpectrum();
  void FitSpectrumLevels();
  void ShowSpectrumReadout();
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
  TrueTimes times_;
  // The times of the samples measured, when a gap puts them unevenly.
  std::vector<std::int64_t> measuredSlots_;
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
  // One for the window's life: it keeps its transforms and memory from one
  // view to the next.
  std::unique_ptr<Analyzer> analyzer_;
  const Analysis* analysis_ = nullptr;
  // With the spectrum shown, the view and the cursors are in Hz; the time
  // measured, and the cursors' times, wait here.
  bool spectrum_ = false;
  double timeLow_ = 0.0;
  double timeHigh_ = 1.0;
  std::array<double, 2> timeCursors_{};
  double dbvLow_ = -120.0;
  double dbvHigh_ = 20.0;

  QToolBar* ToolBar1;
  QAction* WholeSignal;
  QAction* Cursors;
  QAction* Measures;
  QAction* SpectrumShown;
  QChart* Chart1;
  QValueAxis* TimeAxis;
  QValueAxis* VoltAxis;
  QLineSeries* Trace;
  QScatterSeries* ClippedMarks;
  QScatterSeries* PeakMark;
  QLineSeries* TriggerLevel;
  QScatterSeries* TriggerPoint;
  SignalView* View1;
  QLabel* Measures1;
  QLabel* Readout1;
  QLabel* Settings1;
};

}  // namespace carvelo
