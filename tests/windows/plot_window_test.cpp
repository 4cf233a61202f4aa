#include "windows/plot_window.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGraphicsTextItem>
#include <QHelpEvent>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMouseEvent>
#include <QPushButton>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QTextLayout>
#include <QTimer>
#include <QToolBar>
#include <QToolTip>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <functional>
#include <numbers>
#include <optional>

#include "program.h"
#include "signal/long_signal.h"
#include "signal/signal_table.h"
#include "windows/controls.h"
#include "windows/look.h"
#include "windows/plot_view.h"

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

// The series the chart maps values to its coordinates with.
QLineSeries* Mapping(const QWidget& window) {
  return qobject_cast<QLineSeries*>(View(window)->chart()->series().front());
}

// The points the trace was last drawn through, in the axes' units.
QList<QPointF> TracePoints(const QWidget& window) {
  return window.findChild<PlotView*>("View1")->TracePoints();
}

QAction* ToolbarAction(const QWidget& window, const QString& text) {
  for (QAction* action : window.findChild<QToolBar*>("ToolBar1")->actions()) {
    if (action->text() == text) return action;
  }
  return nullptr;
}

// The time axis's unit and origin, checked against its title: "Temps (ms)",
// or "Temps (µs) depuis 33 min 20,000 s" deep into a long signal.
AxisUnit TimeUnit(const QWidget& window) {
  const AxisUnit unit = window.findChild<PlotView*>("View1")->Unit();
  const QString title = Axis(window, Qt::Horizontal)->titleText();
  static const QList<std::pair<double, QString>> names{
      {3600.0, "h"}, {60.0, "min"}, {1.0, "s"}, {1e-3, "ms"}, {1e-6, "µs"}};
  QString name;
  for (const auto& [factor, text] : names) {
    if (factor == unit.factor) name = text;
  }
  const QString expected = "Temps (" + name + ")";
  const bool agrees =
      unit.origin == 0.0 ? title == expected : title.startsWith(expected + " depuis ");
  return agrees ? unit : AxisUnit{std::nan(""), 0.0, title};
}

double SecondsPerUnit(const QWidget& window) {
  return TimeUnit(window).factor;
}

// The time in view, in seconds, as the time axis shows it.
std::pair<double, double> ShownTimes(const QWidget& window) {
  const QValueAxis* time = Axis(window, Qt::Horizontal);
  const AxisUnit unit = TimeUnit(window);
  return {unit.FromAxis(time->min()), unit.FromAxis(time->max())};
}

// Whether the view shows `low` to `high` seconds, to the nanosecond; what it
// shows otherwise.
bool Shows(const QWidget& window, double low, double high) {
  const auto [shownLow, shownHigh] = ShownTimes(window);
  return std::abs(shownLow - low) < 1e-9 && std::abs(shownHigh - high) < 1e-9;
}

QByteArray ShownText(const QWidget& window) {
  const auto [low, high] = ShownTimes(window);
  return QStringLiteral("shown: %1 to %2 s").arg(low, 0, 'g', 12).arg(high, 0, 'g', 12).toUtf8();
}

// Where a time in seconds and a voltage show in the view's viewport.
QPoint PointOf(const QWidget& window, QPointF secondsAndVolts) {
  QChartView* view = View(window);
  const QPointF value(TimeUnit(window).ToAxis(secondsAndVolts.x()), secondsAndVolts.y());
  return view->mapFromScene(view->chart()->mapToPosition(value, Mapping(window)));
}

// The plot area in the viewport's pixels.
QRect PlotArea(const QWidget& window) {
  QChartView* view = View(window);
  return view->mapFromScene(view->chart()->plotArea()).boundingRect();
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

void DoubleClick(QWidget& window, QPoint at) {
  Mouse(window, QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
  Mouse(window, QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
  Mouse(window, QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton);
}

// The colour of a gap's mark.
const QColor GapColour(200, 0, 200);

// The pointer resting at a point of the view, as for a tooltip.
void Hover(QWidget& window, QPoint at) {
  QHelpEvent help(QEvent::ToolTip, at, View(window)->viewport()->mapToGlobal(at));
  QApplication::sendEvent(View(window)->viewport(), &help);
}

QWidget* PlotWindow(const QWidget& Form1) {
  return Form1.findChild<QWidget*>("PlotWindow");
}

// The readout with plain spaces where it keeps its items on one line.
QString Readout(const QWidget& window) {
  return LineText(window, "Readout1").replace(QChar(0x00A0), ' ');
}

// The time after `name = ` in the cursor readout, in seconds.
double ReadoutSeconds(const QWidget& window, const QString& name) {
  const QStringList words = Readout(window).section(name + " = ", 1).split(' ').mid(0, 2);
  const double number = QLocale(QLocale::French).toDouble(words[0]);
  if (words[1] == "ms") return number / 1e3;
  if (words[1] == "µs") return number / 1e6;
  return number;
}

// Handles the next modal window of that kind as soon as it is up.
template <class Modal>
void WhenModal(std::function<void(Modal*)> handle) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [poll, handle] {
    auto* modal = qobject_cast<Modal*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    handle(modal);
  });
  poll->start(0);
}

// The most ticks an axis of the window held at any moment Qt Charts lays
// them out: once both ends of a new range are set (before it tells of the
// range change, and before our own handlers can mend anything), and after each
// change of the tick interval.
class TickWatch {
 public:
  explicit TickWatch(const QWidget& window) {
    for (const Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
      QValueAxis* axis = Axis(window, orientation);
      const auto ticks = [axis] { return (axis->max() - axis->min()) / axis->tickInterval(); };
      // A new range sets its low end, then its high end if that changes.
      QObject::connect(axis, &QValueAxis::minChanged, &context_,
                       [this, ticks] { lowEndOnly_ = ticks(); });
      QObject::connect(axis, &QValueAxis::maxChanged, &context_, [this, ticks] {
        lowEndOnly_.reset();
        Note(ticks());
      });
      QObject::connect(axis, &QValueAxis::rangeChanged, &context_, [this] {
        if (lowEndOnly_) Note(*lowEndOnly_);
        lowEndOnly_.reset();
      });
      QObject::connect(axis, &QValueAxis::tickIntervalChanged, &context_,
                       [this, ticks] { Note(ticks()); });
    }
  }

  double most = 0;

 private:
  void Note(double ticks) { most = std::max(most, ticks); }

  QObject context_;
  std::optional<double> lowEndOnly_;
};

// The texts of the time axis's tick labels, left to right.
QStringList TimeLabels(const QWidget& window) {
  QChartView* view = View(window);
  const QRectF plot = view->chart()->plotArea();
  QList<QGraphicsTextItem*> labels;
  for (QGraphicsItem* item : view->scene()->items()) {
    auto* text = dynamic_cast<QGraphicsTextItem*>(item);
    if (text == nullptr || !text->isVisible()) continue;
    const QRectF place = text->sceneBoundingRect();
    // Below the plot, above the title.
    if (place.top() >= plot.bottom() && place.top() < plot.bottom() + place.height() &&
        !text->toPlainText().startsWith("Temps")) {
      labels << text;
    }
  }
  std::sort(labels.begin(), labels.end(), [](auto* a, auto* b) {
    return a->sceneBoundingRect().left() < b->sceneBoundingRect().left();
  });
  QStringList texts;
  for (const QGraphicsTextItem* label : labels) texts << label->toPlainText();
  return texts;
}

}  // namespace

class PlotWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseClassicLook(*qApp); }

  void init() { ForgetStoredSignal(); }

  // Below "M", disabled until a signal is stored, and drawn grey while it is;
  // then the button or Ctrl+T open the window, and the three action buttons'
  // states leave it alone.
  void plotButtonWaitsForAStoredSignal() {
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    auto* button = program.Find<QPushButton>("Button2");
    QCOMPARE(button->parentWidget(), &program.Form1);
    QCOMPARE(button->geometry(), QRect(169, 168, 25, 25));
    QCOMPARE(button->toolTip(), "Tracé du signal (Ctrl+T)");
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(!button->isEnabled());
    // The picture's own blue shows only on the enabled button; the disabled
    // one is drawn no darker than a disabled caption.
    const auto picture = [button] {
      return button->grab(QRect(QPoint(), button->iconSize()).translated(4, 6)).toImage();
    };
    const auto bluePixels = [&picture] {
      const QImage drawn = picture();
      int blue = 0;
      for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
          const QColor colour = drawn.pixelColor(x, y);
          if (colour.blue() > colour.red() + 60) ++blue;
        }
      }
      return blue;
    };
    const auto darkest = [&picture] {
      const QImage drawn = picture();
      int lightness = 255;
      for (int y = 0; y < drawn.height(); ++y) {
        for (int x = 0; x < drawn.width(); ++x) {
          lightness = std::min(lightness, drawn.pixelColor(x, y).lightness());
        }
      }
      return lightness;
    };
    QVERIFY2(
        darkest() >= button->palette().color(QPalette::Disabled, QPalette::ButtonText).lightness(),
        qPrintable(QString::number(darkest())));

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
    QVERIFY(bluePixels() > 20);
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
  // redraws it, keeping the zoom while the frequency and range stay, and the
  // cursors' times when the frequency changes.
  void plotWindowFollowsTheStoredSignal() {
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    QVERIFY(program.Start());
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QTest::mouseClick(program.Find("Button2"), Qt::LeftButton);
    auto* window = qobject_cast<TPlotWindow*>(PlotWindow(program.Form1));
    QVERIFY(window != nullptr);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QVERIFY(LineText(*window, "Settings1").startsWith("25000 Hz, ±10 V, 12 bits"));
    program.Form1.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&program.Form1));

    QTest::mouseClick(program.Find("Button2"), Qt::LeftButton);
    QVERIFY(QTest::qWaitForWindowActive(window));
    QCOMPARE(program.Form1.findChildren<TPlotWindow*>().size(), 1);

    window->ShowTimes(1.0, 2.0);
    window->SetCursors(1.2, 1.8);
    program.card.SetFixedCode(4095);
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QVERIFY2(Shows(*window, 1.0, 2.0), ShownText(*window));
    QVERIFY(LineText(*window, "Settings1").contains("200000 échantillons écrêtés"));
    QVERIFY(!TracePoints(*window).isEmpty());
    for (const QPointF& point : TracePoints(*window)) QCOMPARE(point.y(), 10.0 - 20.0 / 4096);

    Choose(*program.Find<QComboBox>("ComboBox1"), 4);
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QVERIFY(LineText(*window, "Settings1").startsWith("50000 Hz"));
    QVERIFY2(Shows(*window, 0.0, 4.0), ShownText(*window));
    QCOMPARE(ReadoutSeconds(*window, "t1"), 1.2);
    QCOMPARE(ReadoutSeconds(*window, "t2"), 1.8);
  }

  // "Enregistrer…" and "Ouvrir…" in the toolbar save and open the stored
  // signal through the standard file dialog. A name typed without its
  // extension is asked about before the file with the extension is replaced.
  // A shorter foreign file opened there is repeated: a message says so at
  // once, and so does the settings line; "i" names the file in use.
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
    QStringList seen;
    // Types `path` in the next file dialog and presses Enter, as a user does;
    // then answers the message box that comes, if one is expected.
    const auto choose = [&seen](const QString& path,
                                QMessageBox::StandardButton answer = QMessageBox::NoButton) {
      WhenModal<QFileDialog>([&seen, path, answer](QFileDialog* dialog) {
        seen << dialog->windowTitle();
        if (answer != QMessageBox::NoButton) {
          WhenModal<QMessageBox>([&seen, answer](QMessageBox* box) {
            seen << box->text();
            box->button(answer)->click();
          });
        }
        // Qt's own file dialog names its file name field so.
        auto* name = dialog->findChild<QLineEdit*>("fileNameEdit");
        QVERIFY(name != nullptr);
        dialog->setDirectory(QFileInfo(path).absolutePath());
        name->clear();
        QTest::keyClicks(name, QFileInfo(path).fileName());
        QMetaObject::invokeMethod(dialog, &QDialog::accept);
        // Still up when the question was answered No.
        if (dialog->isVisible()) dialog->reject();
      });
    };
    const auto trigger = [window](const char* name) {
      window->findChild<QToolBar*>("ToolBar1")->findChild<QAction*>(name)->trigger();
    };
    const auto contents = [](const QString& path) {
      QFile file(path);
      return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };

    choose(saved);
    trigger("Save");
    QCOMPARE(seen, QStringList{"Enregistrer le signal"});
    const QByteArray first = contents(saved);
    QVERIFY(first.startsWith("# format: carvelo-signal 2\n"));

    // A name typed without an extension, or with another one, is asked about
    // as the file that would be replaced.
    const QString measure = folder.filePath("mesure.csv");
    const QString notes = folder.filePath("notes.txt.csv");
    QVERIFY(QFile::copy(saved, measure) && QFile::copy(saved, notes));
    SignalTable[FirstSampleIndex] ^= 1;
    seen.clear();
    choose(folder.filePath("mesure"), QMessageBox::No);
    trigger("Save");
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen[1].contains("mesure.csv"), qPrintable(seen[1]));
    QCOMPARE(contents(measure), first);
    seen.clear();
    choose(folder.filePath("notes.txt"), QMessageBox::Yes);
    trigger("Save");
    QCOMPARE(seen.size(), 2);
    QVERIFY2(seen[1].contains("notes.txt.csv"), qPrintable(seen[1]));
    QVERIFY(contents(notes) != first);
    QCOMPARE(QDir(folder.path()).entryList(QDir::Files).size(), 4);
    SignalTable[FirstSampleIndex] ^= 1;

    seen.clear();
    choose(foreign, QMessageBox::Ok);
    trigger("Open");
    QCOMPARE(seen.size(), 2);
    QCOMPARE(seen[0], "Ouvrir un signal");
    QCOMPARE(seen[1], QString::fromStdString(SignalInfo.notice));
    QVERIFY(seen[1].contains("volts.csv"));
    QCOMPARE(SignalTable[FirstSampleIndex], 2048 + 256);
    QCOMPARE(SignalTable[FirstSampleIndex + 1], 2048 - 512);
    QCOMPARE(SignalTable[FirstSampleIndex + 2], 2048 + 256);
    QVERIFY(LineText(*window, "Settings1").contains("\n" + seen[1]));
    QVERIFY2(program.Find("Label7")->toolTip().contains(foreign),
             qPrintable(program.Find("Label7")->toolTip()));

    seen.clear();
    choose(saved);
    trigger("Open");
    QCOMPARE(seen, QStringList{"Ouvrir un signal"});
    QVERIFY(SignalTable == table);
    QVERIFY(!LineText(*window, "Settings1").contains("\n"));
    QVERIFY(program.Find("Label7")->toolTip().contains(saved));

    // After an acquisition, no file is in use.
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QVERIFY(!program.Find("Label7")->toolTip().contains(folder.path()));
  }

  void settingsLineStatesHowTheSignalWasTaken_data() {
    QTest::addColumn<int>("rangeFactor");
    QTest::addColumn<int>("resolutionFactor");
    QTest::addColumn<int>("clipped");
    QTest::addColumn<int>("measuredMilliseconds");
    QTest::addColumn<QString>("line");
    const QString all = "200000 échantillons, ";
    QTest::newRow("±10 V, 12 bits")
        << 1 << 1 << 12 << 0
        << "25000 Hz, ±10 V, 12 bits (pas : 4,88 mV), " + all + "12 échantillons écrêtés";
    QTest::newRow("±5 V, 12 bits")
        << 2 << 1 << 0 << 0
        << "25000 Hz, ±5 V, 12 bits (pas : 2,44 mV), " + all + "0 échantillon écrêté";
    QTest::newRow("±2,5 V, 8 bits")
        << 4 << 16 << 1 << 0
        << "25000 Hz, ±2,5 V, 8 bits (pas : 19,5 mV), " + all + "1 échantillon écrêté";
    QTest::newRow("±1,25 V, 6 bits")
        << 8 << 64 << 5 << 0
        << "25000 Hz, ±1,25 V, 6 bits (pas : 39,1 mV), " + all + "5 échantillons écrêtés";
    QTest::newRow("±1,25 V, 12 bits")
        << 8 << 1 << 2 << 0
        << "25000 Hz, ±1,25 V, 12 bits (pas : 610 µV), " + all + "2 échantillons écrêtés";
    QTest::newRow("±10 V, 6 bits, with the timing report")
        << 1 << 64 << 3 << 8'012
        << "25000 Hz, ±10 V, 6 bits (pas : 313 mV), " + all +
               "3 échantillons écrêtés, durée mesurée 8,0120 s, 300 périodes perdues, non placées";
    QTest::newRow("a period lost per sample")
        << 1 << 1 << 0 << 16'000
        << "25000 Hz, ±10 V, 12 bits (pas : 4,88 mV), " + all +
               "0 échantillon écrêté, durée mesurée 16,0000 s, 200000 périodes perdues, non "
               "placées";
    QTest::newRow("more periods lost than samples")
        << 1 << 1 << 0 << 30'250
        << "25000 Hz, ±10 V, 12 bits (pas : 4,88 mV), " + all +
               "0 échantillon écrêté, durée mesurée 30,2500 s, dépassée de 22,2500 s";
  }

  // Samples one step inside either end do not count as clipped; those at
  // either end do, and are marked in red where they are drawn.
  void settingsLineStatesHowTheSignalWasTaken() {
    QFETCH(int, rangeFactor);
    QFETCH(int, resolutionFactor);
    QFETCH(int, clipped);
    QFETCH(int, measuredMilliseconds);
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
    if (measuredMilliseconds > 0) {
      SignalInfo.report =
          MakeOperationReport(25000, std::chrono::milliseconds(measuredMilliseconds));
    }

    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    QCOMPARE(LineText(window, "Settings1"), line);
    QCOMPARE(window.findChild<PlotView*>("View1")->Dots().size(), clipped);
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
    QCOMPARE(Readout(window), readout);
  }

  // The toolbar shows the cursors at a third and two thirds of the view; the
  // left button drags one of them, and a double click brings the nearer one.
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
    QVERIFY2(Shows(window, 0.0, 8.0), ShownText(window));

    DoubleClick(window, PointOf(window, {4.0, 5.0}));
    QVERIFY(std::abs(ReadoutSeconds(window, "t2") - 4.0) < secondsPerPixel);
    DoubleClick(window, PointOf(window, {2.0, -5.0}));
    QVERIFY(std::abs(ReadoutSeconds(window, "t1") - 2.0) < secondsPerPixel);
    QVERIFY(std::abs(ReadoutSeconds(window, "t2") - 4.0) < secondsPerPixel);
    QVERIFY2(Shows(window, 0.0, 8.0), ShownText(window));
  }

  // Cursors the view leaves behind come back into it, at a third and two
  // thirds, when it zooms; panning leaves them where they are.
  void cursorsStayInTheZoomedView() {
    StoreSignal(1, 1, 2048);
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.SetCursors(1.0, 5.0);

    window.ShowTimes(4.0, 6.0);
    QCOMPARE(ReadoutSeconds(window, "t1"), 4.66668);
    QCOMPARE(ReadoutSeconds(window, "t2"), 5.0);

    QTest::keyClick(View(window), Qt::Key_Plus);
    const auto [low, high] = ShownTimes(window);
    QCOMPARE(high - low, 1.6);
    QVERIFY(low <= ReadoutSeconds(window, "t1") && ReadoutSeconds(window, "t1") <= high);
    QCOMPARE(ReadoutSeconds(window, "t2"), 5.0);

    const double t1 = ReadoutSeconds(window, "t1");
    for (int i = 0; i < 10; ++i) QTest::keyClick(View(window), Qt::Key_Right);
    QVERIFY(ShownTimes(window).first > t1);
    QCOMPARE(ReadoutSeconds(window, "t1"), t1);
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
    const QPointF fromValue = chart->mapToValue(View(window)->mapToScene(from), Mapping(window));
    const QPointF toValue = chart->mapToValue(View(window)->mapToScene(to), Mapping(window));

    Drag(window, from, to, static_cast<Qt::MouseButton>(button),
         static_cast<Qt::KeyboardModifiers>(modifiers));

    QValueAxis* volts = Axis(window, Qt::Vertical);
    QVERIFY2(Shows(window, fromValue.x(), toValue.x()), ShownText(window));
    QCOMPARE(volts->min(), toValue.y());
    QCOMPARE(volts->max(), fromValue.y());
    const QList<QPointF> points = TracePoints(window);
    const double width = chart->plotArea().width();
    QVERIFY(points.size() <= 2 * std::ceil(width) + 2);
    // The samples just outside the view, at their own times.
    const AxisUnit unit = TimeUnit(window);
    QCOMPARE(unit.FromAxis(points.front().x()), std::ceil(fromValue.x() * 25000 - 1) / 25000);
    QCOMPARE(unit.FromAxis(points.back().x()), std::floor(toValue.x() * 25000 + 1) / 25000);
    // The spike, in the column of its time.
    const double spike = (3000 - 2048) * 20.0 / 4096;
    QVERIFY(std::any_of(points.begin(), points.end(), [&](const QPointF& point) {
      return point.y() == spike &&
             std::abs(unit.FromAxis(point.x()) - 1.2) <= (toValue.x() - fromValue.x()) / width;
    }));

    QTest::keyClick(View(window), Qt::Key_Home);

    QVERIFY2(Shows(window, 0.0, 8.0), ShownText(window));
    QCOMPARE(volts->min(), -10.0);
    QCOMPARE(volts->max(), 10.0);
  }

  // Five periods of 40 µs lost before sample 10 and two before sample 30: the
  // samples drawn at their true times, the line broken across each gap and
  // the gap marked on the time axis in magenta, apart from the clipped
  // samples' red, with what it was in its tooltip; the cursors read the true
  // times.
  void gapsShowWhereTheSamplesWereTaken() {
    StoreSignal(1, 1, 2048);
    for (std::size_t i = 0; i < 100; ++i) Sample(i) = i % 2 == 0 ? 1024 : 3072;
    SignalInfo.report = OperationReport{8s, 8s + 280us, 7, {{10, 5}, {30, 2}}, {}};
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(LineText(window, "Settings1").endsWith(", 7 périodes perdues en 2 trous"),
             qPrintable(LineText(window, "Settings1")));
    QVERIFY2(Shows(window, 0.0, 8.00028), ShownText(window));

    constexpr double Period = 40e-6;
    window.ShowTimes(0.0, 40 * Period);
    const QList<QPointF> points = TracePoints(window);
    const auto drawnAt = [&](qsizetype i) { return TimeUnit(window).FromAxis(points[i].x()); };
    QVERIFY(std::abs(drawnAt(9) - 9 * Period) < 1e-12);
    QVERIFY(std::abs(drawnAt(10) - 15 * Period) < 1e-12);
    QVERIFY(std::abs(drawnAt(30) - 37 * Period) < 1e-12);

    // Where the line would run halfway between two samples, and a pixel of
    // the trace's colour near there.
    const QImage image = View(window)->viewport()->grab().toImage();
    const auto traced = [&](double from, double to) {
      const QPoint at = PointOf(window, {(from + to) / 2 * Period, 0.0});
      for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
          if (image.pixelColor(at + QPoint(dx, dy)) == QColor(0, 0, 160)) return true;
        }
      }
      return false;
    };
    QVERIFY(traced(4, 5));
    QVERIFY(!traced(9, 15));
    QVERIFY(!traced(36, 37));
    QVERIFY(traced(37, 38));

    const double bottom = View(window)->chart()->plotArea().bottom();
    const QPoint mark =
        View(window)->mapFromScene(QPointF(PointOf(window, {12 * Period, 0.0}).x(), bottom - 2));
    QCOMPARE(image.pixelColor(mark), GapColour);
    const auto hover = [&](QPoint at) { Hover(window, at); };
    hover(mark - QPoint(0, 40));
    QVERIFY(!QToolTip::isVisible());
    hover(mark);
    QCOMPARE(QToolTip::text(), "5 périodes perdues avant l'échantillon 10");

    // A time inside the first gap is nearer sample 9 than sample 10.
    window.SetCursors(11 * Period, 37 * Period);
    QCOMPARE(ReadoutSeconds(window, "t1"), 9 * Period);
    QCOMPARE(ReadoutSeconds(window, "t2"), 37 * Period);
  }

  // Over the whole signal a pixel column spans hundreds of samples: the mark
  // of three gaps a few samples apart tells how many they are and the
  // periods they lost, a lone gap's mark what it was. Zoomed in, each has
  // its own. The spectrum, which has no time axis, marks none of them.
  void gapsInOnePixelColumnAreCountedTogether() {
    StoreSignal(1, 1, 2048);
    SignalInfo.report =
        OperationReport{8s, 8s + 400us, 10, {{1000, 1}, {1002, 2}, {1004, 3}, {100'000, 4}}, {}};
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    constexpr double Period = 40e-6;
    const double bottom = View(window)->chart()->plotArea().bottom();
    // Where the mark of a gap at `seconds` is.
    const auto mark = [&](double seconds) {
      return View(window)->mapFromScene(
          QPointF(View(window)->mapToScene(PointOf(window, {seconds, 0.0})).x(), bottom - 2));
    };
    const auto tip = [&](QPoint at) {
      Hover(window, at);
      return QToolTip::text();
    };

    QCOMPARE(tip(mark(1001 * Period)),
             "3 trous : 6 périodes perdues, avant les échantillons 1000 à 1004");
    QCOMPARE(tip(mark(100'006 * Period)), "4 périodes perdues avant l'échantillon 100000");

    window.ShowTimes(998 * Period, 1012 * Period);
    QCOMPARE(tip(mark(1002.5 * Period)), "2 périodes perdues avant l'échantillon 1002");

    window.ShowWholeSignal();
    QTest::keyClick(&window, Qt::Key_S, Qt::AltModifier);
    const QImage spectrum = View(window)->viewport()->grab().toImage();
    const QRect plot = PlotArea(window);
    int marked = 0;
    for (int x = plot.left(); x <= plot.right(); ++x) {
      for (int y = plot.bottom() - 8; y <= plot.bottom(); ++y) {
        marked += spectrum.pixelColor(x, y) == GapColour;
      }
    }
    QCOMPARE(marked, 0);
    // A tooltip fades out before it is gone.
    QToolTip::hideText();
    QTRY_VERIFY(!QToolTip::isVisible());
    Hover(window, QPoint(plot.center().x(), plot.bottom() - 2));
    QVERIFY(!QToolTip::isVisible());
  }

  // A new signal at the same frequency but of another span, 4 s having been
  // lost in a gap: a whole view follows it whole, a zoom stays, kept within
  // the new signal.
  void newSignalOfAnotherSpan() {
    StoreSignal(1, 1, 2048);
    const OperationReport lost4s{8s, 12s, 100'000, {{100'000, 100'000}}, {}};
    SignalInfo.report = lost4s;
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QVERIFY2(Shows(window, 0.0, 12.0), ShownText(window));

    SignalInfo.report.reset();
    window.ShowSignal();
    QVERIFY2(Shows(window, 0.0, 8.0), ShownText(window));
    SignalInfo.report = lost4s;
    window.ShowSignal();
    QVERIFY2(Shows(window, 0.0, 12.0), ShownText(window));

    window.ShowTimes(10.0, 11.0);
    SignalInfo.report.reset();
    window.ShowSignal();
    QVERIFY2(Shows(window, 7.0, 8.0), ShownText(window));
    window.ShowTimes(1.0, 2.0);
    SignalInfo.report = lost4s;
    window.ShowSignal();
    QVERIFY2(Shows(window, 1.0, 2.0), ShownText(window));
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

    QVERIFY2(Shows(window, -0.8, 7.2), ShownText(window));
    const QList<QAbstractSeries*> series = View(window)->chart()->series();
    auto* level = qobject_cast<QLineSeries*>(series[1]);
    auto* mark = qobject_cast<QScatterSeries*>(series[2]);
    QVERIFY(level != nullptr && mark != nullptr);
    QCOMPARE(level->points(), (QList<QPointF>{{-0.8, 2.5}, {7.2, 2.5}}));
    QCOMPARE(level->pen().style(), Qt::DashLine);
    QCOMPARE(mark->points(), (QList<QPointF>{{0.0, 2.5}}));
    QVERIFY(LineText(window, "Settings1").endsWith(", déclenchement : front montant à 2,5 V"));

    window.SetCursors(0.0, -0.8);
    QCOMPARE(ReadoutSeconds(window, "t1"), 0.0);
    QCOMPARE(ReadoutSeconds(window, "t2"), -0.8);
    QVERIFY2(Readout(window).contains("v1 = 2,500 V"), qPrintable(Readout(window)));
    QVERIFY2(Readout(window).contains("Δt = -800,000 ms"), qPrintable(Readout(window)));

    // In milliseconds once zoomed in, the level still across the view.
    window.ShowTimes(-0.004, 0.004);
    QCOMPARE(SecondsPerUnit(window), 1e-3);
    QCOMPARE(level->points(), (QList<QPointF>{{-4.0, 2.5}, {4.0, 2.5}}));
    QVERIFY(TracePoints(window).contains(QPointF(0.0, 2.5)));
    window.ShowTimes(-5.0, -4.0);
    QVERIFY2(Shows(window, -0.8, 0.2), ShownText(window));
    window.ShowWholeSignal();
    QVERIFY2(Shows(window, -0.8, 7.2), ShownText(window));

    SignalInfo.trigger.reset();
    window.ShowSignal();
    QVERIFY2(Shows(window, 0.0, 8.0), ShownText(window));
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
    const QPoint at = PointOf(window, {2.0, 0.0});
    const auto wheel = [&](int notches) {
      QWidget* target = View(window)->viewport();
      QWheelEvent event(at, target->mapToGlobal(at), QPoint(), QPoint(0, 120 * notches),
                        Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &event);
    };
    const double under = Mapping(window)->chart()->mapToValue(View(window)->mapToScene(at)).x();

    wheel(2);

    const auto [low, high] = ShownTimes(window);
    QCOMPARE(high - low, 8.0 * 0.64);
    QVERIFY(std::abs((under - low) / (high - low) - under / 8.0) < 1e-9);
    wheel(-5);
    QVERIFY2(Shows(window, 0.0, 8.0), ShownText(window));
  }

  // Without a mouse: the view has the focus and shows it; + and − zoom
  // around the middle, the arrows pan, Home shows it all, C shows or hides
  // the cursors, and Tab picks what the arrows move: the view, cursor 1 or
  // cursor 2.
  void keyboardDrivesThePlot() {
    StoreSignal(1, 1, 2048);
    TPlotWindow window(nullptr);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QChartView* view = View(window);
    QCOMPARE(QApplication::focusWidget(), view);
    const QImage focused = view->viewport()->grab().toImage();
    window.setFocus();
    QVERIFY(view->viewport()->grab().toImage() != focused);
    view->setFocus();
    const auto key = [view](int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
      QTest::keyClick(view, static_cast<Qt::Key>(key), modifiers);
    };
    const auto shown = [&window] { return ShownTimes(window); };
    const double secondsPerPixel = [&] {
      return (shown().second - shown().first) / view->chart()->plotArea().width();
    }();

    key(Qt::Key_Plus);
    QVERIFY2(Shows(window, 0.8, 7.2), ShownText(window));
    key(Qt::Key_Minus);
    QVERIFY2(Shows(window, 0.0, 8.0), ShownText(window));
    key(Qt::Key_Plus);
    key(Qt::Key_Plus);
    QVERIFY2(Shows(window, 1.44, 6.56), ShownText(window));
    key(Qt::Key_Right);
    QVERIFY2(Shows(window, 1.952, 7.072), ShownText(window));
    key(Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY2(Shows(window, 0.0, 5.12), ShownText(window));
    key(Qt::Key_Home);
    QVERIFY2(Shows(window, 0.0, 8.0), ShownText(window));

    key(Qt::Key_C);
    QVERIFY(ToolbarAction(window, "Curseurs")->isChecked());
    QVERIFY(window.findChild<QLabel*>("Readout1")->isVisible());
    const double t1 = ReadoutSeconds(window, "t1");
    const double t2 = ReadoutSeconds(window, "t2");
    key(Qt::Key_Plus);
    const std::pair<double, double> zoomed = shown();

    key(Qt::Key_Tab);
    key(Qt::Key_Right);
    QVERIFY(std::abs(ReadoutSeconds(window, "t1") - (t1 + 0.8 * secondsPerPixel)) < 4e-5);
    QCOMPARE(ReadoutSeconds(window, "t2"), t2);
    QVERIFY2(Shows(window, zoomed.first, zoomed.second), ShownText(window));
    key(Qt::Key_Tab);
    key(Qt::Key_Left, Qt::ShiftModifier);
    QVERIFY(std::abs(ReadoutSeconds(window, "t2") - (t2 - 8 * secondsPerPixel)) < 4e-5);
    QCOMPARE(QApplication::focusWidget(), view);
    key(Qt::Key_Tab);
    key(Qt::Key_Right);
    QVERIFY(shown().first > zoomed.first);
    key(Qt::Key_Backtab, Qt::ShiftModifier);
    const double moved = ReadoutSeconds(window, "t2");
    key(Qt::Key_Left);
    QVERIFY(ReadoutSeconds(window, "t2") < moved);

    key(Qt::Key_C);
    QVERIFY(!ToolbarAction(window, "Curseurs")->isChecked());
    QVERIFY(!window.findChild<QLabel*>("Readout1")->isVisible());
  }

  // Home, "Tout le signal" or another frequency, from a zoomed view, zooming
  // in from the whole signal, a smaller window: at no moment does an axis
  // hold more than a tick per 50 pixels (Qt Charts would build every one of
  // them).
  void ticksStayFewWhateverTheView_data() {
    QTest::addColumn<double>("from");
    QTest::addColumn<double>("to");
    QTest::addColumn<QString>("move");
    QTest::newRow("Home from a second") << 3.0 << 4.0 << "Home";
    QTest::newRow("Home from the narrowest view") << 7.9 << 7.9 << "Home";
    QTest::newRow("Tout le signal from a second") << 3.0 << 4.0 << "Tout le signal";
    QTest::newRow("another frequency in a second") << 3.0 << 4.0 << "another frequency";
    QTest::newRow("the narrowest view from the whole signal") << 0.0 << 8.0 << "narrowest";
    QTest::newRow("a smaller window in a second") << 3.0 << 4.0 << "smaller";
  }

  void ticksStayFewWhateverTheView() {
    QFETCH(double, from);
    QFETCH(double, to);
    QFETCH(QString, move);
    StoreSignal(1, 1, 2048);
    TPlotWindow window(nullptr);
    window.show();
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    window.ShowTimes(from, to);
    QCoreApplication::processEvents();
    const QRectF plot = View(window)->chart()->plotArea();
    TickWatch watch(window);

    if (move == "Home") QTest::keyClick(View(window), Qt::Key_Home);
    if (move == "Tout le signal") ToolbarAction(window, "Tout le signal")->trigger();
    if (move == "another frequency") {
      StoreSignal(1, 1, 2048, 10000);
      window.ShowSignal();
    }
    if (move == "narrowest") window.ShowTimes(0.5, 0.5);
    if (move == "smaller") window.resize(300, 200);
    QCoreApplication::processEvents();

    QVERIFY2(watch.most <= std::max(plot.width(), plot.height()) / 50 + 2,
             qPrintable(QString::number(watch.most)));
    QVERIFY(watch.most > 0);
  }

  // The time axis counts in the unit its span fits, one tick per 60 to 150
  // pixels, its labels written with the digits that tell them apart and no
  // more; past 100000 of its units from zero, from a round time its title
  // gives.
  void timeLabelsFitTheSpan_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<QString>("title");
    QTest::newRow("whole signal") << 0.0 << 8.0 << "Temps (s)";
    QTest::newRow("a second") << 2.0 << 3.0 << "Temps (s)";
    QTest::newRow("0,9 s") << 2.0 << 2.9 << "Temps (ms)";
    QTest::newRow("2 ms") << 2.0 << 2.002 << "Temps (ms)";
    QTest::newRow("800 µs") << 7.9992 << 8.0 << "Temps (µs) depuis 7,999 s";
    QTest::newRow("narrowest") << 4.0 << 4.0 << "Temps (µs) depuis 4,000 s";
  }

  void timeLabelsFitTheSpan() {
    QFETCH(double, low);
    QFETCH(double, high);
    QFETCH(QString, title);
    StoreSignal(1, 1, 2048);
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    window.ShowTimes(low, high);
    QCoreApplication::processEvents();

    QValueAxis* time = Axis(window, Qt::Horizontal);
    QCOMPARE(time->titleText(), title);
    const double pixels =
        time->tickInterval() / (time->max() - time->min()) * PlotArea(window).width();
    QVERIFY2(pixels >= 60 && pixels < 150, qPrintable(QString::number(pixels)));
    const QStringList labels = TimeLabels(window);
    QVERIFY2(labels.size() >= 3, qPrintable(labels.join(" | ")));
    QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
    const bool decimals = labels.front().contains(',');
    for (const QString& label : labels) QCOMPARE(label.contains(','), decimals);
    if (decimals) {
      QVERIFY2(!std::all_of(labels.begin(), labels.end(),
                            [](const QString& label) { return label.endsWith('0'); }),
               qPrintable(labels.join(" | ")));
    }
  }

  // Twelve hours at 100 Hz, read as a recording rather than the table: drawn
  // whole in hours from the pyramid, a lone clipped sample among them still
  // showing as the column's peak and its red dot, down to single samples at
  // their own times; a gap of a million periods is marked and told of.
  void longRecordingIsDrawnWholeAndDownToItsSamples() {
    constexpr std::uint32_t Frequency = 100;
    constexpr std::uint64_t Count = 12 * 3600 * Frequency;
    constexpr std::uint64_t Spike = 3'000'017;
    constexpr std::uint64_t GapAt = 2'000'000;
    std::vector<std::uint16_t> codes(Count);
    for (std::uint64_t i = 0; i < Count; ++i) codes[i] = static_cast<std::uint16_t>(1800 + i % 500);
    codes[Spike] = 4095;
    LongSignalDetails details;
    details.frequency = Frequency;
    const std::vector<PacingGap> gaps{{GapAt, 1'000'000}};
    auto recording =
        std::make_shared<MemorySignal>(std::move(codes), details, LongTimes(Frequency, gaps));
    recording->Scan();
    StoreSignal(1, 1, 2048, Frequency);
    SignalInfo.source = recording;
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    const double whole = (Count + 1'000'000) / double{Frequency};

    QCOMPARE(Axis(window, Qt::Horizontal)->titleText(), "Temps (h)");
    QVERIFY2(Shows(window, 0.0, whole), ShownText(window));
    QVERIFY2(LineText(window, "Settings1").contains("4320000 échantillons, 1 échantillon écrêté"),
             qPrintable(LineText(window, "Settings1")));
    const auto highest = [&] {
      double volts = -20;
      for (const QPointF& point : TracePoints(window)) volts = std::max(volts, point.y());
      return volts;
    };
    QCOMPARE(highest(), 2047 * 20.0 / 4096);
    // Every column from the ramp's foot to its top, whatever the width: the
    // line joining two columns fills a pixel column that holds the middle of
    // none.
    for (const int width : {800, 1000, 1237}) {
      window.resize(width, 560);
      QCoreApplication::processEvents();
      // On screen, and at twice the pixels as a PNG is drawn.
      for (const int scale : {1, 2}) {
        QImage picture(View(window)->viewport()->size() * scale, QImage::Format_ARGB32);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::white);
        View(window)->viewport()->render(&picture);
        const int top = scale * (PointOf(window, {0.0, (2299 - 2048) * 20.0 / 4096}).y() + 2);
        const int bottom = scale * (PointOf(window, {0.0, (1800 - 2048) * 20.0 / 4096}).y() - 2);
        const QRect plot = PlotArea(window);
        // Apart from the gap, where no sample was taken.
        const int gapFrom = scale * (PointOf(window, {GapAt / double{Frequency}, 0.0}).x() - 2);
        const int gapTo =
            scale * (PointOf(window, {(GapAt + 1'000'000) / double{Frequency}, 0.0}).x() + 2);
        int holes = 0;
        for (int x = scale * (plot.left() + 2); x < scale * (plot.right() - 2); ++x) {
          if (x >= gapFrom && x <= gapTo) continue;
          for (int y = top; y < bottom; ++y) {
            if (picture.pixelColor(x, y) != QColor(0, 0, 160)) {
              ++holes;
              break;
            }
          }
        }
        QVERIFY2(holes == 0,
                 qPrintable(QStringLiteral("%1 px at %2×: %3").arg(width).arg(scale).arg(holes)));
        // The clipped sample's dot, drawn over the curve.
        const QPoint spikeAt =
            PointOf(window, {(Spike + 1'000'000) / double{Frequency}, 2047 * 20.0 / 4096}) * scale;
        QCOMPARE(picture.pixelColor(spikeAt), QColor(220, 0, 0));
      }
    }
    const QList<QPointF> dots = window.findChild<PlotView*>("View1")->Dots();
    QCOMPARE(dots.size(), 1);
    QCOMPARE(dots.front().y(), 2047 * 20.0 / 4096);

    // Half an hour counts in minutes; the narrowest view deep into the hour,
    // in milliseconds from its round second, in labels of a few digits.
    window.ShowTimes(3600.0, 5400.0);
    QCOMPARE(Axis(window, Qt::Horizontal)->titleText(), "Temps (min)");
    window.ShowTimes(2000.8466, 2000.8486);
    QCOMPARE(Axis(window, Qt::Horizontal)->titleText(), "Temps (ms) depuis 33 min 20 s");
    for (const QString& label : TimeLabels(window)) QVERIFY2(label.size() <= 6, qPrintable(label));
    // The cursors read hours, minutes and seconds to the sample.
    window.ShowTimes(3723.0, 3724.0);
    window.SetCursors(3723.05, 3723.5);
    QVERIFY2(Readout(window).contains("t1 = 1 h 02 min 03,05 s"), qPrintable(Readout(window)));
    QVERIFY2(Readout(window).contains("Δt = 450,000 ms"), qPrintable(Readout(window)));

    // Five samples around the spike, each at its own time, after the gap.
    const double spikeAt = (Spike + 1'000'000) / double{Frequency};
    window.ShowTimes(spikeAt - 0.02, spikeAt + 0.02);
    const QList<QPointF> points = TracePoints(window);
    QVERIFY2(points.size() >= 5, qPrintable(QString::number(points.size())));
    bool found = false;
    for (const QPointF& point : points) {
      const double seconds = TimeUnit(window).FromAxis(point.x());
      const double index = seconds * Frequency - 1'000'000;
      QVERIFY2(std::abs(index - std::round(index)) < 1e-6, qPrintable(QString::number(index)));
      const auto sample = static_cast<std::uint64_t>(std::llround(index));
      const double volts =
          sample == Spike ? 2047 * 20.0 / 4096 : (1800 + sample % 500 - 2048.0) * 20.0 / 4096;
      QCOMPARE(point.y(), volts);
      found = found || sample == Spike;
    }
    QVERIFY(found);

    // The gap's mark, seen whole.
    window.ShowWholeSignal();
    const double bottom = View(window)->chart()->plotArea().bottom();
    const QPoint mark = View(window)->mapFromScene(QPointF(
        View(window)->mapToScene(PointOf(window, {(GapAt + 500'000) / double{Frequency}, 0.0})).x(),
        bottom - 2));
    Hover(window, mark);
    QCOMPARE(QToolTip::text(), "1000000 périodes perdues avant l'échantillon 2000000");
  }

  // 200 Hz at 50000 Hz over the whole 4 s: more than a period in every pixel
  // column, whose whole span from the lowest to the highest voltage is drawn,
  // with no gap anywhere in the band.
  void steadySineFillsABandOfSteadyHeight() {
    StoreSignal(1, 1, 2048, 50000);
    for (std::size_t i = 0; i < SampleCount; ++i) {
      Sample(i) = static_cast<std::uint16_t>(std::lround(
          2048 + 1000 * std::sin(2 * std::numbers::pi * 200 * static_cast<double>(i) / 50000)));
    }
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));

    const QImage picture = View(window)->viewport()->grab().toImage();
    const int top = PointOf(window, {0.0, 1000 * 20.0 / 4096}).y();
    const int bottom = PointOf(window, {0.0, -1000 * 20.0 / 4096}).y();
    const QRect plot = PlotArea(window);
    QVERIFY(bottom - top > 50);
    QStringList gaps;
    for (int x = plot.left() + 1; x < plot.right() - 1; ++x) {
      for (int y = top + 1; y < bottom; ++y) {
        if (picture.pixelColor(x, y) != QColor(0, 0, 160)) {
          gaps << QStringLiteral("%1, %2").arg(x).arg(y);
          break;
        }
      }
    }
    QVERIFY2(gaps.isEmpty(), qPrintable(QString::number(gaps.size()) + " columns with a gap, at " +
                                        gaps.mid(0, 10).join("; ")));
  }

  // The window narrows down to its toolbar, or below the readout's one line
  // when the toolbar is wider; the cursor readout then wraps between its
  // items, never inside one, and shows whole.
  void windowNarrowsToItsToolbar() {
    StoreSignal(1, 1, 2048);
    SignalInfo.notice = "« court.csv » : 3 échantillons, répétés pour remplir les 200000 du signal";
    TPlotWindow window(nullptr);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    window.SetCursors(1.0, 2.0);
    QCoreApplication::processEvents();
    const auto* oneLine = window.findChild<QLabel*>("Readout1");
    const int narrow = std::min(window.findChild<QToolBar*>("ToolBar1")->sizeHint().width(),
                                oneLine->fontMetrics().horizontalAdvance(oneLine->text()) * 2 / 3);

    window.resize(narrow, 300);
    QCoreApplication::processEvents();

    QCOMPARE(window.width(), narrow);
    const auto* readout = window.findChild<QLabel*>("Readout1");
    QVERIFY(readout->height() >= readout->heightForWidth(readout->width()));
    QTextLayout layout(readout->text(), readout->font());
    layout.beginLayout();
    QStringList lines;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
      line.setLineWidth(readout->contentsRect().width());
      lines << readout->text().mid(line.textStart(), line.textLength()).trimmed();
    }
    layout.endLayout();
    QVERIFY2(lines.size() > 1, qPrintable(lines.join(" | ")));
    for (const QString& line : lines) {
      QVERIFY2(QRegularExpression("^(t1|t2|Δt|1/Δt|v1|v2|Δv)\u00A0=").match(line).hasMatch(),
               qPrintable(lines.join(" | ")));
    }
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::PlotWindowTest)
#include "plot_window_test.moc"
