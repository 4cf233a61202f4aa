#include "windows/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QShortcut>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "signal/decimal.h"
#include "signal/signal_table.h"
#include "signal/stop_signals.h"
#include "windows/controls.h"
#include "windows/error_report.h"
#include "windows/hourglass.xpm"
#include "windows/info.h"
#include "windows/look.h"
#include "windows/plot_window.h"
#include "windows/recorder_window.h"
#include "windows/signal_files.h"
#include "windows/trigger_window.h"
#include "windows/values_window.h"

namespace carvelo {

namespace {

constexpr QColor PanelColour{204, 221, 221};
constexpr QColor FieldColour{223, 234, 234};

constexpr int OutputPanelWidth = 132;
constexpr int InputPanelWidth = 169;

const QStringList FrequencyEntries{"10000", "20000", "25000", "40000", "50000"};
// "25000", whose duration the fields show from the start.
constexpr int FirstFrequencyEntry = 2;
const QStringList RangeEntries{"+/- 10V", "+/- 5V", "+/- 2,5V", "+/- 1,25V"};

template <class Control>
Control* Place(Control* control, const char* name, int left, int top, int width, int height) {
  control->setObjectName(QString::fromLatin1(name));
  control->setGeometry(left, top, width, height);
  return control;
}

QLabel* AddLabel(QWidget* parent, const char* name, int left, int top, int width,
                 const QString& text) {
  return Place(new QLabel(text, parent), name, left, top, width, 13);
}

QLineEdit* AddDurationField(QWidget* parent, const char* name, int left, int top) {
  auto* field = Place(new QLineEdit(QStringLiteral("8 s"), parent), name, left, top, 33, 21);
  field->setReadOnly(true);
  QPalette colours = field->palette();
  colours.setColor(QPalette::Base, FieldColour);
  field->setPalette(colours);
  return field;
}

// Shows how long SampleCount samples take at the frequency of the list's
// selected entry: 200000 div f seconds.
void ShowDuration(const DropDownList& list, QLineEdit& field) {
  const auto frequency =
      static_cast<std::uint32_t>(TextToInteger(list.SelectedText().toStdString()));
  const auto seconds = static_cast<std::uint32_t>(SampleCount) / frequency;
  field.setText(QString::fromStdString(IntegerToText(seconds) + " s"));
}

QPixmap Hourglass() {
  QPixmap picture(hourglass_xpm);
  // The colour of the bottom-left pixel lets the window show through.
  const QColor background = picture.toImage().pixelColor(0, picture.height() - 1);
  picture.setMask(picture.createMaskFromColor(background));
  return picture;
}

// A few periods of a sine, for the plot button, drawn in `colour`, over its
// `shadow` one pixel down and right.
QPixmap Waveform(const QColor& colour, const QColor& shadow = Qt::transparent) {
  QPixmap picture(17, 13);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  QPolygonF wave;
  for (int x = 0; x <= 32; ++x) {
    wave << QPointF(0.5 + x * 0.5, 6.5 - 5.0 * std::sin(x * 0.5 * 2.0 * std::numbers::pi / 8.0));
  }
  if (shadow.alpha() != 0) {
    painter.setPen(QPen(shadow, 1.4));
    painter.drawPolyline(wave.translated(1.0, 1.0));
  }
  painter.setPen(QPen(colour, 1.4));
  painter.drawPolyline(wave);
  return picture;
}

// The plot button's picture: blue, and when the button is disabled, grey over
// a light shadow, as the classic toolkit draws a disabled caption.
QIcon PlotButtonIcon(const QPalette& colours) {
  QIcon icon(Waveform(QColor(0, 0, 160)));
  icon.addPixmap(Waveform(colours.color(QPalette::Disabled, QPalette::ButtonText),
                          colours.color(QPalette::Disabled, QPalette::Light)),
                 QIcon::Disabled);
  return icon;
}

// An edge between two levels, for the trigger button: plain black when the
// acquisition starts at once (grey would read as a disabled button), blue
// with the level dashed across and an arrow on the edge when it waits for a
// rising or falling one. Drawn for screens at
// 1 and 2 device pixels per pixel.
QIcon TriggerPicture(const std::optional<Trigger>& trigger) {
  QIcon icon;
  for (const qreal ratio : {1.0, 2.0}) {
    QPixmap picture(QSize(17, 13) * ratio);
    picture.setDevicePixelRatio(ratio);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool falling = trigger && trigger->slope == Slope::Falling;
    const double before = falling ? 2.5 : 10.5;
    const double after = falling ? 10.5 : 2.5;
    if (trigger) {
      painter.setPen(QPen(QColor(224, 112, 0), 1, Qt::DashLine));
      painter.drawLine(QPointF(0.5, 6.5), QPointF(16.5, 6.5));
    }
    const QColor edge = trigger ? QColor(0, 0, 160) : QColor(Qt::black);
    painter.setPen(QPen(edge, 1.4));
    painter.drawPolyline(QPolygonF{{0.5, before}, {8.5, before}, {8.5, after}, {16.5, after}});
    if (trigger) {
      const double tip = falling ? 9.5 : 3.5;
      const double base = falling ? 6.0 : 7.0;
      painter.setPen(Qt::NoPen);
      painter.setBrush(edge);
      painter.drawPolygon(QPolygonF{{8.5, tip}, {5.5, base}, {11.5, base}});
    }
    painter.end();
    icon.addPixmap(picture);
  }
  return icon;
}

}  // namespace

TForm1::TForm1(SignalEngine& engine, const CardCredit& credit) : engine_(engine) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(ProgramCaption);
  move(222, 136);
  resize(326, 291);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, Teal);
  setPalette(colours);
  setAutoFillBackground(true);

  // Created in tab order, the output side first: its frequency list takes the
  // focus when the window first shows.
  Panel1 = new Panel(PanelColour, this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  AddLabel(Panel1, "Label1", 8, 8, 97, QStringLiteral("CNA Convertisseurs "));
  AddLabel(Panel1, "Label4", 8, 24, 104, QStringLiteral("numérique-analogique"));
  AddLabel(Panel1, "Label2", 32, 40, 50, QStringLiteral("Sortie SA1"));
  ComboBox2 = Place(new DropDownList(FrequencyEntries, Panel1), "ComboBox2", 8, 176, 97, 21);
  AddLabel(Panel1, "Label12", 8, 208, 29, QStringLiteral("Durée"));
  Edit2 = AddDurationField(Panel1, "Edit2", 8, 224);
  BitBtn1 =
      Place(new AcceleratedButton(QStringLiteral("&Emission"), Panel1), "BitBtn1", 24, 256, 75, 25);
  RadioGroup1 = Place(new RadioGroup(QStringLiteral("Calibre"), {"auto", "+/-10V"}, Panel1),
                      "RadioGroup1", 16, 80, 89, 57);

  Panel2 = new Panel(PanelColour, this);
  Panel2->setObjectName(QStringLiteral("Panel2"));
  AddLabel(Panel2, "Label8", 32, 8, 97, QStringLiteral("CAN Convertisseurs "));
  AddLabel(Panel2, "Label9", 32, 24, 107, QStringLiteral("analogique-numérique "));
  AddLabel(Panel2, "Label5", 56, 40, 54, QStringLiteral("Entrée EA0"));
  AddLabel(Panel2, "Label6", 16, 80, 32, QStringLiteral("Calibre"));
  ComboBox3 = Place(new DropDownList(RangeEntries, Panel2), "ComboBox3", 8, 96, 65, 21);
  ComboBox3->ShowText(RangeEntries.front());
  ComboBox3->setFocusPolicy(Qt::ClickFocus);
  BitBtn2 = Place(new AcceleratedButton(QStringLiteral("&Acquisition"), Panel2), "BitBtn2", 24, 256,
                  65, 25);
  AddLabel(Panel2, "Label3", 8, 152, 159, QStringLiteral("Fréquence d'échantillonnage (Hz)"));
  ComboBox1 = Place(new DropDownList(FrequencyEntries, Panel2), "ComboBox1", 8, 176, 97, 21);
  AddLabel(Panel2, "Label11", 8, 208, 29, QStringLiteral("Durée"));
  Edit1 = AddDurationField(Panel2, "Edit1", 8, 224);
  cDigits = Place(new RadioGroup(QStringLiteral("digits"), {"12", "8", "6"}, Panel2), "cDigits", 88,
                  64, 49, 81);

  Button1 = Place(new AcceleratedButton(QStringLiteral("M"), this), "Button1", 169, 136, 25, 25);
  // Reached by the mouse or Ctrl+T: it takes no focus, so it neither joins
  // the tab order nor draws the focus out of the output panel.
  Button2 = Place(new QPushButton(this), "Button2", 169, 168, 25, 25);
  Button2->setIcon(PlotButtonIcon(Button2->palette()));
  Button2->setIconSize(QSize(17, 13));
  Button2->setToolTip(QStringLiteral("Tracé du signal (Ctrl+T)"));
  Button2->setFocusPolicy(Qt::NoFocus);
  Button2->setEnabled(false);
  auto* plotShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_T), this);
  // Reached the same way, and usable at any time.
  Button3 = Place(new QPushButton(this), "Button3", 169, 200, 25, 25);
  Button3->setIconSize(QSize(17, 13));
  Button3->setFocusPolicy(Qt::NoFocus);
  auto* triggerShortcut = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_G), this);

  Image1 = Place(new Picture(Hourglass(), this), "Image1", 171, 104, 14, 25);
  Image1->hide();

  Label7 = Place(new ClickLabel(QStringLiteral("i"), this), "Label7", 175, 264, 6, 24);
  Label7->setFont(ClassicFont(19, true));
  QPalette grey = Label7->palette();
  grey.setColor(QPalette::WindowText, Grey);
  Label7->setPalette(grey);

  BitBtn1->setEnabled(false);
  Button1->setEnabled(false);

  connect(ComboBox1, &DropDownList::Change, this, &TForm1::ComboBox1Change);
  connect(ComboBox2, &DropDownList::Change, this, &TForm1::ComboBox2Change);
  connect(ComboBox3, &DropDownList::Change, this, &TForm1::ComboBox3Change);
  connect(BitBtn2, &QPushButton::clicked, this, &TForm1::BitBtn2Click);
  connect(BitBtn1, &QPushButton::clicked, this, &TForm1::BitBtn1Click);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(plotShortcut, &QShortcut::activated, Button2, &QPushButton::click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(triggerShortcut, &QShortcut::activated, Button3, &QPushButton::click);
  connect(Label7, &ClickLabel::Click, this, &TForm1::Label7Click);
  connect(qApp, &QApplication::focusChanged, this,
          [this](QWidget*, QWidget* now) { FocusChanged(now); });
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_S), this), &QShortcut::activated, this,
          &TForm1::SaveKeyPress);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this), &QShortcut::activated, this,
          &TForm1::OpenKeyPress);
  connect(new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_R), this), &QShortcut::activated, this,
          &TForm1::RecorderKeyPress);

  Form3 = new TForm3(credit, this);
  Form2 = new TForm2(this);
  TriggerWindow = new TTriggerWindow(this);
  ShowTrigger();
}

TForm1::~TForm1() {
  // The controls outlive this part of the window: their last focus moves and
  // changes, as they go, must reach none of its handlers.
  disconnect(qApp, nullptr, this, nullptr);
  for (QObject* control : findChildren<QObject*>()) control->disconnect(this);
}

void TForm1::DisableButtons() {
  for (QWidget* button : ActionButtons()) DisableControl(*button);
}

void TForm1::EnableButtons() {
  for (QWidget* button : ActionButtons()) button->setEnabled(true);
}

void TForm1::ShowHourglass() {
  Image1->show();
  // One pass over the pending messages, so that the window shows its new
  // state before a busy loop. Qt may still hold its repaint back to a later
  // pass, which would come only after the loop: the window paints now.
  QApplication::processEvents();
  repaint();
}

void TForm1::HideHourglass() {
  Image1->hide();
}

std::string TForm1::AcquisitionFrequencyText() {
  return ComboBox1->SelectedText().toStdString();
}

std::string TForm1::EmissionFrequencyText() {
  return ComboBox2->SelectedText().toStdString();
}

int TForm1::RangeIndex() {
  return ComboBox3->SelectedIndex();
}

int TForm1::ResolutionIndex() {
  return cDigits->SelectedIndex();
}

int TForm1::OutputModeIndex() {
  return RadioGroup1->SelectedIndex();
}

void TForm1::SignalReplaced() {
  BitBtn1->setEnabled(true);
  Button1->setEnabled(true);
  Button2->setEnabled(true);
  if (PlotWindow != nullptr) {
    Reporting(this, [this] {
      PlotWindow->SetSignalName(QFileInfo(signalFile_).fileName());
      PlotWindow->ShowSignal();
    });
  }
}

bool TForm1::event(QEvent* event) {
  // Qt activates the window again each time a modal window closes and each
  // time the user comes back from another application.
  if (event->type() == QEvent::WindowActivate && !activated_) {
    activated_ = true;
    Reporting(this, [this] { FormActivate(); });
  }
  return QWidget::event(event);
}

void TForm1::closeEvent(QCloseEvent* event) {
  Reporting(this, [this] { FormClose(); });
  QWidget::closeEvent(event);
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  // The panels keep to their edges over the whole height; the controls
  // between them keep their place from the left.
  Panel2->setGeometry(0, 0, InputPanelWidth, height());
  Panel1->setGeometry(width() - OutputPanelWidth, 0, OutputPanelWidth, height());
}

void TForm1::FormActivate() {
  ComboBox1->Select(FirstFrequencyEntry);
  ComboBox2->Select(FirstFrequencyEntry);
}

void TForm1::FormClose() {
  engine_.ClearOutput();
}

void TForm1::Panel1Exit() {
  engine_.ClearOutput();
}

void TForm1::ComboBox1Change() {
  Reporting(this, [this] { ShowDuration(*ComboBox1, *Edit1); });
}

void TForm1::ComboBox2Change() {
  Reporting(this, [this] { ShowDuration(*ComboBox2, *Edit2); });
}

void TForm1::ComboBox3Change() {
  const int index = ComboBox3->SelectedIndex();
  RangeCode = static_cast<std::uint8_t>(index >= 0 ? index : 0);
}

void TForm1::SignalOpened(const QString& path) {
  signalFile_ = path;
  ShowTiming(SignalInfo.report);
  SignalReplaced();
}

void TForm1::BitBtn2Click() {
  const QString file = signalFile_;
  // The tooltip of "i" that follows no longer names the file.
  signalFile_.clear();
  if (RunOperation([this](ControlPanel& panel) { return engine_.Acquire(panel, trigger_); })) {
    SignalReplaced();
  } else {
    signalFile_ = file;
  }
}

void TForm1::BitBtn1Click() {
  RunOperation([this](ControlPanel& panel) { return engine_.Emit(panel); });
}

void TForm1::Button1Click() {
  Reporting(this, [this] { Form2->ListValues(); });
}

void TForm1::Button2Click() {
  Reporting(this, [this] {
    if (PlotWindow == nullptr) {
      PlotWindow = new TPlotWindow(this);
      PlotWindow->SetSignalName(QFileInfo(signalFile_).fileName());
      // A recording longer than the table saves the part in view; the
      // stored signal is saved whole.
      connect(PlotWindow, &TPlotWindow::SaveAsked, this, [this] {
        if (SignalInfo.source) {
          SaveRangeWithDialog(PlotWindow, PlotWindow->Shown(), PlotWindow->SamplesInView());
        } else {
          SaveSignalWithDialog(PlotWindow);
        }
      });
      connect(PlotWindow, &TPlotWindow::OpenAsked, this, [this] {
        const QString path = OpenSignalWithDialog(PlotWindow);
        if (!path.isEmpty()) SignalOpened(path);
      });
      connect(PlotWindow, &TPlotWindow::RecorderAsked, this, &TForm1::RecorderKeyPress);
    }
    PlotWindow->show();
    PlotWindow->raise();
    PlotWindow->activateWindow();
  });
}

void TForm1::Button3Click() {
  Reporting(this, [this] {
    if (TriggerWindow->Edit(trigger_, RangeCode)) ShowTrigger();
  });
}

void TForm1::Label7Click() {
  Reporting(this, [this] { ShowModal(*Form3); });
}

void TForm1::SaveKeyPress() {
  SaveSignalWithDialog(this);
}

void TForm1::OpenKeyPress() {
  const QString path = OpenSignalWithDialog(this);
  if (!path.isEmpty()) SignalOpened(path);
}

void TForm1::RecorderKeyPress() {
  Reporting(this, [this] {
    if (RecorderWindow == nullptr) {
      RecorderWindow = new TRecorderWindow(
          engine_,
          [this] {
            return RecorderChoice{ComboBox1->SelectedText(), RangeCode, cDigits->SelectedIndex(),
                                  trigger_};
          },
          this);
      connect(RecorderWindow, &TRecorderWindow::OpenInPlotAsked, this, &TForm1::OpenRecording);
    }
    RecorderWindow->Open();
  });
}

void TForm1::OpenRecording(const QString& path) {
  if (!OpenSignalFrom(RecorderWindow, path)) return;
  SignalOpened(path);
  Button2Click();
}

void TForm1::FocusChanged(QWidget* now) {
  // Only moves inside this window count: not a switch to another window or
  // application and back, nor a modal window opening or closing.
  if (now == nullptr || now->window() != this) return;
  const bool leftPanel1 =
      lastFocus_ != nullptr && Panel1->isAncestorOf(lastFocus_) && !Panel1->isAncestorOf(now);
  lastFocus_ = now;
  if (leftPanel1) Reporting(this, [this] { Panel1Exit(); });
}

bool TForm1::RunOperation(const std::function<OperationReport(ControlPanel&)>& operation) {
  const std::array<QWidget*, 3> buttons = ActionButtons();
  std::array<bool, 3> enabledBefore{};
  for (std::size_t i = 0; i < buttons.size(); ++i) enabledBefore[i] = buttons[i]->isEnabled();
  bool done = true;
  int stoppedBy = 0;
  {
    // The window answers nothing while the loop runs: a signal that asks the
    // program to end (a closed terminal, Ctrl+C where it was started, kill)
    // stops the loop within a period instead, which leaves the output at 0 V,
    // and the program then ends as that signal asks.
    const StopSignals stop;
    try {
      ShowTiming(operation(*this));
    } catch (...) {
      if (!StopAsked()) ReportError(this, std::current_exception());
      // The operation stopped half-way: give the user the window back as it
      // was before the click. The stored signal is as it was too.
      HideHourglass();
      for (std::size_t i = 0; i < buttons.size(); ++i) buttons[i]->setEnabled(enabledBefore[i]);
      done = false;
    }
    stoppedBy = StopSignal.load();
  }
  if (stoppedBy != 0) EndAsSignalled(stoppedBy);
  return done;
}

void TForm1::ShowTiming(const std::optional<OperationReport>& report) {
  QPalette colours = Label7->palette();
  colours.setColor(QPalette::WindowText, report && report->lostPeriods > 0 ? Red : Grey);
  Label7->setPalette(colours);
  QStringList lines;
  if (report) lines << QString::fromStdString(DescribeOperationReport(*report));
  if (!signalFile_.isEmpty()) {
    lines << QStringLiteral("Signal ouvert depuis « %1 ».")
                 .arg(QDir::toNativeSeparators(signalFile_));
  }
  Label7->setToolTip(lines.join('\n'));
}

void TForm1::ShowTrigger() {
  Button3->setIcon(TriggerPicture(trigger_));
  const std::string choice = trigger_ ? DescribeTrigger(*trigger_) + ", attente maximale " +
                                            std::to_string(trigger_->waitSeconds) + " s"
                                      : "aucun, l'acquisition part au clic";
  Button3->setToolTip(QString::fromStdString("Déclenchement : " + choice + " (Ctrl+G)"));
}

std::array<QWidget*, 3> TForm1::ActionButtons() const {
  return {BitBtn2, BitBtn1, Button1};
}

}  // namespace carvelo
