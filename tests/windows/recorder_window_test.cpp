// The recorder window on the simulated card's virtual clock, where seconds
// of recording take a fraction of one and the loop may wait for the writer.
#include "windows/recorder_window.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTest>
#include <QtCharts/QLineSeries>
#include <algorithm>
#include <vector>

#include "files/signal_file.h"
#include "program.h"
#include "signal/signal_table.h"
#include "windows/controls.h"
#include "windows/plot_view.h"
#include "windows/plot_window.h"
#include "windows/recorder_readouts.h"

namespace carvelo::testing {
namespace {

// The longest a recording of a few virtual seconds may take here, however
// loaded the machine.
constexpr int Patience = 60'000;

// A program on the virtual clock with the recorder open through Ctrl+R,
// recording at 50000 Hz into a fresh folder.
struct RecorderProgram {
  explicit RecorderProgram(const char* signal = "sine:200:5")
      : program(SimulatedCard::Clock::Virtual, *ParseSignalSource(signal)) {}

  bool Open() {
    if (!program.Form1.isVisible() && !program.Start()) return false;
    const auto focused = [](QWidget* widget) {
      return QTest::qWaitFor(
          [widget] { return QGuiApplication::focusWindow() == widget->windowHandle(); });
    };
    if (!focused(&program.Form1)) return false;
    // Chosen from code: a list's popup would give the main window its
    // activation back some time later.
    program.Find<DropDownList>("ComboBox1")->Select(4);
    QTest::keyClick(&program.Form1, Qt::Key_R, Qt::ControlModifier);
    window = program.Find<TRecorderWindow>("RecorderWindow");
    // The platform's own focus, which comes after Qt's idea of the active
    // window.
    return window != nullptr && focused(window);
  }

  template <class Control = QWidget>
  Control* Find(const char* name) const {
    return window->findChild<Control*>(QString::fromLatin1(name));
  }
  QString Text(const char* name) const { return Find<QLabel>(name)->text(); }

  // Starts a recording into `name` from the button, for `duration` or
  // without end.
  void Start(const QString& name, const QString& duration = {}) {
    path = name.isEmpty() ? QString() : folder.filePath(name);
    Find<QLineEdit>("File1")->setText(path);
    Find<QLineEdit>("Duration1")->setText(duration);
    QTest::mouseClick(Find("StartButton"), Qt::LeftButton);
  }
  bool WaitForEnd() {
    return QTest::qWaitFor([this] { return !window->Running(); }, Patience);
  }
  std::uint64_t Samples() const {
    const Recording* recording = program.engine.CurrentRecording();
    return recording == nullptr ? 0 : recording->Status().samples;
  }

  QTemporaryDir folder;
  Program<SimulatedCard> program;
  TRecorderWindow* window = nullptr;
  QString path;
};

// Sets the main window's trigger as a user does, through its trigger
// window: a rising edge at `level`, waited for `wait` seconds.
void SetRisingTrigger(Program<SimulatedCard>& program, const QString& level, const QString& wait) {
  QTimer::singleShot(0, [level, wait] {
    QWidget* window = QApplication::activeModalWidget();
    QVERIFY(window != nullptr);
    for (QRadioButton* item : window->findChildren<QRadioButton*>()) {
      if (item->text() == "Front montant") item->click();
    }
    window->findChild<QLineEdit*>("Edit1")->setText(level);
    window->findChild<QLineEdit*>("Edit3")->setText(wait);
    window->findChild<QPushButton*>("BitBtn1")->click();
  });
  QTest::mouseClick(program.Find("Button3"), Qt::LeftButton);
}

// The roll view's points, in seconds and volts.
std::vector<QPointF> Drawn(const RecorderProgram& recorder) {
  const QList<QPointF> points = recorder.Find<PlotView>("View1")->TracePoints();
  return {points.begin(), points.end()};
}

}  // namespace

class RecorderWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void cleanup() { ForgetStoredSignal(); }

  // The CSV for French spreadsheets, chosen by its filter in the window's
  // save dialog as in the main window's.
  void recordsTheSpreadsheetCsvChosenInTheSaveDialog() {
    RecorderProgram recorder;
    QVERIFY(recorder.Open());
    SaveNextAs("CSV pour tableur (virgule décimale) (*.csv)", recorder.folder.path(), "tableur");
    QTest::mouseClick(recorder.Find("ChooseFile"), Qt::LeftButton);
    QCOMPARE(recorder.Find<QLineEdit>("File1")->text(),
             QDir::toNativeSeparators(recorder.folder.filePath("tableur.csv")));
    recorder.Find<QLineEdit>("Duration1")->setText("0,1");
    QTest::mouseClick(recorder.Find("StartButton"), Qt::LeftButton);
    QVERIFY(recorder.WaitForEnd());
    QFile file(recorder.folder.filePath("tableur.csv"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString start = QString::fromUtf8(file.read(4096));
    QVERIFY2(start.contains("index;time_s;code;volts\n0;0;"), qPrintable(start));
  }

  // Started and stopped from the window: while it runs, the card is the
  // recording's and "&Acquisition" says so; stopped, the file is complete
  // and the card the window's again.
  void startsAndStopsFromTheWindowHoldingTheCardMeanwhile() {
    RecorderProgram recorder;
    QVERIFY(recorder.Open());
    ModalAnswerer answerer;
    recorder.Start("sans-fin.wav");
    QVERIFY(recorder.window->Running());
    QVERIFY(!recorder.Find("StartButton")->isEnabled());
    QVERIFY(!recorder.Find("File1")->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Samples() > 100'000, Patience);

    QTest::mouseClick(recorder.program.Find("BitBtn2"), Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), 1u);
    QCOMPARE(answerer.seen.front().text, QString::fromUtf8(CardHeldByRecording().what()));
    QVERIFY(recorder.window->Running());

    QTest::mouseClick(recorder.Find("StopButton"), Qt::LeftButton);
    QVERIFY(recorder.WaitForEnd());
    QCOMPARE(recorder.Text("State1"), "Arrêté.");
    QVERIFY(recorder.Find("StartButton")->isEnabled());
    QVERIFY(!recorder.Find("StopButton")->isEnabled());
    QCOMPARE(ReadSignalFile(recorder.path.toStdString()).frequency, 50'000u);

    answerer.seen.clear();
    QTest::mouseClick(recorder.program.Find("BitBtn2"), Qt::LeftButton);
    QVERIFY(answerer.seen.empty());
    QCOMPARE(SignalInfo.frequency, 50'000u);
  }

  // The program closed while it records: the recording ends first, its
  // file complete, as a stop would leave it.
  void closingTheProgramEndsTheRecordingWithItsFile() {
    QString path;
    {
      RecorderProgram recorder;
      QVERIFY(recorder.Open());
      recorder.Start("fermeture.csv");
      QTRY_VERIFY_WITH_TIMEOUT(recorder.Samples() > 10'000, Patience);
      path = recorder.path;
      recorder.program.Form1.close();
      recorder.folder.setAutoRemove(false);
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QDir(QFileInfo(path).absolutePath()).removeRecursively();
    QVERIFY2(text.endsWith("# end: stopped\n"), text.right(200).constData());
  }

  // Esc stops a recording, whichever control of the window has the focus.
  void escapeStops() {
    RecorderProgram recorder;
    QVERIFY(recorder.Open());
    recorder.Start("echap.wav");
    QTRY_VERIFY_WITH_TIMEOUT(recorder.Samples() > 10'000, Patience);
    recorder.Find("Seconds1")->setFocus();
    QCOMPARE(QApplication::focusWidget(), recorder.Find("Seconds1"));
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    QVERIFY(recorder.WaitForEnd());
    QCOMPARE(recorder.Text("State1"), "Arrêté.");
    QVERIFY(QFileInfo(recorder.path).size() > 20'000);
  }

  // A recording of a set duration ends by itself with its summary, and
  // "Ouvrir dans le tracé" makes its file the stored signal, as Ctrl+O
  // would, and draws it.
  void endsWithItsSummaryAndOpensInThePlot() {
    RecorderProgram recorder("triangle:50:4");
    QVERIFY(recorder.Open());
    ModalAnswerer answerer;
    recorder.Start("quatre.csv", "4");
    QVERIFY(recorder.WaitForEnd());
    QCOMPARE(recorder.Text("State1"), "Terminé : la durée demandée est atteinte.");
    const QString summary = recorder.Text("Summary1");
    QVERIFY2(summary.startsWith("200000 échantillons à 50000 Hz en 4,0000 s, 0 période perdue"),
             qPrintable(summary));
    QVERIFY2(summary.contains("« " + recorder.path + " »"), qPrintable(summary));
    QVERIFY(answerer.seen.empty());

    QTest::mouseClick(recorder.Find("OpenInPlot"), Qt::LeftButton);
    const StoredSignal file = ReadSignalFile(recorder.path.toStdString());
    QVERIFY(CurrentSignal().table == file.table);
    QCOMPARE(SignalInfo.frequency, 50'000u);
    QCOMPARE(ButtonsAndHourglass(recorder.program.Form1), "AEM hidden");
    auto* plot = recorder.program.Find<TPlotWindow>("PlotWindow");
    QVERIFY(plot != nullptr && plot->isVisible());
    const QString settings = plot->findChild<QLabel*>("Settings1")->text();
    QVERIFY2(settings.contains("50000 Hz"), qPrintable(settings));
  }

  // The roll view puts each run of samples at its true time before the
  // newest, the periods lost counted: a pulse every second draws as ten
  // spikes a second apart across the last 10 s, though half a second was
  // lost among them, and every sample between them at 0 V.
  void rollViewDrawsTheLastSecondsAtTheirTrueTimes() {
    RecorderProgram recorder("impulsion:1:0.002:5");
    QVERIFY(recorder.Open());
    // Half a second lost 6,3 s in, between two pulses: the recording spans
    // 12,5 s of periods, the last 10 s of which hold the pulses of seconds
    // 3 to 12.
    recorder.program.card.ScheduleStall(25'200'000, 2'000'000);
    recorder.Start("impulsions.wav", "12,5");
    QVERIFY(recorder.WaitForEnd());
    QVERIFY(recorder.Find<RecorderReadouts>("Readouts1")->LostInRed());
    QVERIFY2(recorder.Text("Lost1").endsWith(" en 1 trou"), qPrintable(recorder.Text("Lost1")));

    std::vector<double> spikes;
    double earliest = 0.0;
    for (const QPointF& point : Drawn(recorder)) {
      earliest = std::min(earliest, point.x());
      QVERIFY2(std::abs(point.y()) < 0.01 || std::abs(point.y() - 5.0) < 0.01,
               qPrintable(QString::number(point.y())));
      if (point.y() > 4.0 && (spikes.empty() || point.x() - spikes.back() > 0.1)) {
        spikes.push_back(point.x());
      }
    }
    QVERIFY(earliest < -9.95);
    QCOMPARE(spikes.size(), 10u);
    for (std::size_t i = 1; i < spikes.size(); ++i) {
      QVERIFY2(std::abs(spikes[i] - spikes[i - 1] - 1.0) < 0.03,
               qPrintable(QString::number(spikes[i] - spikes[i - 1])));
    }

    // Two seconds shown: the last two spikes.
    recorder.Find<QSpinBox>("Seconds1")->setValue(2);
    const std::vector<QPointF> two = Drawn(recorder);
    QVERIFY(std::all_of(two.begin() + 1, two.end(),
                        [](const QPointF& point) { return point.x() >= -2.0; }));
    QVERIFY(std::any_of(two.begin(), two.end(), [](const QPointF& p) { return p.y() > 4.0; }));
  }

  // With a trigger set in the main window, the recording starts on the
  // sample that crosses its level; one that never comes ends the recording
  // with its reason, and no file.
  void startsOnTheMainWindowsTrigger() {
    RecorderProgram recorder("impulsion:0.5:0.1:5");
    QVERIFY(recorder.program.Start());
    SetRisingTrigger(recorder.program, "2,5", "2");
    QVERIFY(recorder.Open());
    QVERIFY2(recorder.Text("Settings1").contains("front montant à 2,5 V"),
             qPrintable(recorder.Text("Settings1")));
    recorder.Start("declenche.wav", "1");
    QVERIFY(recorder.WaitForEnd());
    const StoredSignal file = ReadSignalFile(recorder.path.toStdString());
    QVERIFY(file.trigger.has_value());
    QCOMPARE(file.table[FirstSampleIndex], 2048 + 1024);
    // The pulse's 0,1 s, then 0 V.
    QCOMPARE(file.table[FirstSampleIndex + 4990], 2048 + 1024);
    QCOMPARE(file.table[FirstSampleIndex + 5010], 2048);
  }

  void triggerThatNeverComesSaysSo() {
    RecorderProgram recorder("constant:0");
    QVERIFY(recorder.program.Start());
    SetRisingTrigger(recorder.program, "2,5", "1");
    QVERIFY(recorder.Open());
    ModalAnswerer answerer;
    recorder.Start("jamais.wav");
    QVERIFY(recorder.WaitForEnd());
    const QString reason =
        QStringLiteral("Aucun déclenchement en 1 s : le signal n'a pas franchi 2,5 V en montant.");
    QCOMPARE(answerer.seen.size(), 1u);
    QCOMPARE(answerer.seen.front().text, reason);
    QCOMPARE(recorder.Text("State1"), reason);
    QVERIFY(!recorder.Find("OpenInPlot")->isEnabled());
    QVERIFY(!QFileInfo::exists(recorder.path));
  }

  void refusedRecordingSaysWhy_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("duration");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no file") << ""
                             << ""
                             << "Choisissez d'abord le fichier";
    QTest::newRow("unknown extension") << "r.txt"
                                       << ""
                                       << "extension inconnue";
    QTest::newRow("no such folder") << "absent/r.wav"
                                    << ""
                                    << "absent";
    QTest::newRow("duration") << "r.wav"
                              << "1:5"
                              << "Durée « 1:5 » incorrecte";
  }

  // Refused before the card is touched: a message box says why, nothing
  // runs and no file is made.
  void refusedRecordingSaysWhy() {
    QFETCH(QString, name);
    QFETCH(QString, duration);
    QFETCH(QString, reason);
    RecorderProgram recorder;
    QVERIFY(recorder.Open());
    ModalAnswerer answerer;
    recorder.Start(name, duration);
    QVERIFY(!recorder.window->Running());
    QCOMPARE(recorder.program.engine.CurrentRecording(), nullptr);
    QVERIFY(!answerer.seen.empty());
    QCOMPARE(answerer.seen.back().caption, "Carvelo");
    QVERIFY2(answerer.seen.back().text.contains(reason), qPrintable(answerer.seen.back().text));
    QCOMPARE(QDir(recorder.folder.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries),
             QStringList());
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::RecorderWindowTest)
#include "recorder_window_test.moc"
