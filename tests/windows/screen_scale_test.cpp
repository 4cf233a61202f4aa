// Runs on four offscreen screens side by side, at device pixel ratios 1, 1.25,
// 1.5 and 2 (screens.json), so that windows can be shown on each and moved
// from one to another.

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QScreen>
#include <QSet>
#include <QStyleOptionGroupBox>
#include <QTest>
#include <QtCharts/QChartView>
#include <QtCharts/QValueAxis>
#include <memory>
#include <optional>

#include "simulator/simulated_card.h"
#include "windows/hourglass.xpm"
#include "windows/look.h"
#include "windows/main_window.h"
#include "windows/plot_window.h"
#include "windows/start_up.h"
#include "windows/trigger_window.h"

namespace carvelo::testing {
namespace {

QScreen* ScreenAt(qreal devicePixelRatio) {
  for (QScreen* screen : QGuiApplication::screens()) {
    if (qFuzzyCompare(screen->devicePixelRatio(), devicePixelRatio)) return screen;
  }
  return nullptr;
}

// Shows a window on the screen of that ratio, or moves it there.
bool PutOn(QWidget& window, qreal devicePixelRatio) {
  QScreen* screen = ScreenAt(devicePixelRatio);
  if (screen == nullptr) return false;
  window.move(screen->geometry().topLeft() + QPoint(40, 30));
  window.show();
  return QTest::qWaitForWindowExposed(&window) &&
         QTest::qWaitFor([&] { return window.screen() == screen; });
}

// How far right a label's text reaches, in the label's pixels: drawn as the
// label draws it, from its left edge, at its device pixel ratio, unclipped.
qreal InkRight(const QLabel& label) {
  const qreal ratio = label.devicePixelRatioF();
  const QSize room(3 * label.width() + 20, label.height());
  QImage canvas((QSizeF(room) * ratio).toSize(), QImage::Format_ARGB32_Premultiplied);
  canvas.setDevicePixelRatio(ratio);
  canvas.fill(Qt::transparent);
  {
    QPainter painter(&canvas);
    painter.setFont(label.font());
    painter.drawText(QRect(QPoint(), room), static_cast<int>(label.alignment()), label.text());
  }
  for (int x = canvas.width() - 1; x >= 0; --x) {
    for (int y = 0; y < canvas.height(); ++y) {
      if (qAlpha(canvas.pixel(x, y)) != 0) return (x + 1) / ratio;
    }
  }
  return 0;
}

// What the classic font is at 1, and what it must not be elsewhere: bitmaps
// of one size.
bool IsScalable(const QFont& font) {
  const QFontInfo face(font);
  return QFontDatabase::isScalable(face.family(), face.styleName());
}

// The colours the hourglass may show through its scaling: its own and the
// window's behind its transparent background.
QSet<QRgb> HourglassColours() {
  const QImage picture = QPixmap(hourglass_xpm).toImage();
  QSet<QRgb> colours{Teal.rgb()};
  for (int y = 0; y < picture.height(); ++y) {
    for (int x = 0; x < picture.width(); ++x) colours << picture.pixel(x, y);
  }
  return colours;
}

struct MainWindow {
  SimulatedCard card{SimulatedCard::Clock::Virtual};
  CardEngine<SimulatedCard> engine{card};
  TForm1 Form1{engine, SimulatedCardCredit({})};
};

}  // namespace

class ScreenScaleTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() {
    UseClassicLook(*qApp);
    for (qreal ratio : {1.0, 1.25, 1.5, 2.0}) QVERIFY2(ScreenAt(ratio), "screens.json not in use");
  }

  void ratios_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::newRow("100 %") << 1.0;
    QTest::newRow("125 %") << 1.25;
    QTest::newRow("150 %") << 1.5;
    QTest::newRow("200 %") << 2.0;
  }

  void labelTextsFitTheirBoxes_data() { ratios_data(); }

  void labelTextsFitTheirBoxes() {
    QFETCH(qreal, ratio);
    MainWindow program;
    QVERIFY(PutOn(program.Form1, ratio));

    const QList<QLabel*> labels = program.Form1.findChildren<QLabel*>();
    QVERIFY(labels.size() >= 11);
    for (const QLabel* label : labels) {
      if (label->text().isEmpty()) continue;
      const qreal right = InkRight(*label);
      const int lineHeight = label->fontMetrics().height();
      QVERIFY2(right <= label->width() && lineHeight <= label->height(),
               qPrintable(QStringLiteral("%1 \"%2\": pixels up to %3 on a line %4 high, in %5 x %6")
                              .arg(label->objectName(), label->text())
                              .arg(right)
                              .arg(lineHeight)
                              .arg(label->width())
                              .arg(label->height())));
    }
  }

  // Every kind of window, the ones a later change adds included, is shown on
  // a scaled screen, then moved to the unscaled one and to another scaled one.
  void windowFontFollowsTheScreen_data() {
    QTest::addColumn<QString>("window");
    QTest::newRow("main") << "Form1";
    QTest::newRow("values") << "Form2";
    QTest::newRow("info") << "Form3";
    QTest::newRow("error report") << "report";
    QTest::newRow("any other window") << "other";
  }

  void windowFontFollowsTheScreen() {
    QFETCH(QString, window);
    MainWindow program;
    std::unique_ptr<QWidget> added;
    QWidget* shown = &program.Form1;
    if (window == "report") {
      added = std::make_unique<QMessageBox>(QMessageBox::Critical, ProgramCaption, "Erreur",
                                            QMessageBox::Ok, &program.Form1);
      shown = added.get();
    } else if (window == "other") {
      added = std::make_unique<QWidget>();
      shown = added.get();
    } else if (window != "Form1") {
      shown = program.Form1.findChild<QWidget*>(window);
    }
    QVERIFY(shown != nullptr);

    QVERIFY(PutOn(*shown, 2.0));
    QVERIFY(IsScalable(shown->font()));
    QVERIFY(PutOn(*shown, 1.0));
    QCOMPARE(shown->font(), QApplication::font());
    QVERIFY(!IsScalable(shown->font()));
    QVERIFY(PutOn(*shown, 1.5));
    QVERIFY(IsScalable(shown->font()));
  }

  // The plot window's axes, whose texts Qt Charts draws in fonts of their
  // own, take the window's font wherever it goes: its tick labels and titles
  // are never left in the classic bitmaps on a scaled screen.
  void plotAxesFollowTheScreen() {
    TPlotWindow window(nullptr);
    const QList<QAbstractAxis*> axes = window.findChild<QChartView*>("View1")->chart()->axes();
    QCOMPARE(axes.size(), 2);
    for (const qreal ratio : {2.0, 1.0, 1.5}) {
      QVERIFY(PutOn(window, ratio));
      const bool scaled = ratio != 1.0;
      QCOMPARE(IsScalable(window.font()), scaled);
      for (const QAbstractAxis* axis : axes) {
        QCOMPARE(axis->labelsFont(), window.font());
        QCOMPARE(axis->titleFont().family(), window.font().family());
        QCOMPARE(axis->titleFont().pixelSize(), window.font().pixelSize());
        QCOMPARE(IsScalable(axis->labelsFont()), scaled);
      }
    }
  }

  // The trigger window's group box shows its whole title at every scale,
  // having come from another: the style leaves it room for all of its
  // advance inside the box, and every pixel of the title drawn alone in that
  // room is drawn in the box, the frame's top line through none of it.
  void triggerTitleIsWhole_data() { ratios_data(); }

  void triggerTitleIsWhole() {
    QFETCH(qreal, ratio);
    TTriggerWindow window(nullptr);
    QVERIFY(PutOn(window, ratio == 1.0 ? 2.0 : 1.0));
    QVERIFY(PutOn(window, ratio));
    auto* box = window.findChild<QGroupBox*>("RadioGroup1");
    QStyleOptionGroupBox option;
    option.initFrom(box);
    option.text = box->title();
    option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
    const QRect room =
        box->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, box);
    QVERIFY2(room.width() >= box->fontMetrics().horizontalAdvance(box->title()),
             qPrintable(QStringLiteral("%1 pixels for the title").arg(room.width())));
    QVERIFY(box->rect().contains(room));

    const QImage drawn = box->grab().toImage();
    QImage alone(drawn.size(), QImage::Format_ARGB32_Premultiplied);
    alone.setDevicePixelRatio(drawn.devicePixelRatio());
    alone.fill(Qt::white);
    {
      QPainter painter(&alone);
      painter.setFont(box->font());
      painter.setPen(Qt::black);
      painter.drawText(room, Qt::TextShowMnemonic | Qt::AlignHCenter | int(box->alignment()),
                       box->title());
    }
    int ink = 0;
    int missing = 0;
    for (int y = 0; y < alone.height(); ++y) {
      for (int x = 0; x < alone.width(); ++x) {
        if (qGray(alone.pixel(x, y)) >= 96) continue;
        ++ink;
        if (qGray(drawn.pixel(x, y)) >= 96) ++missing;
      }
    }
    QVERIFY(ink > 50);
    QVERIFY2(missing <= ink / 50, qPrintable(QStringLiteral("%1 of %2").arg(missing).arg(ink)));
  }

  // The hourglass, first drawn at 1, then on the screen of each ratio: no
  // colour that is not its own or the window's, and some of its own.
  void hourglassIsDrawnWithoutBlur_data() { ratios_data(); }

  void hourglassIsDrawnWithoutBlur() {
    QFETCH(qreal, ratio);
    MainWindow program;
    QVERIFY(PutOn(program.Form1, 1.0));
    program.Form1.ShowHourglass();
    QVERIFY(PutOn(program.Form1, ratio));

    const QWidget* hourglass = program.Form1.findChild<QWidget*>("Image1");
    const QImage drawn = program.Form1.grab(hourglass->geometry()).toImage();
    QCOMPARE(drawn.devicePixelRatio(), ratio);
    const QSet<QRgb> allowed = HourglassColours();
    int own = 0;
    for (int y = 0; y < drawn.height(); ++y) {
      for (int x = 0; x < drawn.width(); ++x) {
        const QRgb colour = drawn.pixel(x, y);
        QVERIFY2(allowed.contains(colour), qPrintable(QStringLiteral("blended colour %1 at %2, %3")
                                                          .arg(QColor(colour).name())
                                                          .arg(x)
                                                          .arg(y)));
        if (colour != Teal.rgb()) ++own;
      }
    }
    QVERIFY(own > 0);
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::ScreenScaleTest)
#include "screen_scale_test.moc"
