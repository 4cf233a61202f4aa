/*
 * Checks, on a simulated card with a virtual clock, that signal files written and read through the
 * main window give back what was acquired, and that the program's state is left as it should be. A
 * signal saved in one program and opened in a fresh one must match the acquired table and replay
 * the same output codes. A long recording must open as an excerpt while the plot window draws the
 * whole of it. The save dialog's filter must choose the CSV variant, a bad file must change
 * nothing, and the values window must match the command line's output. The tests share the global
 * SignalTable and SignalInfo, which they reset or snapshot around each step.
 */
#include "windows/signal_files.h"

#include <QFileDialog>
#include <QLabel>
#include <QProcess>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <array>
#include <cstdint>
#include <vector>

#include "files/recording_file.h"
#include "files/signal_file.h"
#include "program.h"
#include "signal/long_signal.h"
#include "signal/signal_table.h"
#include "windows/plot_window.h"

namespace carvelo::testing {
namespace {

// Copies the code of each output log entry from index `first` to the end of the log; when `first`
// equals the log's size, the result is empty.
std::vector<std::uint16_t> OutputCodesSince(const SimulatedCard& card, std::size_t first) {
  std::vector<std::uint16_t> codes;
  for (std::size_t k = first; k < card.OutputLog().size(); ++k) {
    codes.push_back(card.OutputLog()[k].code);
  }
  return codes;
}

// One emission from the button at the settings shown, as output codes. The
// button is pressed without a focus move, which would clear the output first.
std::vector<std::uint16_t> Emission(Program<SimulatedCard>& program) {
  // Logging is turned on before the log size is read, so `first` marks where this click's entries
  // begin and earlier entries are left out.
  program.card.RecordOutput(true);
  const std::size_t first = program.card.OutputLog().size();
  program.Find<QPushButton>("BitBtn1")->click();
  return OutputCodesSince(program.card, first);
}

}  // namespace

class SignalFilesTest : public QObject {
  Q_OBJECT

 private slots:
  // The same test runs once per row, and only the file name's extension chooses the format.
  void savedAndOpenedSignalPlaysAsTheAcquiredOne_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "signal.csv";
    QTest::newRow("WAV") << "signal.wav";
  }

  // Taken on ±5 V at 8 bits, played back under "auto": both factors must
  // come back for the codes to match.
  void savedAndOpenedSignalPlaysAsTheAcquiredOne() {
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    std::vector<std::uint16_t> direct;
    StoredSignal acquired;
    {
      Program<SimulatedCard> program(SimulatedCard::Clock::Virtual,
                                     *ParseSignalSource("triangle:300:3"));
      QVERIFY(program.Start());
      // These two choices set the range and resolution factors that the comment above requires to
      // survive the file.
      Choose(*program.Find<QComboBox>("ComboBox3"), 1);
      QTest::mouseClick(program.Find("cDigits")->findChildren<QRadioButton*>()[1], Qt::LeftButton);
      QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
      direct = Emission(program);
      QVERIFY(SaveSignalTo(&program.Form1, path));
      acquired = CurrentSignal();
    }
    // Clearing the global table and info means any match found later must have come from the file,
    // not from memory left by the first program.
    SignalTable.fill(0);
    SignalInfo = {};

    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    QVERIFY(program.Start());
    QCOMPARE(ButtonsAndHourglass(program.Form1), "A-- hidden");
    QVERIFY(OpenSignalFrom(&program.Form1, path));
    // OpenSignalFrom only replaces the stored signal. SignalReplaced is what lets the main window
    // update its buttons, as the button strings before and after show.
    program.Form1.SignalReplaced();
    QCOMPARE(ButtonsAndHourglass(program.Form1), "AEM hidden");
    const StoredSignal opened = CurrentSignal();
    QVERIFY(opened.table == acquired.table);
    QCOMPARE(opened.frequency, 25'000u);
    QCOMPARE(opened.origin, "simulated sine:200:5");
    QCOMPARE(opened.acquiredAt, acquired.acquiredAt);
    QVERIFY(opened.report.has_value() && opened.report == acquired.report);

    QCOMPARE(direct.size(), 2 * SampleCount + 1);
    // Code-for-code equality with the first emission shows that both factors came back through the
    // file.
    QVERIFY(Emission(program) == direct);
  }

  void longRecordingOpensWholeInThePlotWindow_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("CSV") << "hour.csv";
    QTest::newRow("WAV") << "hour.wav";
  }

  // A recording of 500000 samples as the recorder writes it: the stored
  // signal (values, emission) is its first 200000 samples, called an excerpt
  // at once; the plot window draws all of it.
  void longRecordingOpensWholeInThePlotWindow() {
    QFETCH(QString, name);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);
    constexpr std::size_t Count = 500'000;
    std::vector<std::uint16_t> codes(Count);
    // The codes cycle through 0 to 4095, so each stretch of the table can be checked against
    // `codes` position by position.
    for (std::size_t k = 0; k < Count; ++k) codes[k] = static_cast<std::uint16_t>(k % 4096);
    {
      // The sink is destroyed at the end of this block, after Finish, so the file is fully written
      // before it is opened.
      const std::unique_ptr<RecordingSink> sink =
          MakeRecordingFile(QFile::encodeName(path).toStdString(), "real");
      sink->Begin({50'000, 1, 1, "2026-12-15T09:30:00Z", {}});
      sink->Samples(std::span(codes).first(300'000));
      // One gap of 7 periods after sample 300000, matching the totals below: 500000 samples, 7
      // lost periods, 1 gap.
      sink->Gap({300'000, 7});
      sink->Samples(std::span(codes).subspan(300'000));
      RecordingTotals totals;
      totals.end = RecordingEnd::DurationReached;
      totals.samples = Count;
      totals.lostPeriods = 7;
      totals.gaps = 1;
      totals.longestGap = {300'000, 7};
      // At 50000 Hz a period is 20 µs, so 500007 periods measure 10.00014 s.
      totals.measured = std::chrono::microseconds(20) * (Count + 7);
      totals.endedAt = "2026-12-15T09:30:10Z";
      sink->Finish(totals);
    }
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    QVERIFY(OpenSignalFrom(&program.Form1, path));
    program.Form1.SignalReplaced();

    QCOMPARE(answerer.seen.size(), 1);
    QVERIFY2(answerer.seen[0].text.contains(
                 "le signal gardé en est un extrait, ses 200000 premiers échantillons sur 500000"),
             qPrintable(answerer.seen[0].text));
    // SignalTable ends after its excerpt of 200000 samples, so only the first 200000 codes are
    // compared.
    QVERIFY(std::equal(SignalTable.begin() + FirstSampleIndex, SignalTable.end(), codes.begin()));
    QVERIFY(SignalInfo.source != nullptr);

    QTest::mouseClick(program.Find("Button2"), Qt::LeftButton);
    auto* plot = program.Form1.findChild<TPlotWindow*>();
    QVERIFY(plot != nullptr);
    QCOMPARE(plot->Shown().Count(), Count);
    const TimeSpan shown = plot->SignalTimes();
    // The span counts the lost periods as well: (500000 + 7) / 50000 = 10.00014 s, not 10 s.
    QCOMPARE(shown.last - shown.first, (Count + 7) / 50'000.0);
    QVERIFY2(plot->findChild<QLabel*>("Settings1")->text().contains("500000 échantillons"),
             qPrintable(plot->findChild<QLabel*>("Settings1")->text()));
  }

  // The save dialog offers the CSV for French spreadsheets beside the others:
  // its filter says which CSV; the extension typed still says CSV or WAV.
  void saveDialogWritesTheFormatOfTheChosenFilter() {
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    QVERIFY(program.Start());
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QTemporaryDir folder;
    // Returns the first 4096 bytes as UTF-8, or an empty string when the file cannot be opened.
    const auto start = [&folder](const QString& name) {
      QFile file(folder.filePath(name));
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.read(4096)) : QString();
    };

    SaveNextAs("CSV pour tableur (virgule décimale) (*.csv)", folder.path(), "tableur");
    SaveSignalWithDialog(&program.Form1);
    SaveNextAs("Signal CSV (*.csv)", folder.path(), "simple");
    SaveSignalWithDialog(&program.Form1);
    // The spreadsheet filter is paired with a typed `.wav` name, so the RIFF check below shows
    // that the extension wins over the filter.
    SaveNextAs("CSV pour tableur (virgule décimale) (*.csv)", folder.path(), "son.wav");
    SaveSignalWithDialog(&program.Form1);

    // The listing is sorted by name, and exactly three files show that each dialog save wrote one
    // file under the name it was given.
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files),
             QStringList({"simple.csv", "son.wav", "tableur.csv"}));
    QVERIFY(start("tableur.csv").contains("\nindex;time_s;code;volts\n0;0;"));
    QVERIFY(start("simple.csv").contains("\nindex,time_s,code,volts\n0,0,"));
    QVERIFY(start("son.wav").startsWith("RIFF"));
    // The semicolon CSV with decimal commas must read back to the very table that was saved.
    QVERIFY(ReadSignalFile(folder.filePath("tableur.csv").toStdString()).table ==
            CurrentSignal().table);
  }

  // One message box, and the stored signal, its settings and the buttons as
  // they were.
  void badFileIsReportedOnceAndChangesNothing() {
    QTemporaryDir folder;
    const QString path = folder.filePath("bad.csv");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("volts\n1.5\n2,5\n");
    file.close();
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    // Snapshots taken before the failed open; comparing against them afterwards proves nothing was
    // changed.
    const auto table = SignalTable;
    const std::string origin = SignalInfo.origin;

    QVERIFY(!OpenSignalFrom(&program.Form1, path));

    QCOMPARE(answerer.Captions(), QStringList({"Carvelo"}));
    QCOMPARE(answerer.seen[0].text,
             "« " + path + " », ligne 3 : « 2,5 » donne 2 colonnes, les lignes d'avant 1");
    QVERIFY(SignalTable == table);
    QCOMPARE(SignalInfo.origin, origin);
    QCOMPARE(ButtonsAndHourglass(program.Form1), "AEM hidden");
  }

  void valuesWindowListsWhatTheCommandLinePrints() {
    QTemporaryDir folder;
    const QString path = folder.filePath("ramp.wav");
    StoredSignal ramp;
    // The table is sized with its header slots in front of the samples, and the two factor slots
    // are filled before the samples that follow.
    ramp.table.assign(SampleCount + FirstSampleIndex, 0);
    ramp.table[RangeFactorIndex] = 2;
    ramp.table[ResolutionFactorIndex] = 1;
    for (std::size_t k = 0; k < SampleCount; ++k) {
      // Steps of 13, taken modulo 4096, give a ramp that wraps around.
      ramp.table[FirstSampleIndex + k] = static_cast<std::uint16_t>((k * 13) % 4096);
    }
    ramp.frequency = 10'000;
    ramp.origin = "real";
    ramp.acquiredAt = "2026-12-15T09:30:00Z";
    WriteSignalFile(path.toStdString(), ramp);
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    QVERIFY(OpenSignalFrom(&program.Form1, path));
    program.Form1.SignalReplaced();
    QTest::mouseClick(program.Find("Button1"), Qt::LeftButton);

    QProcess valeurs;
    // Runs the program binary, whose path is given at build time, with its "valeurs" command on
    // the same file, and allows it 10 s to finish.
    valeurs.start(QStringLiteral(CARVELO_BINARY), {"valeurs", path});
    QVERIFY(valeurs.waitForFinished(10'000));
    QCOMPARE(valeurs.exitCode(), 0);
    // Only the tail of the printed output is compared with the window, so lines printed before it,
    // such as the "card: real" line checked below, need not appear in the window.
    const QStringList printed = QString::fromUtf8(valeurs.readAllStandardOutput()).split('\n');

    QCOMPARE(answerer.Captions(), QStringList({"Valeurs"}));
    // 31 lines and the empty one after the last line end.
    QCOMPARE(printed.mid(printed.size() - 32), answerer.seen[0].text.split('\n') << "");
    QVERIFY(printed.contains("card: real"));
  }
};

}  // namespace carvelo::testing

// Expands to a main function that builds the application and runs every private slot above, each
// data-driven slot once per row.
QTEST_MAIN(carvelo::testing::SignalFilesTest)
#include "signal_files_test.moc"
