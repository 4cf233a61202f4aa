#include <QAction>
#include <QLabel>
#include <QLocale>
#include <QTest>
#include <QToolBar>
#include <cmath>
#include <cstdint>
#include <numbers>

#include "program.h"
#include "signal/signal_table.h"
#include "windows/look.h"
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

}  // namespace

class PlotMeasuresTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseClassicLook(*qApp); }

  void init() { ForgetStoredSignal(); }

  // Alt+M shows the figures of what is in view, with those of a sine, and
  // measures afresh at each zoom and for each new signal.
  void panelMeasuresWhatIsInView() {
    StoreSine(250, 1000);
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* panel = window.findChild<QLabel*>("Measures1");
    QVERIFY(!panel->isVisible());

    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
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

    // Half a period in view: 51 samples and no frequency.
    window.ShowTimes(0.0, 0.002);
    QCOMPARE(Figure(window, "Échantillons"), 51.0);
    QVERIFY2(std::isnan(Figure(window, "Fréquence")), qPrintable(Panel(window)));
    QVERIFY2(std::abs(Figure(window, "Maximum") - volts) < 0.01, qPrintable(Panel(window)));

    // A new signal at the same frequency keeps the zoom and is measured.
    StoreSine(250, 2047);
    window.ShowSignal();
    QCOMPARE(Figure(window, "Échantillons"), 51.0);
    QVERIFY2(std::abs(Figure(window, "Maximum") - 2047 * 20.0 / 4096) < 0.01,
             qPrintable(Panel(window)));

    QTest::keyClick(&window, Qt::Key_M, Qt::AltModifier);
    QVERIFY(!panel->isVisible());
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::PlotMeasuresTest)
#include "plot_measures_test.moc"
