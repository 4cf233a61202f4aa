/*
 * Runs one recording at a time and shows it while it runs. The constructor builds the controls and
 * a frame timer that stays stopped until a recording starts. Start checks the main window's
 * choice, the file and the duration, opens the file's sink and asks the engine to start, keeping a
 * pointer to the recording it returns. While the recording runs, Tick polls that recording on each
 * frame: it refreshes the live curve and the readouts, turns a stop signal into a stop request,
 * and calls RecordingEnded once the recording reports its end, which collects the summary and
 * frees the sink. sink_ being non-null is what Running() tests, and stopAsked_ keeps a stop from
 * being asked twice.
 */
#include "windows/recorder_window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QShortcut>
#include <QShortcutEvent>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>
#include <QtCharts/QLineSeries>
#include <algorithm>
#include <stdexcept>

#include "files/recording_file.h"
#include "files/recording_texts.h"
#include "signal/decimal.h"
#include "signal/signal_table.h"
#include "windows/controls.h"
#include "windows/error_report.h"
#include "windows/look.h"
#include "windows/plot_view.h"
#include "windows/recorder_readouts.h"
#include "windows/signal_files.h"

namespace carvelo {

namespace {

// 20 frames a second: the roll view moves smoothly, and drawing it stays
// within a small share of a core (see the recorder's benchmark).
constexpr int FrameMilliseconds = 50;
// Bounds and default of the Seconds1 spin box, the span of the roll view in seconds.
constexpr int DefaultSeconds = 10;
constexpr int FewestSeconds = 1;
constexpr int MostSeconds = 60;

// Indexed by rangeCode & 3 and by ResolutionOf, so any code stays inside the four and three
// entries.
const char* const RangeTexts[] = {"±10 V", "±5 V", "±2,5 V", "±1,25 V"};
const char* const DigitsTexts[] = {"12 bits", "8 bits", "6 bits"};

// A check box whose accelerator ticks it during the key press, as Qt would
// only a moment later, from a timer: typed at once, Alt+T then Alt+M starts
// a recording with the box as it shows.
class AcceleratedCheckBox : public QCheckBox {
 public:
  using QCheckBox::QCheckBox;

 protected:
  // Only an unambiguous accelerator is taken over here; an ambiguous one is left to QCheckBox, as
  // are all other events.
  bool event(QEvent* event) override {
    if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
      setFocus(Qt::ShortcutFocusReason);
      click();
      return true;
    }
    return QCheckBox::event(event);
  }
};

// "le niveau doit…" as a sentence: "Le niveau doit….".
QString Sentence(const std::string& text) {
  // An empty text comes out as "." alone. A text already ending in '.' or in the ellipsis
  // character gets no second stop.
  QString sentence = QString::fromStdString(text);
  if (!sentence.isEmpty()) sentence[0] = sentence[0].toUpper();
  if (!sentence.endsWith('.') && !sentence.endsWith(QChar(0x2026))) sentence += '.';
  return sentence;
}

std::runtime_error Refusal(const QString& text) {
  return std::runtime_error(text.toStdString());
}

// Keeps an out-of-range index usable for arrays of three entries, for example 5 becomes 2 and -1
// becomes 0.
int ResolutionOf(const RecorderChoice& choice) {
  return std::clamp(choice.resolutionIndex, 0, 2);
}

// Worked case: rangeCode 2 and resolutionIndex 1 give ScaleOf(1 << 2 = 4, 16). A rangeCode above 3
// wraps through & 3, so 6 acts as 2.
SignalScale ChoiceScale(const RecorderChoice& choice) {
  static constexpr std::uint16_t ResolutionFactors[] = {1, 16, 64};
  return ScaleOf(static_cast<std::uint16_t>(1u << (choice.rangeCode & 3)),
                 ResolutionFactors[ResolutionOf(choice)]);
}

// The trigger as worded in the Settings1 label, with its slope, level and longest wait.
QString TriggerText(const std::optional<Trigger>& trigger) {
  if (!trigger) return QStringLiteral("aucun, l'enregistrement part au clic");
  return QString::fromStdString(
      std::string(trigger->slope == Slope::Rising ? "front montant" : "front descendant") + " à " +
      VoltsText(trigger->levelVolts) + ", attendu " + std::to_string(trigger->waitSeconds) +
      " s au plus ; l'enregistrement commence au "
      "franchissement");
}

// A stop that made no file reads as "nothing recorded", a trigger never seen gives its failure
// text alone, and any other end puts a prefix before the failure text.
QString EndText(const RecordingSummary& summary) {
  switch (summary.totals.end) {
    case RecordingEnd::DurationReached:
      return QStringLiteral("Terminé : la durée demandée est atteinte.");
    case RecordingEnd::Stopped:
      return summary.fileMade ? QStringLiteral("Arrêté.") : Sentence(NothingRecordedText());
    case RecordingEnd::TriggerNotSeen:
      return Sentence(summary.failure);
    default:
      return QStringLiteral("Arrêté avant son terme : ") + QString::fromStdString(summary.failure) +
             QStringLiteral(".");
  }
}

}  // namespace

// Builds and lays out every control. No recording is started here, and the frame timer is created
// but not started.
TRecorderWindow::TRecorderWindow(SignalEngine& engine, std::function<RecorderChoice()> choice,
                                 QWidget* owner)
    : QWidget(owner, Qt::Window), engine_(engine), choice_(std::move(choice)) {
  setObjectName(QStringLiteral("RecorderWindow"));
  setWindowTitle(QStringLiteral("Enregistreur"));
  // It follows the main window; it does not keep the program running.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(720, 540);

  Settings1 = new QLabel(this);
  Settings1->setObjectName(QStringLiteral("Settings1"));
  Settings1->setWordWrap(true);
  Settings1->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* fileLabel = new QLabel(QStringLiteral("&Fichier :"), this);
  File1 = new QLineEdit(this);
  File1->setObjectName(QStringLiteral("File1"));
  File1->setPlaceholderText(QStringLiteral("un nom en .csv ou en .wav"));
  fileLabel->setBuddy(File1);
  ChooseFile = new AcceleratedButton(QStringLiteral("Cho&isir…"), this);
  ChooseFile->setObjectName(QStringLiteral("ChooseFile"));
  auto* durationLabel = new QLabel(QStringLiteral("&Durée :"), this);
  Duration1 = new QLineEdit(this);
  Duration1->setObjectName(QStringLiteral("Duration1"));
  Duration1->setPlaceholderText(QStringLiteral("sans fin"));
  durationLabel->setBuddy(Duration1);
  auto* durationHelp = new QLabel(
      QStringLiteral("en secondes (90, 1,5) ou H:MM:SS (1:30:00) ; vide : jusqu'à « Arrêter »"),
      this);
  durationHelp->setWordWrap(true);
  RealTime1 = new AcceleratedCheckBox(QStringLiteral("&Temps réel"), this);
  RealTime1->setObjectName(QStringLiteral("RealTime1"));
  RealTime1->setToolTip(QStringLiteral(
      "La boucle de la carte en SCHED_FIFO, ou à défaut en nice -10, et sa mémoire "
      "verrouillée, si les limites de l'utilisateur le permettent (groupe carvelo)"));

  StartButton = new AcceleratedButton(QStringLiteral("Dé&marrer"), this);
  StartButton->setObjectName(QStringLiteral("StartButton"));
  StopButton = new AcceleratedButton(QStringLiteral("A&rrêter"), this);
  StopButton->setObjectName(QStringLiteral("StopButton"));
  StopButton->setToolTip(QStringLiteral("Arrêter l'enregistrement, son fichier complet (Échap)"));
  auto* secondsLabel = new QLabel(QStringLiteral("&Affichage :"), this);
  Seconds1 = new QSpinBox(this);
  Seconds1->setObjectName(QStringLiteral("Seconds1"));
  Seconds1->setRange(FewestSeconds, MostSeconds);
  Seconds1->setValue(DefaultSeconds);
  Seconds1->setSuffix(QStringLiteral(" s"));
  Seconds1->setToolTip(QStringLiteral("Les dernières secondes montrées, de 1 à 60"));
  secondsLabel->setBuddy(Seconds1);

  // Watched, not driven: the roll view takes neither the focus nor the mouse.
  View1 = new PlotView(this);
  View1->setFocusPolicy(Qt::NoFocus);
  View1->setAttribute(Qt::WA_TransparentForMouseEvents);
  // curve_ was built over live_, so the view draws whatever live_ is later given by Use and
  // Refresh.
  View1->SetContent(curve_);
  Readouts1 = new RecorderReadouts(this);

  State1 = new QLabel(this);
  State1->setObjectName(QStringLiteral("State1"));
  Summary1 = new QLabel(this);
  Summary1->setObjectName(QStringLiteral("Summary1"));
  OpenInPlot = new AcceleratedButton(QStringLiteral("&Ouvrir dans le tracé"), this);
  OpenInPlot->setObjectName(QStringLiteral("OpenInPlot"));
  OpenInPlot->setToolTip(
      QStringLiteral("Ouvrir le fichier enregistré comme signal, dans le tracé (comme Ctrl+O)"));
  for (QLabel* line : {State1, Summary1}) {
    line->setWordWrap(true);
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
  }

  auto* choices = new QGridLayout;
  choices->addWidget(fileLabel, 0, 0);
  choices->addWidget(File1, 0, 1, 1, 2);
  choices->addWidget(ChooseFile, 0, 3);
  choices->addWidget(durationLabel, 1, 0);
  choices->addWidget(Duration1, 1, 1);
  choices->addWidget(durationHelp, 1, 2, 1, 2);
  choices->addWidget(RealTime1, 2, 1, 1, 3);
  choices->setColumnStretch(2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(StartButton);
  buttons->addWidget(StopButton);
  buttons->addStretch(1);
  buttons->addWidget(secondsLabel);
  buttons->addWidget(Seconds1);
  auto* end = new QHBoxLayout;
  end->addWidget(Summary1, 1);
  end->addWidget(OpenInPlot, 0, Qt::AlignTop);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(8, 8, 8, 8);
  layout->setSpacing(6);
  layout->addWidget(Settings1);
  layout->addLayout(choices);
  layout->addLayout(buttons);
  layout->addWidget(View1, 1);
  layout->addWidget(Readouts1);
  layout->addWidget(State1);
  layout->addLayout(end);
  // Called after the layout so the plot starts with the window's font. changeEvent repeats this
  // whenever that font changes.
  View1->FollowFont(font());

  Frames = new QTimer(this);
  Frames->setInterval(FrameMilliseconds);
  connect(Frames, &QTimer::timeout, this, &TRecorderWindow::Tick);
  connect(ChooseFile, &QPushButton::clicked, this, &TRecorderWindow::ChooseFileClick);
  connect(StartButton, &QPushButton::clicked, this, &TRecorderWindow::StartClick);
  // Return in the file or duration field acts like the Start button. StartClick ignores it while a
  // recording runs.
  connect(File1, &QLineEdit::returnPressed, this, &TRecorderWindow::StartClick);
  connect(Duration1, &QLineEdit::returnPressed, this, &TRecorderWindow::StartClick);
  connect(StopButton, &QPushButton::clicked, this, &TRecorderWindow::StopClick);
  // Escape goes through the same StopClick as the button, so its guard against a second stop
  // covers both.
  connect(new QShortcut(QKeySequence(Qt::Key_Escape), this), &QShortcut::activated, this,
          &TRecorderWindow::StopClick);
  connect(OpenInPlot, &QPushButton::clicked, this, &TRecorderWindow::OpenInPlotClick);
  connect(Seconds1, &QSpinBox::valueChanged, this, &TRecorderWindow::SecondsChange);

  // Sizes the curve before any recording so the empty view already has its scale and span. Start
  // calls Use again with the recording's own frequency.
  const RecorderChoice shown = ShowChoice();
  live_.Use(25'000, ChoiceScale(shown), Seconds1->value());
  View1->ShowWhole();
  OpenInPlot->setEnabled(false);
  ShowRunning(false);
  State1->setText(QStringLiteral("Prêt."));
}

TRecorderWindow::~TRecorderWindow() {
  // Ends a running recording through the engine directly. Tick and RecordingEnded do not run for
  // it.
  if (Running()) engine_.EndRecording();
}

void TRecorderWindow::Open() {
  // While a recording runs, the label keeps the settings that recording was started with.
  if (!Running()) ShowChoice();
  show();
  raise();
  activateWindow();
}

bool TRecorderWindow::event(QEvent* event) {
  // The main window's settings may have changed meanwhile.
  if (event->type() == QEvent::WindowActivate && !Running()) ShowChoice();
  return QWidget::event(event);
}

void TRecorderWindow::closeEvent(QCloseEvent* event) {
  // Closing is free when idle or once a stop was asked. Otherwise the user must confirm, and No is
  // the default.
  if (!Running() || stopAsked_) {
    QWidget::closeEvent(event);
    return;
  }
  QMessageBox question(QMessageBox::Question, ProgramCaption,
                       QStringLiteral("Un enregistrement est en cours.\nL'arrêter ? Son fichier "
                                      "sera complet."),
                       QMessageBox::Yes | QMessageBox::No, this);
  question.setDefaultButton(QMessageBox::No);
  ShowModal(question);
  if (question.result() != QMessageBox::Yes) {
    event->ignore();
    return;
  }
  // StopClick only asks the engine to stop. The window closes while the recording winds down.
  StopClick();
  QWidget::closeEvent(event);
}

void TRecorderWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) View1->FollowFont(font());
}

void TRecorderWindow::ChooseFileClick() {
  // Any exception thrown in the lambda is left to Reporting.
  Reporting(this, [this] {
    const auto target = ChooseSignalTarget(this, QStringLiteral("Fichier de l'enregistrement"),
                                           File1->text().trimmed());
    if (!target) return;
    File1->setText(QDir::toNativeSeparators(target->path));
    // The dialog has already asked about replacing this absolute path, so Start will not ask a
    // second time. The chosen format is kept so a spreadsheet CSV can be told apart.
    confirmed_ = QFileInfo(target->path).absoluteFilePath();
    confirmedFormat_ = target->format;
  });
}

void TRecorderWindow::StartClick() {
  if (Running()) return;
  Reporting(this, [this] { Start(); });
}

void TRecorderWindow::Start() {
  const RecorderChoice choice = ShowChoice();
  // The frequency comes from the choice's text and is checked only here, on start.
  const auto frequency =
      static_cast<std::uint32_t>(TextToInteger(choice.frequencyText.toStdString()));
  if (choice.trigger) {
    const std::string problem = TriggerProblem(*choice.trigger, choice.rangeCode);
    // Each refusal is thrown before the card is taken, in this order: trigger, file name,
    // duration, file check, then the replace question.
    if (!problem.empty()) throw Refusal(Sentence(problem));
  }
  const QString typed = File1->text().trimmed();
  if (typed.isEmpty()) {
    File1->setFocus();
    throw Refusal(QStringLiteral("Choisissez d'abord le fichier de l'enregistrement (Choisir…)."));
  }
  const QString path = QFileInfo(typed).absoluteFilePath();
  std::uint64_t periods = 0;
  if (const QString duration = Duration1->text().trimmed(); !duration.isEmpty()) {
    const std::optional<std::uint64_t> asked = DurationPeriods(duration.toStdString(), frequency);
    if (!asked) {
      Duration1->setFocus();
      throw Refusal(Sentence(DurationProblem(duration.toStdString())));
    }
    periods = *asked;
  }
  // The file name in the platform's local encoding, as the file layer expects it.
  const std::string target = QFile::encodeName(path).toStdString();
  CheckRecordingFile(target, frequency);
  // A declined replace returns quietly: nothing has started and no message is shown.
  if (path != confirmed_ && QFileInfo::exists(path) && !ReplaceAsked(this, path)) return;

  RecordingSettings settings;
  settings.frequency = frequency;
  settings.rangeCode = choice.rangeCode;
  settings.resolutionIndex = ResolutionOf(choice);
  settings.trigger = choice.trigger;
  settings.periods = periods;
  settings.realTime = RealTime1->isChecked();
  // A CSV for French spreadsheets only as chosen in the dialog; a name typed
  // after it writes the format its extension names.
  std::unique_ptr<RecordingSink> sink =
      path == confirmed_ && confirmedFormat_ == SignalFormat::SpreadsheetCsv
          ? MakeRecordingFile(target, CardOrigin, SignalFormat::SpreadsheetCsv)
          : MakeRecordingFile(target, CardOrigin);
  // Nothing is stored in members until StartRecording returns. If it throws, sink_ stays null,
  // Running() stays false, and the local sink is freed.
  auto stopSignals = std::make_unique<StopSignals>();
  recording_ = &engine_.StartRecording(settings, *sink);
  sink_ = std::move(sink);
  stopSignals_ = std::move(stopSignals);
  // A typed path that differs loses the dialog's format. It then becomes confirmed_, so restarting
  // on the same file does not ask again.
  if (path != confirmed_) confirmedFormat_.reset();
  confirmed_ = path;
  path_ = path;
  frequency_ = frequency;
  realTime_ = settings.realTime;
  scale_ = ChoiceScale(choice);
  stopAsked_ = false;
  endingSignal_ = 0;

  live_.Use(frequency, scale_, Seconds1->value());
  View1->ShowWhole();
  Readouts1->Clear();
  Summary1->clear();
  OpenInPlot->setEnabled(false);
  ShowRunning(true);
  // Draws the first frame at once rather than one timer interval later.
  Tick();
  Frames->start();
}

void TRecorderWindow::StopClick() {
  // Guards against both a second request and a request with no recording, whatever the source:
  // button, Escape, close or signal.
  if (!Running() || stopAsked_) return;
  stopAsked_ = true;
  engine_.StopRecording();
  State1->setText(QStringLiteral("Arrêt en cours…"));
}

void TRecorderWindow::OpenInPlotClick() {
  // recorded_ stays empty until some recording has made a file.
  if (!recorded_.isEmpty()) emit OpenInPlotAsked(recorded_);
}

void TRecorderWindow::SecondsChange() {
  live_.ShowSeconds(Seconds1->value());
  // Only a running recording can be re-read, because recording_ is null otherwise.
  if (Running()) live_.Refresh(*recording_);
  View1->ShowWhole();
}

void TRecorderWindow::Tick() {
  // The timer may still fire after RecordingEnded has cleared the pointer.
  if (recording_ == nullptr) return;
  if (StopAsked() && !stopAsked_) {
    // The signal number is kept so RecordingEnded can end the program by that same signal once the
    // file is complete.
    endingSignal_ = StopSignal.load();
    StopClick();
  }
  // Read before the status: once ended, the status is the last one.
  const bool ended = recording_->Ended();
  const RecordingStatus status = recording_->Status();
  live_.Refresh(*recording_);
  View1->Redraw();
  Readouts1->Show(status, scale_);
  if (!stopAsked_) {
    QString state =
        status.waitingForTrigger
            ? QStringLiteral("En attente du déclenchement…")
            : QStringLiteral("Enregistrement dans « %1 »").arg(QDir::toNativeSeparators(path_));
    if (realTime_) state += " ; " + QString::fromStdString(recording_->RealTime().Describe());
    state += '.';
    // Set only when the text changes, instead of on every frame.
    if (State1->text() != state) State1->setText(state);
  }
  if (ended) RecordingEnded();
}

void TRecorderWindow::RecordingEnded() {
  // Stopped first, so no later Tick reaches the pointer cleared below.
  Frames->stop();
  const std::optional<RecordingSummary> summary = engine_.EndRecording();
  // Read before sink_ is released, since the size comes from the sink itself.
  const std::uint64_t bytes = sink_->FileBytes();
  recording_ = nullptr;
  sink_.reset();
  // From here Running() is false, so the window's controls, its close and ShowChoice act as idle.
  stopSignals_.reset();
  const std::string file = QDir::toNativeSeparators(path_).toStdString();
  if (summary && summary->fileMade) {
    Summary1->setText(QString::fromStdString(RecordSummaryText(frequency_, file, *summary, bytes)) +
                      '.');
    recorded_ = path_;
    OpenInPlot->setEnabled(true);
  }
  ShowRunning(false);
  // Without a summary, the state line keeps its last text.
  if (!summary) return;
  State1->setText(EndText(*summary));
  if (endingSignal_ != 0) {
    // As an operation stopped by a signal leaves the card: the output at 0 V.
    engine_.ClearOutput();
    // Called only after the summary and state are shown and the output is cleared.
    EndAsSignalled(endingSignal_);
  }
  // Any end other than the two normal ones counts as failed, TriggerNotSeen included, so its
  // failure also gets a message box.
  const bool failed = summary->totals.end != RecordingEnd::DurationReached &&
                      summary->totals.end != RecordingEnd::Stopped;
  if (failed) {
    QString message = Sentence(summary->failure);
    if (summary->fileMade) message += '\n' + Sentence(KeptText(file));
    ReportError(this, std::make_exception_ptr(Refusal(message)));
  }
}

RecorderChoice TRecorderWindow::ShowChoice() {
  const RecorderChoice choice = choice_();
  // An empty frequencyText is shown as "none chosen in the list".
  const QString frequency = choice.frequencyText.isEmpty()
                                ? QStringLiteral("aucune choisie dans la liste")
                                : choice.frequencyText + QStringLiteral(" Hz");
  Settings1->setText(
      QStringLiteral(
          "De la fenêtre principale : calibre %1, %2, fréquence %3.\nDéclenchement : %4.")
          .arg(QString::fromUtf8(RangeTexts[choice.rangeCode & 3]),
               QString::fromUtf8(DigitsTexts[ResolutionOf(choice)]), frequency,
               TriggerText(choice.trigger)));
  return choice;
}

void TRecorderWindow::ShowRunning(bool running) {
  if (running) {
    StopButton->setEnabled(true);
    // Focus goes to Stop because the controls that may hold it are disabled just below.
    StopButton->setFocus();
    for (QWidget* control :
         std::initializer_list<QWidget*>{StartButton, File1, ChooseFile, Duration1, RealTime1}) {
      DisableControl(*control);
    }
    return;
  }
  for (QWidget* control :
       std::initializer_list<QWidget*>{StartButton, File1, ChooseFile, Duration1, RealTime1}) {
    control->setEnabled(true);
  }
  // Focus moves only if Stop held it, before Stop is disabled. It goes to OpenInPlot when a file
  // was made, otherwise to Start.
  if (StopButton->hasFocus()) {
    if (OpenInPlot->isEnabled()) {
      OpenInPlot->setFocus();
    } else {
      StartButton->setFocus();
    }
  }
  StopButton->setEnabled(false);
}

}  // namespace carvelo
