/*
 * Builds the plot window's toolbar, view, measures panel and text lines, then drives one PlotView
 * that shows either the time curve (curve_ with the gap marks as overlay) or the spectrum
 * (spectrumView_). ShowSignal takes the recording that SignalInfo.source points to, or a signal
 * built from the stored table, and hands it to the curve (long_) and the figures worker. It also
 * decides whether the previous zoom survives. Each change of the time measured goes through
 * Measure, which asks figures_; Measured receives the analysis, feeds the panel and the spectrum,
 * and carries out whatever spectrumFollow_ asked for. While the spectrum is shown the view's axis
 * is in Hz, so the time measured waits in timeLow_/timeHigh_ and the time cursors in timeCursors_.
 */
#include "windows/plot_window.h"

#include <QAction>
#include <QDateTime>
#include <QFontInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <memory>
#include <utility>

#include "analysis/measurements.h"
#include "signal/signal_table.h"
#include "windows/measures_panel.h"
#include "windows/plot_picture.h"
#include "windows/plot_texts.h"
#include "windows/plot_view.h"

namespace carvelo {

namespace {

// The narrowest time whose spectrum is drawn, in sample periods, as the
// narrowest time view.
constexpr double NarrowestTime = 10.0;

}  // namespace

// Parented to `owner`, so it is deleted with it, but drawn as a top-level window of its own.
TPlotWindow::TPlotWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("PlotWindow"));
  setWindowTitle(QStringLiteral("Tracé"));
  // It follows the main window; it does not keep the program running.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(800, 450);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* save = ToolBar1->addAction(QStringLiteral("Enregistrer…"));
  save->setObjectName(QStringLiteral("Save"));
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  save->setToolTip(QStringLiteral("Enregistrer le signal en CSV ou en WAV (Ctrl+S)"));
  QAction* open = ToolBar1->addAction(QStringLiteral("Ouvrir…"));
  open->setObjectName(QStringLiteral("Open"));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  open->setToolTip(QStringLiteral("Ouvrir un signal enregistré ou un fichier son (Ctrl+O)"));
  QAction* picture = ToolBar1->addAction(QStringLiteral("Exporter l'image…"));
  picture->setObjectName(QStringLiteral("ExportPicture"));
  picture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  picture->setToolTip(QStringLiteral("Enregistrer le tracé en PNG, SVG ou PDF (Ctrl+E)"));
  ToolBar1->addSeparator();
  WholeSignal = ToolBar1->addAction(QStringLiteral("Tout le signal"));
  WholeSignal->setShortcut(Qt::Key_Home);
  WholeSignal->setToolTip(QStringLiteral("Tout le signal (Origine)"));
  Cursors = ToolBar1->addAction(QStringLiteral("Curseurs"));
  Cursors->setCheckable(true);
  Cursors->setShortcut(Qt::Key_C);
  Cursors->setToolTip(
      QStringLiteral("Deux curseurs pour lire temps et tensions (C ; Tab choisit celui que "
                     "déplacent les flèches)"));
  Measures = ToolBar1->addAction(QStringLiteral("&Mesures"));
  Measures->setObjectName(QStringLiteral("Measures"));
  Measures->setCheckable(true);
  Measures->setShortcut(QKeySequence(Qt::ALT | Qt::Key_M));
  Measures->setToolTip(QStringLiteral("Les mesures de ce qui est affiché (Alt+M)"));
  SpectrumShown = ToolBar1->addAction(QStringLiteral("&Spectre"));
  SpectrumShown->setObjectName(QStringLiteral("SpectrumShown"));
  SpectrumShown->setCheckable(true);
  SpectrumShown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
  SpectrumShown->setToolTip(
      QStringLiteral("Le spectre de ce qui est affiché, en dBV, son pic marqué (Alt+S)"));
  ToolBar1->addSeparator();
  QAction* recorder = ToolBar1->addAction(QStringLiteral("Enregistrement continu…"));
  recorder->setObjectName(QStringLiteral("Recorder"));
  recorder->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
  recorder->setToolTip(
      QStringLiteral("L'enregistreur : enregistrer sans fin sur le disque en regardant le signal "
                     "passer (Ctrl+R)"));
  connect(recorder, &QAction::triggered, this, &TPlotWindow::RecorderAsked);

  // The series in the order they are drawn, over the trace; the clipped
  // samples' marks over everything. The view joins the window with the
  // layout, after the labels.
  View1 = new PlotView;
  // Each mark object keeps a reference to View1, so the view must be built before them.
  triggerMarks_ = std::make_unique<TriggerMarks>(*View1);
  spectrumView_ = std::make_unique<SpectrumView>(*View1);
  clippedMarks_ = std::make_unique<ClippedMarks>(*View1);
  // The view starts on the time curve; SpectrumToggled swaps both the content and the overlay, and
  // swaps them back.
  View1->SetContent(curve_);
  View1->SetOverlay(&gapMarks_);

  Measures1 = new MeasuresPanel(this);

  // Both lines wrap, so that the window narrows down to its toolbar.
  Readout1 = new QLabel(this);
  Readout1->setObjectName(QStringLiteral("Readout1"));
  Readout1->hide();
  Settings1 = new QLabel(this);
  Settings1->setObjectName(QStringLiteral("Settings1"));
  TitleBlock = new QLabel(this);
  TitleBlock->setObjectName(QStringLiteral("TitleBlock"));
  TitleBlock->setTextFormat(Qt::RichText);
  TitleBlock->setWordWrap(true);
  TitleBlock->setContentsMargins(6, 4, 6, 4);
  TitleBlock->hide();

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(2);
  layout->addWidget(ToolBar1);
  layout->addWidget(TitleBlock);
  auto* plotAndMeasures = new QHBoxLayout;
  plotAndMeasures->setSpacing(0);
  plotAndMeasures->addWidget(View1, 1);
  plotAndMeasures->addWidget(Measures1);
  layout->addLayout(plotAndMeasures, 1);
  for (QLabel* line : {Readout1, Settings1}) {
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setWordWrap(true);
    line->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(line);
  }
  View1->setFocus();
  // The view's fonts follow the window's; changeEvent repeats this on each font change.
  View1->FollowFont(font());

  connect(save, &QAction::triggered, this, &TPlotWindow::SaveAsked);
  connect(open, &QAction::triggered, this, &TPlotWindow::OpenAsked);
  connect(picture, &QAction::triggered, this, [this] { ExportPictureWithDialog(*this); });
  connect(WholeSignal, &QAction::triggered, this, &TPlotWindow::ShowWholeSignal);
  connect(Cursors, &QAction::toggled, View1, &PlotView::ShowCursors);
  connect(Measures, &QAction::toggled, this, &TPlotWindow::MeasuresToggled);
  connect(SpectrumShown, &QAction::toggled, this, &TPlotWindow::SpectrumToggled);
  connect(View1, &PlotView::Redrawn, this, &TPlotWindow::ShowMarks);
  // With the spectrum shown, the view's range is in Hz, so a pan or zoom there re-measures
  // nothing: the time measured stays timeLow_ to timeHigh_.
  connect(View1, &PlotView::RangeChanged, this, [this] {
    if (!spectrum_) Measure();
  });
  connect(View1, &PlotView::CursorsMoved, this, &TPlotWindow::ShowReadout);
  connect(View1, &PlotView::CursorsShownChanged, this, &TPlotWindow::CursorsShownChanged);
  // The worker's results come back here, after the request made by Measure.
  connect(&figures_, &FiguresWorker::Measured, this, &TPlotWindow::Measured);

  // shown_ is still false, so neither the time nor the voltage zoom of a previous signal is kept,
  // and the new one is shown whole.
  ShowSignal();
}

TPlotWindow::~TPlotWindow() = default;

// The old range and its wholeness are read before anything is replaced, because start_, Duration()
// and the view still describe the previous signal until long_.Use runs.
void TPlotWindow::ShowSignal() {
  // What was shown: the time in view, or measured with the spectrum shown.
  const double shownStart = start_;
  const double shownDuration = Duration();
  const double shownLow = spectrum_ ? timeLow_ : View1->Low();
  const double shownHigh = spectrum_ ? timeHigh_ : View1->High();
  // The leeway absorbs rounding. For example, a 2 s signal gives 2e-9 s, so a view from 0 to
  // 1.999999999 s still counts as whole.
  const double leeway = 1e-9 * shownDuration;
  const bool wasWhole =
      shownLow <= shownStart + leeway && shownHigh >= shownStart + shownDuration - leeway;

  // The recording the stored table is an excerpt of, or the table itself;
  // the samples measured are those that are the source's own.
  std::shared_ptr<const LongSignal> signal = SignalInfo.source;
  // Only a recording object other than the last one counts as new. A table-built signal never
  // does, and it sets source_ to null, so the next recording counts as new.
  const bool newRecording = signal && signal.get() != source_;
  source_ = signal.get();
  MeasuredSignal measured;
  if (signal) {
    measured = SignalToMeasure(signal);
  } else {
    signal = TableSignal(SignalTable, SignalInfo);
    measured = SignalToMeasure(signal);
    // A table-built signal counts its own samples from SignalInfo, kept between 1 and SampleCount.
    measured.ownSamples = std::clamp<std::size_t>(SignalInfo.ownSamples, 1, SampleCount);
  }
  const LongSignalDetails& details = signal->Details();
  const LongTimes& times = signal->Times();
  const SignalScale scale = signal->Scale();
  // The trigger sample is put at time 0. For example, a trigger sample at 0.25 s gives start_ =
  // -0.25. Without a trigger, or at frequency 0, the first sample stays at 0.
  const double start =
      measured.triggerIndex && details.frequency != 0 ? -times.At(*measured.triggerIndex) : 0.0;
  // The time zoom can only carry over between signals of the same rate and the same start; the
  // voltage zoom only needs the same range.
  const bool sameTime =
      shown_ && !newRecording && details.frequency == frequency_ && start == start_;
  const bool sameVolts = shown_ && scale.rangeVolts == scale_.rangeVolts;
  shown_ = true;
  frequency_ = details.frequency;
  start_ = start;
  scale_ = scale;
  signal_ = signal;
  // long_ must take the new signal before Duration() is read below, since Duration() reads it.
  long_.Use(signal, start_);
  figures_.Use(std::move(measured));
  triggerMarks_->Use(details.trigger);
  // The Save action is found by its object name because no member keeps it; its tooltip says that
  // only the shown part is saved when a recording is drawn.
  findChild<QAction*>(QStringLiteral("Save"))
      ->setToolTip(SignalInfo.source
                       ? QStringLiteral("Enregistrer la partie affichée en CSV ou en WAV (Ctrl+S)")
                       : QStringLiteral("Enregistrer le signal en CSV ou en WAV (Ctrl+S)"));
  Settings1->setText(SettingsText(details, scale_, signal->Count(), signal->ClippedCount(),
                                  times.GapCount(), times.LostPeriods()));
  // A zoom stays on a signal of the same time base; the whole of a signal
  // shown stays the whole of the new one, whatever its span.
  const bool keepZoom = sameTime && !(wasWhole && std::abs(Duration() - shownDuration) > leeway);
  if (spectrum_) {
    if (keepZoom) {
      SetSpectrumTime(shownLow, shownHigh);
    } else {
      SetSpectrumTime(start_, start_ + Duration());
    }
    // std::max relies on the enum order Draw < Levels < Whole < Afresh. It raises the pending
    // follow, and a pending Afresh from a fresh toggle is never lowered.
    spectrumFollow_ =
        std::max(spectrumFollow_, keepZoom ? SpectrumFollow::Levels : SpectrumFollow::Whole);
    // The Hz range and levels are left for Measured to set once the new analysis arrives.
    Measure();
    return;
  }
  // Levels are reset only when the voltage range changed, so a voltage zoom survives.
  if (!sameVolts) View1->ShowLevels(-scale_.rangeVolts, scale_.rangeVolts);
  if (keepZoom) {
    View1->ShowRange(shownLow, shownHigh, true);
  } else {
    ShowTimes(start_, start_ + Duration());
  }
}

void TPlotWindow::ShowWholeSignal() {
  View1->ShowWhole();
}

void TPlotWindow::ShowTimes(double low, double high) {
  // Without the spectrum this is a plain view change; with it, only the time measured moves and
  // the Hz view stays.
  if (!spectrum_) {
    View1->ShowRange(low, high, false);
    return;
  }
  SetSpectrumTime(low, high);
  Measure();
}

// Worked example: rate 1000 Hz, start_ 0 and duration 5 s. A request from 4.5 to 6 s gives a span
// of 1.5 s, with low clamped to 3.5 s, so the time is 3.5 to 5 s. A request from 2 to 2.001 s
// widens to the 0.01 s minimum, giving 2 to 2.01 s.
void TPlotWindow::SetSpectrumTime(double low, double high) {
  const double span = std::clamp(high - low, NarrowestTime / long_.Rate(), Duration());
  timeLow_ = std::clamp(low, start_, start_ + Duration() - span);
  timeHigh_ = timeLow_ + span;
}

SampleSpan TPlotWindow::SamplesInView() const {
  const double low = spectrum_ ? timeLow_ : View1->Low();
  const double high = spectrum_ ? timeHigh_ : View1->High();
  // SamplesBetween counts time from the first sample, hence the shift by start_.
  return SamplesBetween(*signal_, low - start_, high - start_);
}

TimeSpan TPlotWindow::SignalTimes() const {
  return {start_, start_ + Duration()};
}

void TPlotWindow::SetCursors(double t1, double t2) {
  View1->SetCursors(t1, t2);
}

void TPlotWindow::WaitForFigures() {
  figures_.Wait();
}

QRect TPlotWindow::PictureArea() const {
  // QRect::bottom() is inclusive, so +1 starts the area just under the toolbar.
  return rect().adjusted(0, ToolBar1->geometry().bottom() + 1, 0, 0);
}

void TPlotWindow::ExportPicture(const QString& path, const QString& title) {
  // Waits first so that the measurements and the spectrum in the picture belong to the current
  // view.
  WaitForFigures();
  WritePlotPicture(*this, path, title.isEmpty() ? PictureTitle() : title);
}

void TPlotWindow::SetSignalName(const QString& name) {
  signalName_ = name;
}

QString TPlotWindow::PictureTitle() const {
  // The fallback covers an acquired signal, which has no file name.
  return signalName_.isEmpty() ? QStringLiteral("signal acquis") : signalName_;
}

// The order matters. The time range is set while this window still shows the curve, so
// SpectrumToggled saves it as the time measured. Then the wait lets the spectrum's first analysis
// fit its own levels and range. Only after that are the source's levels and Hz range copied over
// them.
void TPlotWindow::CopyView(const TPlotWindow& shown) {
  const bool spectrum = shown.spectrum_;
  ShowTimes(spectrum ? shown.timeLow_ : shown.View1->Low(),
            spectrum ? shown.timeHigh_ : shown.View1->High());
  Measures->setChecked(shown.Measures->isChecked());
  if (spectrum) {
    SpectrumShown->setChecked(true);
    WaitForFigures();
  }
  View1->ShowLevels(shown.View1->LevelAxis()->min(), shown.View1->LevelAxis()->max());
  // In the spectrum these bounds are frequencies, copied after the analysis has set its whole
  // range.
  if (spectrum) View1->ShowRange(shown.View1->Low(), shown.View1->High(), true);
  if (shown.View1->CursorsShown()) {
    const std::array<double, 2> cursors = shown.View1->CursorValues();
    View1->SetCursors(cursors[0], cursors[1]);
  }
  ShowTitleBlock();
}

void TPlotWindow::PrepareAsPicture(const QString& title, qreal columnsPerPixel) {
  // The title is stored first because ShowTitleBlock does nothing while it is empty.
  pictureTitle_ = title;
  ToolBar1->hide();
  Settings1->hide();
  TitleBlock->show();
  View1->SetColumnsPerPixel(columnsPerPixel);
  ShowTitleBlock();
}

void TPlotWindow::ShowTitleBlock() {
  // Only a window prepared as a picture has a title block to fill.
  if (pictureTitle_.isEmpty()) return;
  QStringList when;
  const QDateTime acquired =
      QDateTime::fromString(QString::fromStdString(signal_->Details().acquiredAt), Qt::ISODate);
  // An empty or unreadable acquisition time leaves the date out; the line then starts with the
  // time drawn.
  if (acquired.isValid()) {
    const QDateTime local = acquired.toLocalTime();
    when << QStringLiteral("acquis le %1 à %2 (%3)")
                .arg(local.toString(QStringLiteral("dd/MM/yyyy")),
                     local.toString(QStringLiteral("HH:mm:ss")), local.timeZoneAbbreviation());
  }
  const double low = spectrum_ ? timeLow_ : View1->Low();
  const double high = spectrum_ ? timeHigh_ : View1->High();
  when << QStringLiteral("%1 de %2 à %3")
              .arg(spectrum_ ? QStringLiteral("spectre") : QStringLiteral("tracé"),
                   TimeText(low, 1.0 / long_.Rate()), TimeText(high, 1.0 / long_.Rate()));
  QString line = when.join(QStringLiteral(", "));
  // The line is never empty, since the time drawn is always appended, so its first character
  // exists.
  line[0] = line[0].toUpper();
  // The title is 1.5 times the font's pixel size in integer arithmetic; for example, 13 px gives
  // 19. The settings lines are escaped, then their line breaks are turned into <br>.
  TitleBlock->setText(QStringLiteral("<b><span style=\"font-size:%1px\">%2</span></b><br>%3<br>%4")
                          .arg(QFontInfo(font()).pixelSize() * 3 / 2)
                          .arg(pictureTitle_.toHtmlEscaped(), line.toHtmlEscaped(),
                               Settings1->text().toHtmlEscaped().replace('\n', "<br>")));
}

void TPlotWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) View1->FollowFont(font());
}

double TPlotWindow::Duration() const {
  return long_.Duration();
}

void TPlotWindow::ShowReadout() {
  // The viewport is repainted even with the cursors hidden; the readout label then keeps its old
  // text but is hidden.
  View1->viewport()->update();
  if (!View1->CursorsShown()) return;
  const std::array<double, 2> cursors = View1->CursorValues();
  Readout1->setText(View1->Content().Readout(cursors[0], cursors[1]));
}

void TPlotWindow::CursorsShownChanged(bool shown) {
  // The blocker keeps setChecked from emitting toggled back into PlotView::ShowCursors.
  const QSignalBlocker quiet(Cursors);
  Cursors->setChecked(shown);
  Readout1->setVisible(shown);
}

void TPlotWindow::MeasuresToggled(bool shown) {
  Measures1->setVisible(shown);
  // Turning the panel on asks for the figures of the current view at once.
  Measure();
}

void TPlotWindow::SpectrumToggled(bool shown) {
  if (shown) {
    // The time range and cursors are saved before the content switches, because afterwards View1
    // works in Hz.
    timeLow_ = View1->Low();
    timeHigh_ = View1->High();
    timeCursors_ = View1->CursorValues();
    spectrum_ = true;
    // The marks are cleared because ShowMarks skips them while the spectrum is shown.
    clippedMarks_->Clear();
    triggerMarks_->Clear();
    // Up to half the sampling frequency, drawn once its analysis comes.
    spectrumView_->Use(nullptr, long_.Rate());
    View1->SetContent(*spectrumView_);
    View1->SetOverlay(nullptr);
    View1->ShowLevels(spectrumView_->FullLow(), spectrumView_->FullHigh());
    View1->RestoreCursors({-1.0, -1.0});
    View1->ShowRange(0.0, spectrumView_->Extent(), false);
    // The first analysis for this spectrum then fits its levels, shows it whole and places the
    // cursors afresh.
    spectrumFollow_ = SpectrumFollow::Afresh;
    Measure();
  } else {
    spectrum_ = false;
    // Draw keeps a late analysis from refitting anything; Measured returns early anyway once
    // spectrum_ is false.
    spectrumFollow_ = SpectrumFollow::Draw;
    spectrumView_->Clear();
    View1->SetContent(curve_);
    View1->SetOverlay(&gapMarks_);
    View1->ShowLevels(-scale_.rangeVolts, scale_.rangeVolts);
    View1->RestoreCursors(timeCursors_);
    View1->ShowRange(timeLow_, timeHigh_, true);
    ShowReadout();
  }
}

void TPlotWindow::ShowMarks() {
  // In the spectrum the view's axis is in Hz, where time marks have no place.
  if (spectrum_) return;
  clippedMarks_->Show(curve_.Clipped());
  triggerMarks_->Show(*View1);
}

void TPlotWindow::Measure() {
  if (!Measures->isChecked() && !spectrum_) return;
  // In the spectrum the stored time is used, since View1's bounds are frequencies.
  figures_.Ask(spectrum_ ? timeLow_ : View1->Low(), spectrum_ ? timeHigh_ : View1->High());
}

void TPlotWindow::Measured(const Analysis* analysis) {
  analysis_ = analysis;
  spectrumView_->Use(analysis, long_.Rate());
  // The panel is only updated while it is shown; a null analysis is passed on as no figures.
  if (Measures->isChecked()) Measures1->Show(analysis != nullptr ? &analysis->figures : nullptr);
  if (!spectrum_) return;
  // std::exchange takes the pending follow and resets it to Draw, so only the first analysis after
  // a change applies it.
  const SpectrumFollow follow = std::exchange(spectrumFollow_, SpectrumFollow::Draw);
  if (follow >= SpectrumFollow::Levels) spectrumView_->FitLevels(*View1);
  if (follow == SpectrumFollow::Afresh) View1->RestoreCursors({-1.0, -1.0});
  if (follow >= SpectrumFollow::Whole) {
    View1->ShowRange(0.0, spectrumView_->Extent(), false);
  } else {
    // Without a range change the view still has to redraw the new spectrum and refresh the readout
    // against it.
    View1->Redraw();
    ShowReadout();
  }
}

}  // namespace carvelo
