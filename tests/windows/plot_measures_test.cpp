#include <time.h>

#include <QAction>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QImage>
#include <QLabel>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QToolBar>
#include <QtCharts/QChartView>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <sstream>

#include "command_line/measures_command.h"
#include "files/signal_file.h"
#include "program.h"
#include "signal/signal_table.h"
#include "windows/look.h"
#include "windows/measures_panel.h"
#include "windows/plot_picture.h"
#include "windows/plot_window.h"

namespace carvelo::testing {
namespace {

// A sine of `amplitude` codes about mid-scale at ±10 V, 12 bits, sampled at
// 25000 Hz: 20 / 4096 V per code.
void StoreSine(double hz, double amplitude) {
  SignalTable[RangeFactorIndex] = 1;
  SignalTable[ResolutionFactorIndex] = 1;
  SignalInfo.frequency = 25000;
  for (std::size_t i = 0; i < SampleCount; ++i) {
    SignalTable[FirstSampleIndex + i] = static_cast<std::uint16_t>(std::lround(
        2048 + amplitude * std::sin(2 * std::numbers::pi * hz * static_cast<double>(i) / 25000)));
  }
}

QString Panel(const QWidget& window) {
  return window.findChild<QLabel*>("Measures1")->text();
}

// The number of the panel's line `name`, its unit's prefix applied; NaN when
// the line is left out.
double Figure(const QWidget& window, const QString& name) {
  for (const QString& line : Panel(window).split('\n')) {
    if (!line.startsWith(name + " : ")) continue;
    const QStringList words = line.mid(name.size() + 3).split(' ');
    const double number = QLocale(QLocale::French).toDouble(words[0]);
    const QString unit = words.value(1);
    if (unit.startsWith("k")) return number * 1e3;
    if (unit.startsWith("m")) return number / 1e3;
    if (unit.startsWith("µ")) return number / 1e6;
    return number;
  }
  return std::nan("");
}

QChart* Chart(const QWidget& window) {
  return window.findChild<QChartView*>("View1")->chart();
}

QValueAxis* Axis(const QWidget& window, Qt::Orientation orientation) {
  return qobject_cast<QValueAxis*>(Chart(window)->axes(orientation).front());
}

// Where the spectrum's peak is marked: frequency and dBV.
QList<QPointF> PeakMark(const QWidget& window) {
  for (QAbstractSeries* series : Chart(window)->series()) {
    if (series->name() == "Pic") return qobject_cast<QScatterSeries*>(series)->points();
  }
  return {};
}

// The dBV after `name = ` in the cursor readout.
double ReadoutDbv(const QWidget& window, const QString& name) {
  const QString readout = window.findChild<QLabel*>("Readout1")->text().replace(QChar(0x00A0), ' ');
  return QLocale(QLocale::French).toDouble(readout.section(name + " = ", 1).section(' ', 0, 0));
}

// The frequency after `name = ` in the cursor readout, in Hz.
double ReadoutHz(const QWidget& window, const QString& name) {
  const QString readout = window.findChild<QLabel*>("Readout1")->text().replace(QChar(0x00A0), ' ');
  const QStringList words = readout.section(name + " = ", 1).split(' ');
  const double number = QLocale(QLocale::French).toDouble(words.value(0));
  return words.value(1).startsWith("k") ? number * 1e3 : number;
}

}  // namespace

class PlotMeasuresTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    UseClassicLook(*qApp);
    // Acquisition times are shown in local time.
    qputenv("TZ", "UTC");
    tzset();
  }

  void init() { ForgetStoredSignal(); }

  // Alt+M shows the figures of what is in view, with those of a sine, and
  // measures afresh at each zoom and for each new signal; the figures follow
  // the view, measured apart from it.
  void panelMeasuresWhatIsInView() {
    StoreSine(250, 1000);
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* panel = window.findChild<QLabel*>("Measures1");
    QVERIFY(!panel->isVisible());

    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
    window.WaitForFigures();
    QVERIFY(panel->isVisible());
    QCOMPARE(Figure(window, "Échantillons"), 200000.0);
    QVERIFY2(std::abs(Figure(window, "Fréquence") - 250) < 0.01, qPrintable(Panel(window)));
    QVERIFY2(std::abs(Figure(window, "Période") - 0.004) < 1e-7, qPrintable(Panel(window)));
    const double volts = 1000 * 20.0 / 4096;
    QVERIFY2(std::abs(Figure(window, "Valeur efficace (AC)") - volts / std::sqrt(2)) < 1e-3,
             qPrintable(Panel(window)));
    QVERIFY2(std::abs(Figure(window, "Amplitude du sinus") - volts) < 1e-3,
             qPrintable(Panel(window)));
    QVERIFY2(std::abs(Figure(window, "Nombre effectif de bits") - 12) < 0.3,
             qPrintable(Panel(window)));
    // Nothing clipped to tell of.
    QVERIFY2(std::isnan(Figure(window, "Écrêtés")), qPrintable(Panel(window)));

    // Half a period in view, as "carvelo mesures --debut=0 --fin=0.002" has
    // it: 50 samples, and no frequency. The figures follow the time in view
    // last asked for, whatever came before.
    window.ShowTimes(0.0, 1.0);
    window.ShowTimes(0.0, 0.002);
    window.WaitForFigures();
    QCOMPARE(Figure(window, "Échantillons"), 50.0);
    QVERIFY2(std::isnan(Figure(window, "Fréquence")), qPrintable(Panel(window)));
    QVERIFY2(std::abs(Figure(window, "Maximum") - volts) < 0.01, qPrintable(Panel(window)));

    // A new signal at the same frequency keeps the zoom and is measured.
    StoreSine(250, 2047);
    window.ShowSignal();
    window.WaitForFigures();
    QCOMPARE(Figure(window, "Échantillons"), 50.0);
    QVERIFY2(std::abs(Figure(window, "Maximum") - 2047 * 20.0 / 4096) < 0.01,
             qPrintable(Panel(window)));

    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
    QVERIFY(!panel->isVisible());
  }

  // A file taken on a trigger at sample 20000 that lost 100 periods before
  // sample 10000, opened: the panel's figures of a stretch in view are those
  // "carvelo mesures" prints for the same stretch, to the last digit, and a
  // red line tops the panel while the stretch holds the gap.
  void panelReadsWhatTheCommandLinePrints_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<bool>("gap");
    QTest::newRow("AcrossTheGap") << -0.41 << -0.39 << true;
    QTest::newRow("BeforeTheGap") << -0.6 << -0.5 << false;
    QTest::newRow("FromTheTrigger") << 0.0 << 1.5 << false;
  }

  void panelReadsWhatTheCommandLinePrints() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(bool, gap);
    StoreSine(1234.5, 1900);
    StoredSignal signal = CurrentSignal();
    signal.origin = "simulated sine:1234.5";
    signal.acquiredAt = "2026-12-15T09:30:00Z";
    signal.report = OperationReport{};
    signal.report->nominal = NominalDuration(25'000);
    signal.report->measured = NominalDuration(25'000, SampleCount + 100);
    signal.report->lostPeriods = 100;
    signal.report->gaps = {{10'000, 100}};
    signal.trigger = TriggerMark{Slope::Rising, 0.0, 20'000};
    QTemporaryDir folder;
    const std::string path = folder.filePath("declenche.csv").toStdString();
    WriteSignalFile(path, signal);
    ReplaceSignal(ReadSignalFile(path));

    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
    window.ShowTimes(low, high);
    window.WaitForFigures();
    QVERIFY(window.Figures() != nullptr);

    MeasuresOptions options;
    options.file = path;
    options.start = low;
    options.end = high;
    std::ostringstream out;
    std::ostringstream err;
    QCOMPARE(RunMeasures(options, {out, err, nullptr}), ExitDone);
    std::string panel;
    for (const std::string& line : MeasurementLines(window.Figures()->figures)) {
      panel += line + '\n';
    }
    QCOMPARE(QString::fromStdString(panel), QString::fromStdString(out.str()));

    auto* measures = window.findChild<MeasuresPanel*>("Measures1");
    QCOMPARE(measures->MarksGaps(), gap);
    QCOMPARE(measures->grab().toImage().pixelColor(measures->width() / 2, 1) == QColor(Qt::red),
             gap);
    QVERIFY2(Panel(window).startsWith(gap ? "Périodes perdues : 100 en 1 trou\n"
                                          : "Périodes perdues : 0\n"),
             qPrintable(Panel(window)));
  }

  // Another tool's 1000 samples, repeated to fill the table: the repetition
  // is drawn, and never measured.
  void panelMeasuresAShortFileOnItsOwnSamples() {
    StoreSine(250, 1000);
    SignalInfo.ownSamples = 1000;
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
    window.WaitForFigures();
    QCOMPARE(Figure(window, "Échantillons"), 1000.0);
    window.ShowTimes(1.0, 2.0);
    window.WaitForFigures();
    QCOMPARE(Panel(window), QString("Aucun échantillon du signal dans la vue"));
    QVERIFY(window.Figures() == nullptr);
  }

  // Alt+S draws the spectrum of the time in view, its peak marked at the
  // sine's frequency and RMS level; the zoom and the cursors then work in Hz;
  // a new signal is drawn afresh; Alt+S again brings the time view back.
  void spectrumOfTheTimeInView() {
    StoreSine(250, 1000);
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.ShowTimes(1.0, 2.0);

    QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
    window.WaitForFigures();
    QValueAxis* frequency = Axis(window, Qt::Horizontal);
    QCOMPARE(frequency->titleText(), "Fréquence (Hz)");
    QCOMPARE(Axis(window, Qt::Vertical)->titleText(), "Amplitude (dBV)");
    QCOMPARE(frequency->min(), 0.0);
    QCOMPARE(frequency->max(), 12500.0);
    const double dbv = 20 * std::log10(1000 * 20.0 / 4096 / std::sqrt(2));
    QCOMPARE(PeakMark(window).size(), 1);
    QVERIFY2(std::abs(PeakMark(window)[0].x() - 250) < 0.1,
             qPrintable(QString::number(PeakMark(window)[0].x())));
    QVERIFY2(std::abs(PeakMark(window)[0].y() - dbv) < 0.1,
             qPrintable(QString::number(PeakMark(window)[0].y())));
    QVERIFY(Axis(window, Qt::Vertical)->max() > dbv);
    // Levels in tens of decibels; the peak's frequency and level beside it.
    const double step = Axis(window, Qt::Vertical)->tickInterval();
    QVERIFY2(step == 10 || step == 20, qPrintable(QString::number(step)));
    QStringList written;
    for (QGraphicsItem* item : Chart(window)->scene()->items()) {
      const auto* text = dynamic_cast<QGraphicsSimpleTextItem*>(item);
      if (text != nullptr && text->isVisible() && text->text().contains("dBV")) {
        written << text->text();
      }
    }
    QCOMPARE(written,
             QStringList{"250,00 Hz ; " + QLocale(QLocale::French).toString(dbv, 'f', 1) + " dBV"});

    // Zoomed around the centre, still along the frequencies.
    QWidget* view = window.findChild<QChartView*>("View1");
    view->setFocus();
    for (int press = 0; press < 10; ++press) QTest::keyClick(view, Qt::Key_Plus);
    QVERIFY2(frequency->max() - frequency->min() < 0.2 * 12500,
             qPrintable(QStringLiteral("%1 to %2").arg(frequency->min()).arg(frequency->max())));
    QCOMPARE(frequency->titleText(), "Fréquence (Hz)");

    window.ShowWholeSignal();
    window.SetCursors(250, 2000);
    QVERIFY2(std::abs(ReadoutDbv(window, "a1") - dbv) < 0.2,
             qPrintable(window.findChild<QLabel*>("Readout1")->text()));
    QVERIFY(ReadoutDbv(window, "a2") < dbv - 60);

    // The arrows move the cursor Tab picked by a pixel column of frequencies.
    const double column = 12500 / Chart(window)->plotArea().width();
    const double f1 = ReadoutHz(window, "f1");
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Tab);
    QTest::keyClick(view, Qt::Key_Left);
    QVERIFY2(std::abs(ReadoutHz(window, "f2") - (2000 - column)) < column,
             qPrintable(window.findChild<QLabel*>("Readout1")->text()));
    QCOMPARE(ReadoutHz(window, "f1"), f1);

    StoreSine(1000, 1000);
    window.ShowSignal();
    window.WaitForFigures();
    QVERIFY(std::abs(PeakMark(window)[0].x() - 1000) < 0.1);

    // Another time in view: the spectrum is of it, and the time view comes
    // back there.
    window.ShowTimes(3.0, 3.5);
    window.WaitForFigures();
    QVERIFY(std::abs(PeakMark(window)[0].x() - 1000) < 0.1);
    QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
    QCOMPARE(Axis(window, Qt::Horizontal)->titleText(), "Temps (ms)");
    QCOMPARE(Axis(window, Qt::Horizontal)->min(), 3000.0);
    QCOMPARE(Axis(window, Qt::Horizontal)->max(), 3500.0);
    QCOMPARE(Axis(window, Qt::Vertical)->titleText(), "Tension (V)");
    QCOMPARE(Axis(window, Qt::Vertical)->max(), 10.0);
    QVERIFY(PeakMark(window).isEmpty());
  }

  // A picture of the plot with its measurements, by the file's extension;
  // neither an unknown extension nor a file that cannot be written leaves
  // anything behind.
  void exportWritesPictures_data() {
    QTest::addColumn<QString>("name");
    QTest::newRow("PNG") << "trace.png";
    QTest::newRow("SVG") << "trace.SVG";
    QTest::newRow("PDF") << "trace.pdf";
  }

  void exportWritesPictures() {
    QFETCH(QString, name);
    StoreSine(250, 1000);
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
    QTemporaryDir folder;
    const QString path = folder.filePath(name);

    window.ExportPicture(path);

    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    const QSize area = window.PictureArea().size();
    if (name.endsWith("png")) {
      const QImage picture = QImage::fromData(bytes, "PNG");
      QCOMPARE(picture.size(), area * 2);
      // The curve is drawn.
      int blue = 0;
      for (int y = 0; y < picture.height(); ++y) {
        for (int x = 0; x < picture.width(); ++x)
          blue += picture.pixelColor(x, y) == QColor(0, 0, 160);
      }
      QVERIFY2(blue > 1000, qPrintable(QString::number(blue)));
    } else if (name.endsWith("SVG")) {
      QVERIFY(bytes.contains("<svg"));
      QVERIFY(bytes.contains(
          QStringLiteral("viewBox=\"0 0 %1 %2\"").arg(area.width()).arg(area.height()).toUtf8()));
      QVERIFY(bytes.contains("<polyline"));
    } else {
      QVERIFY(bytes.startsWith("%PDF-"));
      // A4 in landscape, in points.
      QVERIFY2(bytes.contains("/MediaBox [0 0 842.000000 595.000000]"),
               bytes.mid(bytes.indexOf("MediaBox"), 60).constData());
    }

    QVERIFY_THROWS_EXCEPTION(PictureError, window.ExportPicture(folder.filePath("trace.gif")));
    QVERIFY_THROWS_EXCEPTION(PictureError,
                             window.ExportPicture(folder.filePath("absent/trace.png")));
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files), QStringList{QFileInfo(path).fileName()});
  }

  // A picture says what it shows above the plot: the file's name (or the
  // title given), when the signal was acquired, in local time, the time
  // drawn, and the settings line, which the window shows underneath; the
  // cursors and the zoom are the window's.
  void pictureHasATitleBlock() {
    StoreSine(250, 1000);
    SignalInfo.acquiredAt = "2026-12-15T09:30:00Z";
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.SetSignalName("mesure.csv");
    window.ShowTimes(1.0, 2.0);
    window.SetCursors(1.25, 1.5);
    QTemporaryDir folder;
    const auto text = [&folder, &window](const QString& title) {
      const QString path = folder.filePath("trace.svg");
      window.ExportPicture(path, title);
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    };

    const QString svg = text({});
    QVERIFY(svg.contains(">mesure.csv<"));
    QVERIFY2(svg.contains("Acquis le 15/12/2026 à 09:30:00 (UTC), tracé de 1,00000 s à "
                          "2,00000 s"),
             qPrintable(svg));
    QVERIFY(svg.contains(
        window.findChild<QLabel*>("Settings1")->text().toHtmlEscaped().section('(', 0, 0)));
    // The readout keeps its items whole with unbreakable spaces.
    QVERIFY(svg.contains(QString("t1 = 1,25000 s").replace(' ', QChar(0x00A0))));
    QVERIFY(text("Essai <3>").contains("Essai &lt;3&gt;"));
    window.SetSignalName({});
    QVERIFY(text({}).contains(">signal acquis<"));
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::PlotMeasuresTest)
#include "plot_measures_test.moc"
