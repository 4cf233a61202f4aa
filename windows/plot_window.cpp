#include "windows/plot_window.h"

#include <QAction>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>
#include <algorithm>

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

TPlotWindow::TPlotWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("PlotWindow"));
  setWindowTitle(QStringLiteral("Tracé"));
  // It follows the main window; it does not keep the program running.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(800, 450);
  stored_.Use({}, scale_, times_, start_, frequency_);
  measurer_.Use(SignalTable, SignalDetails{});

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

  // The series in the order they are drawn: the trace first, the clipped
  // samples' marks over everything. The view joins the window with the
  // layout, after the labels.
  View1 = new PlotView;
  triggerMarks_ = std::make_unique<TriggerMarks>(*View1);
  spectrumView_ = std::make_unique<SpectrumView>(*View1);
  clippedMarks_ = std::make_unique<ClippedMarks>(*View1);
  View1->SetContent(curve_);
  View1->SetOverlay(&gapMarks_);

  Measures1 = new MeasuresPanel(this);

  // Both lines wrap, so that the window narrows down to its toolbar.
  Readout1 = new QLabel(this);
  Readout1->setObjectName(QStringLiteral("Readout1"));
  Readout1->hide();
  Settings1 = new QLabel(this);
  Settings1->setObjectName(QStringLiteral("Settings1"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(2);
  layout->addWidget(ToolBar1);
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
  View1->FollowFont(font());

  connect(save, &QAction::triggered, this, &TPlotWindow::SaveAsked);
  connect(open, &QAction::triggered, this, &TPlotWindow::OpenAsked);
  connect(picture, &QAction::triggered, this,
          [this] { ExportPictureWithDialog(*this, PictureArea()); });
  connect(WholeSignal, &QAction::triggered, this, &TPlotWindow::ShowWholeSignal);
  connect(Cursors, &QAction::toggled, View1, &PlotView::ShowCursors);
  connect(Measures, &QAction::toggled, this, &TPlotWindow::MeasuresToggled);
  connect(SpectrumShown, &QAction::toggled, this, &TPlotWindow::SpectrumToggled);
  connect(View1, &PlotView::Redrawn, this, &TPlotWindow::ShowMarks);
  connect(View1, &PlotView::RangeChanged, this, [this] {
    if (!spectrum_) Measure();
  });
  connect(View1, &PlotView::CursorsMoved, this, &TPlotWindow::ShowReadout);
  connect(View1, &PlotView::CursorsShownChanged, this, &TPlotWindow::CursorsShownChanged);

  ShowSignal();
}

TPlotWindow::~TPlotWindow() = default;

void TPlotWindow::ShowSignal() {
  times_ = TrueTimes(SignalInfo.frequency, SignalInfo.report
                                               ? std::span<const PacingGap>(SignalInfo.report->gaps)
                                               : std::span<const PacingGap>());
  const SignalScale scale = StoredSignalScale();
  const double start =
      SignalInfo.trigger && SignalInfo.frequency != 0 ? -times_.At(SignalInfo.trigger->index) : 0.0;
  const bool sameTime = shown_ && SignalInfo.frequency == frequency_ && start == start_;
  const bool sameVolts = shown_ && scale.rangeVolts == scale_.rangeVolts;
  shown_ = true;
  frequency_ = SignalInfo.frequency;
  start_ = start;
  scale_ = scale;
  stored_.Use(Samples(), scale_, times_, start_, frequency_);
  measurer_.Use(SignalTable, SignalInfo);
  triggerMarks_->Use(SignalInfo.trigger);
  gapMarks_.Use(times_, start_, frequency_);
  Settings1->setText(
      SettingsText(SignalInfo, scale_, Samples().size(), ClippedCount(Samples(), scale_)));
  if (spectrum_) {
    if (!sameTime) {
      timeLow_ = start_;
      timeHigh_ = start_ + Duration();
    }
    Measure();
    spectrumView_->FitLevels(*View1);
    if (sameTime) {
      View1->Redraw();
      ShowReadout();
    } else {
      View1->ShowRange(0.0, spectrumView_->Extent(), false);
    }
    return;
  }
  if (!sameVolts) View1->ShowLevels(-scale_.rangeVolts, scale_.rangeVolts);
  if (sameTime) {
    View1->Redraw();
    Measure();
    ShowReadout();
  } else {
    ShowTimes(start_, start_ + Duration());
  }
}

void TPlotWindow::ShowWholeSignal() {
  View1->ShowWhole();
}

void TPlotWindow::ShowTimes(double low, double high) {
  if (!spectrum_) {
    View1->ShowRange(low, high, false);
    return;
  }
  const double span = std::clamp(high - low, NarrowestTime / stored_.Rate(), Duration());
  timeLow_ = std::clamp(low, start_, start_ + Duration() - span);
  timeHigh_ = timeLow_ + span;
  Measure();
  View1->Redraw();
  ShowReadout();
}

void TPlotWindow::SetCursors(double t1, double t2) {
  View1->SetCursors(t1, t2);
}

QRect TPlotWindow::PictureArea() const {
  return rect().adjusted(0, ToolBar1->geometry().bottom() + 1, 0, 0);
}

void TPlotWindow::ExportPicture(const QString& path) {
  WritePicture(*this, PictureArea(), path);
}

void TPlotWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) View1->FollowFont(font());
}

std::span<const std::uint16_t> TPlotWindow::Samples() const {
  return std::span<const std::uint16_t>(SignalTable).subspan(FirstSampleIndex);
}

double TPlotWindow::Duration() const {
  return stored_.Duration();
}

void TPlotWindow::ShowReadout() {
  View1->viewport()->update();
  if (!View1->CursorsShown()) return;
  const std::array<double, 2> cursors = View1->CursorValues();
  Readout1->setText(View1->Content().Readout(cursors[0], cursors[1]));
}

void TPlotWindow::CursorsShownChanged(bool shown) {
  const QSignalBlocker quiet(Cursors);
  Cursors->setChecked(shown);
  Readout1->setVisible(shown);
}

void TPlotWindow::MeasuresToggled(bool shown) {
  Measures1->setVisible(shown);
  Measure();
}

void TPlotWindow::SpectrumToggled(bool shown) {
  if (shown) {
    timeLow_ = View1->Low();
    timeHigh_ = View1->High();
    timeCursors_ = View1->CursorValues();
    spectrum_ = true;
    clippedMarks_->Clear();
    triggerMarks_->Clear();
    View1->SetContent(*spectrumView_);
    Measure();
    spectrumView_->FitLevels(*View1);
    // The cursors start afresh at a third and two thirds of the spectrum.
    View1->RestoreCursors({-1.0, -1.0});
    View1->ShowRange(0.0, spectrumView_->Extent(), false);
  } else {
    spectrum_ = false;
    spectrumView_->Clear();
    View1->SetContent(curve_);
    View1->ShowLevels(-scale_.rangeVolts, scale_.rangeVolts);
    View1->RestoreCursors(timeCursors_);
    View1->ShowRange(timeLow_, timeHigh_, true);
    ShowReadout();
  }
}

void TPlotWindow::ShowMarks() {
  if (spectrum_) return;
  clippedMarks_->Show(curve_.Clipped());
  triggerMarks_->Show(*View1);
}

void TPlotWindow::Measure() {
  if (!Measures->isChecked() && !spectrum_) return;
  analysis_ =
      measurer_.Measure(spectrum_ ? timeLow_ : View1->Low(), spectrum_ ? timeHigh_ : View1->High());
  spectrumView_->Use(analysis_);
  if (Measures->isChecked()) Measures1->Show(analysis_ != nullptr ? &analysis_->figures : nullptr);
}

}  // namespace carvelo
