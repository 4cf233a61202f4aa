#include "windows/plot_window.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <chrono>
#include <cstdint>

#include "program.h"
#include "signal/signal_table.h"
#include "windows/controls.h"
#include "windows/look.h"

namespace carvelo::testing {
namespace {

using namespace std::chrono_literals;

// Fills the table as an acquisition would: factors, frequency, and every
// sample at `code`.
void StoreSignal(std::uint16_t rangeFactor, std::uint16_t resolutionFactor, std::uint16_t code,
                 std::uint32_t frequency = 25000) {
  SignalTable[RangeFactorIndex] = rangeFactor;
  SignalTable[ResolutionFactorIndex] = resolutionFactor;
  std::fill(SignalTable.begin() + FirstSampleIndex, SignalTable.end(), code);
  SignalInfo.frequency = frequency;
}

std::uint16_t& Sample(std::size_t index) {
  return SignalTable[FirstSampleIndex + index];
}

QString LineText(const QWidget& window, const char* name) {
  return window.findChild<QLabel*>(name)->text();
}

QChartView* View(const QWidget& window) {
  return window.findChild<QChartView*>("View1");
}

QValueAxis* Axis(const QWidget& window, Qt::Orientation orientation) {
  return qobject_cast<QValueAxis*>(View(window)->chart()->axes(orientation).front());
}

QLineSeries* Trace(const QWidget& window) {
  return qobject_cast<QLineSeries*>(View(window)->chart()->series().front());
}

QAction* ToolbarAction(const QWidget& window, const QString& text) {
  for (QAction* action : window.findChild<QToolBar*>("ToolBar1")->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

// Where a value of the chart shows in the view's viewport.
QPoint PointOf(const QWidget& window, QPointF value) {
  QChartView* view = View(window);
  return view->mapFromScene(view->chart()->mapToPosition(value, Trace(window)));
}

void Mouse(QWidget& window, QEvent::Type type, QPoint at, Qt::MouseButton button,
           Qt::MouseButtons held, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  QWidget* target = View(window)->viewport();
  QMouseEvent event(type, at, target->mapToGlobal(at), button, held, modifiers);
  QApplication::sendEvent(target, &event);
}

void Drag(QWidget& window, QPoint from, QPoint to, Qt::MouseButton button,
          Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
  Mouse(window, QEvent::MouseButtonPress, from, button, button, modifiers);
  Mouse(window, QEvent::MouseMove, (from + to) / 2, Qt::NoButton, button, modifiers);
  Mouse(window, QEvent::MouseMove, to, Qt::NoButton, button, modifiers);
  Mouse(window, QEvent::MouseButtonRelease, to, button, Qt::NoButton, modifiers);
}

QWidget* PlotWindow(const QWidget& Form1) {
  return Form1.findChild<QWidget*>("PlotWindow");
}

// The time after `name = ` in the cursor readout, in seconds.
double ReadoutSeconds(const QWidget& window, const QString& name) {
  const QStringList words =
      LineText(window, "Readout1").section(name + " = ", 1).split(' ').mid(0, 2);
  const double number = QLocale(QLocale::French).toDouble(words[0]);
  if (words[1] == "ms") return number / 1e3;
  if (words[1] == "µs") return number / 1e6;
  return number;
}

}  // namespace

class PlotWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseClassicLook(*qApp); }

  void init() { ForgetStoredSignal(); }

  // Below "M", disabled until a signal is stored; then the button or Ctrl+T
  // open the window, and the three action buttons' states leave it alone.
  void plotButtonWaitsForAStoredSignal() {
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    auto* button = program.Find<QPushButton>("Button2");
    QCOMPARE(button->parentWidget(), &program.Form1);
    QCOMPARE(button->geometry(), QRect(169, 168, 25, 25));
    QCOMPARE(button->toolTip(), "Tracé du signal (Ctrl+T)");
    QVERIFY(!button->icon().isNull());
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(!button->isEnabled());

    QTest::mouseClick(button, Qt::LeftButton);
    QTest::keyClick(&program.Form1, Qt::Key_T, Qt::ControlModifier);
    QCOMPARE(PlotWindow(program.Form1), nullptr);

    // A failed acquisition stores nothing.
    QTest::keyClicks(program.Find<QComboBox>("ComboBox1")->lineEdit(), "0");
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QCOMPARE(answerer.Captions(), QStringList({"Carvelo", "Carvelo"}));
    QVERIFY(!button->isEnabled());

    program.Find<DropDownList>("ComboBox1")->Select(2);
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QVERIFY(button->isEnabled());
    program.Form1.DisableButtons();
    QVERIFY(button->isEnabled());
    program.Form1.EnableButtons();

    QTest::keyClick(&program.Form1, Qt::Key_T, Qt::ControlModifier);
    QWidget* window = PlotWindow(program.Form1);
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowExposed(window));
    QCOMPARE(window->windowTitle(), "Tracé");
    QVERIFY(window->isWindow());
    QCOMPARE(window->size(), QSize(800, 450));
  }

  // A second click brings the one window back to the front; each acquisition
  // redraws it, keeping the zoom while the frequency and range stay.
  void plotWindowFollowsTheStoredSignal() {
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    QVERIFY(program.Start());
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QTest::mouseClick(program.Find("Button2"), Qt::LeftButton);
    QWidget* window = PlotWindow(program.Form1);
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(LineText(*window, "Settings1").startsWith("25000 Hz, ±10 V, 12 bits"));
    program.Form1.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&program.Form1));

    QTest::mouseClick(program.Find("Button2"), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(program.Form1.findChildren<TPlotWindow*>().size(), 1);

    QValueAxis* time = Axis(*window, Qt::Horizontal);
    time->setRange(1.0, 2.0);
    program.card.SetFixedCode(4095);
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QCOMPARE(time->min(), 1.0);
    QCOMPARE(time->max(), 2.0);
    QVERIFY(LineText(*window, "Settings1").contains("200000 échantillons écrêtés"));
    QVERIFY(Trace(*window)->count() > 0);
    for (const QPointF& point : Trace(*window)->points()) QCOMPARE(point.y(), 10.0 - 20.0 / 4096);

    Choose(*program.Find<QComboBox>("ComboBox1"), 4);
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QVERIFY(LineText(*window, "Settings1").startsWith("50000 Hz"));
    QCOMPARE(time->min(), 0.0);
    QCOMPARE(time->max(), 4.0);
  }

  // "Enregistrer…" and "Ouvrir…" in the toolbar save and open the stored
  // signal through the standard file dialog; a shorter foreign file opened
  // there is repeated, and the settings line says so.
  void toolbarSavesAndOpensTheSignal() {
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    QVERIFY(program.Start());
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QTest::mouseClick(program.Find("Button2"), Qt::LeftButton);
    QWidget* window = PlotWindow(program.Form1);
    QVERIFY(window != nullptr);
    QTemporaryDir folder;
    const QString saved = folder.filePath("signal.csv");
    const QString foreign = folder.filePath("volts.csv");
    {
      QFile file(foreign);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write("volts\n1.25\n-2.5\n");
    }
    const auto table = SignalTable;
    QString answered;
    const auto answer = [&answered](const QString& path) {
      QTimer::singleShot(0, [&answered, path] {
        auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (dialog == nullptr) return;
        answered = dialog->windowTitle();
        dialog->selectFile(path);
        QMetaObject::invokeMethod(dialog, &QDialog::accept);
      });
    };
    const auto trigger = [window](const char* name) {
      window->findChild<QToolBar*>("ToolBar1")->findChild<QAction*>(name)->trigger();
    };

    answer(saved);
    trigger("Save");
    QCOMPARE(answered, "Enregistrer le signal");
    QVERIFY(QFile::exists(saved));

    answer(foreign);
    trigger("Open");
    QCOMPARE(answered, "Ouvrir un signal");
    QCOMPARE(SignalTable[FirstSampleIndex], 2048 + 256);
    QCOMPARE(SignalTable[FirstSampleIndex + 1], 2048 - 512);
    QCOMPARE(SignalTable[FirstSampleIndex + 2], 2048 + 256);
    QVERIFY(LineText(*window, "Settings1").contains("\n"));

    answer(saved);
    trigger("Open");
    QVERIFY(SignalTable == table);
    QVERIFY(!LineText(*window, "Settings1").contains("\n"));
  }

  void settingsLineStatesHowTheSignalWasTaken_data() {
    QTest::addColumn<int>("rangeFactor");
    QTest::addColumn<int>("resolutionFactor");
    QTest::addColumn<int>("clipped");
    QTest::addColumn<bool>("report");
    QTest::addColumn<QString>("line");
    const QString all = "200000 échantillons, ";
    QTest::newRow("±10 V, 12 bits")
        << 1 << 1 << 12 << false
        << "25000 Hz, ±10 V, 12 bits (pas : 4,88 mV), " + all + "12 échantillons écrêtés";
    QTest::newRow("±5 V, 12 bits")
        << 2 << 1 << 0 << false
        << "25000 Hz, ±5 V, 12 bits (pas : 2,44 mV), " + all + "0 échantillon écrêté";
    QTest::newRow("±2,5 V, 8 bits")
        << 4 << 16 << 1 << false
        << "25000 Hz, ±2,5 V, 8 bits (pas : 19,5 mV), " + all + "1 échantillon écrêté";
    QTest::newRow("±1,25 V, 6 bits")
        << 8 << 64 << 5 << false
        << "25000 Hz, ±1,25 V, 6 bits (pas : 39,1 mV), " + all + "5 échantillons écrêtés";
    QTest::newRow("±1,25 V, 12 bits")
        << 8 << 1 << 2 << false
        << "25000 Hz, ±1,25 V, 12 bits (pas : 610 µV), " + all + "2 échantillons écrêtés";
    QTest::newRow("±10 V, 6 bits, with the timing report")
        << 1 << 64 << 3 << true
        << "25000 Hz, ±10 V, 6 bits (pas : 313 mV), " + all +
               "3 échantillons écrêtés, durée mesurée 8,0122 s, 305 périodes perdues";
  }

  // Samples one step inside either end do not count as clipped; those at
  // either end do, and are marked in red where they are drawn.
  void settingsLineStatesHowTheSignalWasTaken() {
    QFETCH(int, rangeFactor);
    QFETCH(int, resolutionFactor);
    QFETCH(int, clipped);
    QFETCH(bool, report);
    QFETCH(QString, line);
    const auto top = static_cast<std::uint16_t>(4096 / resolutionFactor - 1);
    StoreSignal(static_cast<std::uint16_t>(rangeFactor),
                static_cast<std::uint16_t>(resolutionFactor),
                static_cast<std::uint16_t>((top + 1) / 2));
    Sample(10) = 1;
    Sample(20) = static_cast<std::uint16_t>(top - 1);
    for (int i = 0; i < clipped; ++i) {
      Sample(static_cast<std::size_t>(1000 + 15000 * i)) = i % 2 == 0 ? 0 : top;
    }
    if (report) SignalInfo.report = MakeOperationReport(25000, 8'012'200'000ns);

    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(LineText(window, "Settings1"), line);
    auto* marks = qobject_cast<QXYSeries*>(View(window)->chart()->series().back());
    QCOMPARE(marks->count(), clipped);
    QCOMPARE(Axis(window, Qt::Vertical)->max(), 10.0 / rangeFactor);
  }

  void cursorsReadTimesAndVoltages_data() {
    QTest::addColumn<double>("t1");
    QTest::addColumn<double>("t2");
    QTest::addColumn<QString>("readout");
    const QString gap = "    ";
    QTest::newRow("20 ms apart") << 0.01 << 0.03
                                 << "t1 = 10,0000 ms" + gap + "t2 = 30,0000 ms" + gap +
                                        "Δt = 20,0000 ms" + gap + "1/Δt = 50,00 Hz" + gap +
                                        "v1 = -8,779 V" + gap + "v2 = -6,338 V" + gap +
                                        "Δv = 2,441 V";
    // Between samples, each cursor goes to the nearest one.
    QTest::newRow("ten samples apart, backwards")
        << 2.50041 << 2.500005
        << "t1 = 2,50040 s" + gap + "t2 = 2,50000 s" + gap + "Δt = -400,000 µs" + gap +
               "1/Δt = 2,500 kHz" + gap + "v1 = -4,775 V" + gap + "v2 = -4,824 V" + gap +
               "Δv = -48,83 mV";
  }

  // Sample i holds code i modulo 4096, at 25000 Hz, ±10 V and 12 bits.
  void cursorsReadTimesAndVoltages() {
    QFETCH(double, t1);
    QFETCH(double, t2);
    QFETCH(QString, readout);
    StoreSignal(1, 1, 0);
    for (std::size_t i = 0; i < SampleCount; ++i) Sample(i) = static_cast<std::uint16_t>(i % 4096);
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY(!window.findChild<QLabel*>("Readout1")->isVisible());

    window.SetCursors(t1, t2);

    QVERIFY(window.findChild<QLabel*>("Readout1")->isVisible());
    QVERIFY(ToolbarAction(window, "Curseurs")->isChecked());
    QCOMPARE(LineText(window, "Readout1"), readout);
  }

  // The toolbar shows the cursors at a third and two thirds of the view; the
  // left button drags one of them.
  void cursorFollowsTheMouse() {
    StoreSignal(1, 1, 2048);
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    ToolbarAction(window, "Curseurs")->trigger();
    QCOMPARE(ReadoutSeconds(window, "t1"), 2.66668);
    QCOMPARE(ReadoutSeconds(window, "t2"), 5.33332);
    const double secondsPerPixel = 8.0 / View(window)->chart()->plotArea().width();

    Drag(window, PointOf(window, {8.0 / 3, 0}), PointOf(window, {1.0, 0}), Qt::LeftButton);

    QVERIFY(std::abs(ReadoutSeconds(window, "t1") - 1.0) < secondsPerPixel);
    QCOMPARE(ReadoutSeconds(window, "t2"), 5.33332);
    QCOMPARE(Axis(window, Qt::Horizontal)->min(), 0.0);
  }

  void zoomToABoxAndBack_data() {
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("modifiers");
    QTest::newRow("right button") << int(Qt::RightButton) << int(Qt::NoModifier);
    QTest::newRow("Ctrl and left button") << int(Qt::LeftButton) << int(Qt::ControlModifier);
  }

  // The box sets both axes; the trace is drawn afresh for the time in view, at
  // most two samples a pixel column, a spike included. Home shows it all.
  void zoomToABoxAndBack() {
    QFETCH(int, button);
    QFETCH(int, modifiers);
    StoreSignal(1, 1, 2048);
    Sample(30'000) = 3000;
    TPlotWindow window(nullptr);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    const QPoint from = PointOf(window, {1.1, 5.0});
    const QPoint to = PointOf(window, {1.3, -2.5});
    QChart* chart = View(window)->chart();
    const QPointF fromValue = chart->mapToValue(View(window)->mapToScene(from), Trace(window));
    const QPointF toValue = chart->mapToValue(View(window)->mapToScene(to), Trace(window));

    Drag(window, from, to, static_cast<Qt::MouseButton>(button),
         static_cast<Qt::KeyboardModifiers>(modifiers));

    QValueAxis* time = Axis(window, Qt::Horizontal);
    QValueAxis* volts = Axis(window, Qt::Vertical);
    QCOMPARE(time->min(), fromValue.x());
    QCOMPARE(time->max(), toValue.x());
    QCOMPARE(volts->min(), toValue.y());
    QCOMPARE(volts->max(), fromValue.y());
    const QList<QPointF> points = Trace(window)->points();
    QVERIFY(points.size() <= 2 * std::ceil(chart->plotArea().width()) + 2);
    QCOMPARE(points.front().x(), std::ceil(time->min() * 25000 - 1) / 25000);
    QCOMPARE(points.back().x(), std::floor(time->max() * 25000 + 1) / 25000);
    QVERIFY(points.contains(QPointF(1.2, (3000 - 2048) * 20.0 / 4096)));

    QTest::keyClick(View(window), Qt::Key_Home);

    QCOMPARE(time->min(), 0.0);
    QCOMPARE(time->max(), 8.0);
    QCOMPARE(volts->min(), -10.0);
    QCOMPARE(volts->max(), 10.0);
  }

  // Time counts from the trigger sample, the trigger's level dashed across
  // the whole signal and a mark where it fired; panning keeps to the signal.
  // A signal taken at once counts from 0 again.
  void triggeredSignalCountsTimeFromTheTrigger() {
    StoreSignal(1, 1, 2048);
    Sample(20'000) = 2560;
    SignalInfo.trigger = TriggerMark{Slope::Rising, 2.5, 20'000};
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QValueAxis* time = Axis(window, Qt::Horizontal);
    QCOMPARE(time->min(), -0.8);
    QCOMPARE(time->max(), 7.2);
    const QList<QAbstractSeries*> series = View(window)->chart()->series();
    auto* level = qobject_cast<QLineSeries*>(series[1]);
    auto* mark = qobject_cast<QScatterSeries*>(series[2]);
    QVERIFY(level != nullptr && mark != nullptr);
    QCOMPARE(level->points(), (QList<QPointF>{{-0.8, 2.5}, {7.2, 2.5}}));
    QCOMPARE(level->pen().style(), Qt::DashLine);
    QCOMPARE(mark->points(), (QList<QPointF>{{0.0, 2.5}}));
    QVERIFY(Trace(window)->points().contains(QPointF(0.0, 2.5)));
    QVERIFY(LineText(window, "Settings1").endsWith(", déclenchement : front montant à 2,5 V"));

    window.SetCursors(0.0, -0.8);
    QCOMPARE(ReadoutSeconds(window, "t1"), 0.0);
    QCOMPARE(ReadoutSeconds(window, "t2"), -0.8);
    QVERIFY(LineText(window, "Readout1").contains("v1 = 2,500 V"));

    time->setRange(-0.5, 0.5);
    Drag(window, PointOf(window, {0.2, 0.0}), PointOf(window, {0.6, 0.0}), Qt::LeftButton);
    QCOMPARE(time->min(), -0.8);
    QCOMPARE(time->max(), 0.2);
    window.ShowWholeSignal();
    QCOMPARE(time->min(), -0.8);

    SignalInfo.trigger.reset();
    window.ShowSignal();
    QCOMPARE(time->min(), 0.0);
    QCOMPARE(time->max(), 8.0);
    QVERIFY(level->points().isEmpty());
    QVERIFY(mark->points().isEmpty());
  }

  // The time under the pointer stays there; the wheel never zooms out past
  // the whole signal.
  void wheelZoomsTimeAroundThePointer() {
    StoreSignal(1, 1, 2048);
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QValueAxis* time = Axis(window, Qt::Horizontal);
    const QPoint at = PointOf(window, {2.0, 0.0});
    const auto wheel = [&](int notches) {
      QWidget* target = View(window)->viewport();
      QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &event);
    };
    const double under = Trace(window)->chart()->mapToValue(View(window)->mapToScene(at)).x();

    wheel(2);

    QCOMPARE(time->max() - time->min(), 8.0 * 0.64);
    QVERIFY(std::abs((under - time->min()) / (time->max() - time->min()) - under / 8.0) < 1e-9);
    wheel(-5);
    QCOMPARE(time->min(), 0.0);
    QCOMPARE(time->max(), 8.0);
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::PlotWindowTest)
#include "plot_window_test.moc"
