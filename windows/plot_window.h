#pragma once

#include <QWidget>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "signal/long_signal.h"
#include "signal/signal_range.h"
#include "signal/signal_scale.h"
#include "windows/curve_view.h"
#include "windows/figures_worker.h"
#include "windows/long_curve.h"
#include "windows/plot_marks.h"
#include "windows/spectrum_view.h"

class QAction;
class QLabel;
class QToolBar;

namespace carvelo {

struct Analysis;

// The first and the last time a signal can show, in seconds.
struct TimeSpan {
  double first = 0.0;
  double last = 0.0;
};
class MeasuresPanel;
class PlotView;

// "Tracé": the stored signal drawn as volts against time in a PlotView, or
// the whole recording it is an excerpt of, read where it lies (an hour is 180
// million samples), whose curve (CurveView over a LongCurve) draws per pixel
// column the span from the smallest to the largest sample in it, so that
// every sample is seen at once and a redraw stays light at any zoom. Samples at an end code of
// their resolution are marked in red; each sample stands at its true time, the gaps marked on the
// time axis; a signal taken on a trigger has its time counted from the
// trigger sample, the trigger's level dashed across and a mark where it
// fired (PlotMarks). "Mesures" shows the figures of what is in view beside it
// (MeasuresPanel), measured afresh at every zoom and pan. "Spectre" draws
// instead the spectrum of the time in view (SpectrumView): the same zooms,
// pans and cursors then work along the frequencies. The settings the signal
// was taken at are written underneath, the cursors' readout above them.
class TPlotWindow : public QWidget {
  Q_OBJECT
 public:
  explicit TPlotWindow(QWidget* owner);
  ~TPlotWindow() override;

  // Draws the stored signal afresh, or the recording it is an excerpt of
  // (SignalDetails::source), a new one whole. The time zoom stays when the
  // new signal was taken at the same frequency and its trigger sample stands
  // at the same time, the voltage zoom when in the same range, kept within
  // the new signal; a whole signal shown stays whole. The cursors keep their
  // times.
  void ShowSignal();
  // The signal drawn, the stored table's own or a recording's.
  const LongSignal& Shown() const { return *signal_; }
  // Its samples in the time shown, that of the spectrum when it is shown.
  SampleSpan SamplesInView() const;
  // The whole signal over the whole range.
  void ShowWholeSignal();
  // Shows the signal from `low` to `high` seconds, kept within the signal and
  // at least ten sample periods wide; cursors left outside come back in.
  // With the spectrum shown, that time is the one whose spectrum is drawn.
  void ShowTimes(double low, double high);
  // From the first sample's time to a period past the last.
  TimeSpan SignalTimes() const;
  // Shows both cursors at these times, each on the sample nearest to it.
  void SetCursors(double t1, double t2);
  // The figures and the spectrum follow each change of the time in view,
  // measured on a thread of their own; this waits until they show the time
  // in view now.
  void WaitForFigures();
  // What a picture of the plot shows: all but the toolbar, the measurements
  // included when shown, under a title block. Throws PictureError when
  // `path` cannot be written or names no known format. The title block names
  // the signal by `title`, by default by its file's name (SetSignalName), or
  // as "signal acquis".
  QRect PictureArea() const;
  void ExportPicture(const QString& path, const QString& title = {});
  // The name of the file the signal was opened from; empty for an acquired one.
  void SetSignalName(const QString& name);
  QString PictureTitle() const;

  // For a picture: shows what `shown` shows, the same time, zoom, cursors,
  // measurements and spectrum.
  void CopyView(const TPlotWindow& shown);
  // For a picture: the toolbar and the settings line hidden, a title block
  // shown on top (the title, when the signal was acquired, the time drawn,
  // the settings), the curve drawn with `columnsPerPixel` columns per pixel.
  void PrepareAsPicture(const QString& title, qreal columnsPerPixel);
  // What the panel and the spectrum show: the figures of the time in view,
  // or of the time whose spectrum is drawn, as "carvelo mesures" gives them
  // for that stretch; nothing while neither is shown, or when no sample of
  // the signal lies there. Valid until the figures follow the next change.
  const Analysis* Figures() const { return analysis_; }

 signals:
  // "Enregistrer…" (Ctrl+S) and "Ouvrir…" (Ctrl+O) in the toolbar: the main
  // window saves or opens the stored signal, as from its own shortcuts.
  void SaveAsked();
  void OpenAsked();
  // "Enregistrement continu…" (Ctrl+R): the main window opens the recorder.
  void RecorderAsked();

 protected:
  void changeEvent(QEvent* event) override;

 private:
  double Duration() const;
  void ShowReadout();
  void CursorsShownChanged(bool shown);
  void MeasuresToggled(bool shown);
  void SpectrumToggled(bool shown);
  // The marks that go with the curve, after each of its redraws.
  void ShowMarks();
  // The title block's text, when it is shown.
  void ShowTitleBlock();
  // Asks for the figures of the time in view when either the panel or the
  // spectrum needs them; Measured shows them.
  void Measure();
  void Measured(const Analysis* analysis);
  // The time measured with the spectrum shown, `low` to `high` kept within
  // the signal and at least ten sample periods wide.
  void SetSpectrumTime(double low, double high);

  std::uint32_t frequency_ = 0;
  // Time of the first sample, in seconds: 0, or before the trigger sample at 0.
  double start_ = 0.0;
  SignalScale scale_;
  bool shown_ = false;
  // What is drawn; and the recording last shown, to tell a new one.
  std::shared_ptr<const LongSignal> signal_;
  const LongSignal* source_ = nullptr;
  LongCurve long_;
  FiguresWorker figures_;
  // The figures shown last, kept by the worker until the next ones come.
  const Analysis* analysis_ = nullptr;
  // What the spectrum does when its analysis comes: draw it, fit its levels
  // as well, show it whole too, the cursors placed afresh as well.
  enum class SpectrumFollow { Draw, Levels, Whole, Afresh };
  SpectrumFollow spectrumFollow_ = SpectrumFollow::Draw;
  // With the spectrum shown, the view and the cursors are in Hz; the time
  // measured, and the cursors' times, wait here.
  bool spectrum_ = false;
  double timeLow_ = 0.0;
  double timeHigh_ = 1.0;
  std::array<double, 2> timeCursors_{};

  QToolBar* ToolBar1;
  QAction* WholeSignal;
  QAction* Cursors;
  QAction* Measures;
  QAction* SpectrumShown;
  PlotView* View1;
  CurveView curve_{long_};
  std::unique_ptr<SpectrumView> spectrumView_;
  std::unique_ptr<TriggerMarks> triggerMarks_;
  std::unique_ptr<ClippedMarks> clippedMarks_;
  GapMarks gapMarks_{long_};
  MeasuresPanel* Measures1;
  QLabel* Readout1;
  QLabel* Settings1;
  QLabel* TitleBlock;
  QString signalName_;
  QString pictureTitle_;
};

}  // namespace carvelo
