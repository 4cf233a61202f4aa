/*
 * Checks that each control of the main window and of its two child windows has the expected widget
 * class, parent, geometry and shown text, and, where a row gives one, the expected background.
 * Each row builds a fresh TForm1 over a simulated card on a virtual clock, shows the named window,
 * waits until it is exposed and looks the control up by object name. Shown and Background turn a
 * control into a string and a colour that the rows can state. Two further tests check the "i"
 * label's font and colour, and the three lines the Info window writes for a simulated card and for
 * a real one.
 */
#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTextEdit>

#include "simulator/simulated_card.h"
#include "windows/info.h"
#include "windows/look.h"
#include "windows/main_window.h"
#include "windows/start_up.h"

// Registers CardCredit with Qt's meta-type system, which QTest::addColumn and QFETCH need for the
// credit column.
Q_DECLARE_METATYPE(carvelo::CardCredit)

namespace carvelo::testing {
namespace {

// What a control shows: a caption, a text, or a group's caption and items or
// a list's entries, separated by "|".
QString Shown(const QWidget& control) {
  // A window is judged by its title before anything else, so the Form rows compare "Carvelo",
  // "Valeurs" and "Info".
  if (control.isWindow()) return control.windowTitle();
  if (auto* label = qobject_cast<const QLabel*>(&control)) return label->text();
  if (auto* button = qobject_cast<const QAbstractButton*>(&control)) return button->text();
  if (auto* field = qobject_cast<const QLineEdit*>(&control)) return field->text();
  if (auto* memo = qobject_cast<const QPlainTextEdit*>(&control)) return memo->toPlainText();
  if (auto* list = qobject_cast<const QComboBox*>(&control)) {
    QStringList entries;
    for (int i = 0; i < list->count(); ++i) entries << list->itemText(i);
    return entries.join('|');
  }
  // A group gives its title first, then each button's text in findChildren order, for example
  // "Calibre|auto|+/-10V".
  if (auto* group = qobject_cast<const QGroupBox*>(&control)) {
    QStringList items{group->title()};
    for (const QAbstractButton* item : group->findChildren<QAbstractButton*>()) {
      items << item->text();
    }
    return items.join('|');
  }
  // Frames and any other kind show nothing, which matches the empty text of the panel rows.
  return QString();
}

QColor Background(const QWidget& control) {
  const QWidget* painted = &control;
  // For a scroll area such as a memo, the visible background belongs to the viewport rather than
  // the frame, so the viewport's palette is read.
  if (auto* area = qobject_cast<const QAbstractScrollArea*>(&control)) painted = area->viewport();
  return painted->palette().color(painted->backgroundRole());
}

}  // namespace

class LayoutTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseClassicLook(*qApp); }

  void controlsAreWhereTheyBelong_data() {
    QTest::addColumn<QString>("window");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("colour");

    // Each row is named after both its window and its control, because names such as Panel1, Memo1
    // and BitBtn1 occur in more than one window.
    const auto row = [](const char* window, const char* name, const char* kind, const char* parent,
                        QRect geometry, const char* shown, const char* colour = "") {
      QTest::addRow("%s %s", window, name)
          << window << name << kind << parent << geometry << QString::fromUtf8(shown) << colour;
    };
    // A window's geometry is its client area, placed where its frame goes.
    row("Form1", "Form1", "QWidget", "", {222, 136, 326, 291}, "Carvelo", "#008080");
    row("Form1", "Image1", "QLabel", "Form1", {171, 104, 14, 25}, "");
    row("Form1", "Label7", "QLabel", "Form1", {175, 264, 6, 24}, "i");
    row("Form1", "Panel1", "QFrame", "Form1", {194, 0, 132, 291}, "", "#ccdddd");
    row("Form1", "Label1", "QLabel", "Panel1", {8, 8, 97, 13}, "CNA Convertisseurs ");
    row("Form1", "Label4", "QLabel", "Panel1", {8, 24, 104, 13}, "numérique-analogique");
    row("Form1", "Label2", "QLabel", "Panel1", {32, 40, 50, 13}, "Sortie SA1");
    row("Form1", "RadioGroup1", "QGroupBox", "Panel1", {16, 80, 89, 57}, "Calibre|auto|+/-10V");
    row("Form1", "ComboBox2", "QComboBox", "Panel1", {8, 176, 97, 21},
        "10000|20000|25000|40000|50000");
    row("Form1", "Label12", "QLabel", "Panel1", {8, 208, 29, 13}, "Durée");
    row("Form1", "Edit2", "QLineEdit", "Panel1", {8, 224, 33, 21}, "8 s", "#dfeaea");
    row("Form1", "BitBtn1", "QPushButton", "Panel1", {24, 256, 75, 25}, "&Emission");
    row("Form1", "Panel2", "QFrame", "Form1", {0, 0, 169, 291}, "", "#ccdddd");
    row("Form1", "Label8", "QLabel", "Panel2", {32, 8, 97, 13}, "CAN Convertisseurs ");
    row("Form1", "Label9", "QLabel", "Panel2", {32, 24, 107, 13}, "analogique-numérique ");
    row("Form1", "Label5", "QLabel", "Panel2", {56, 40, 54, 13}, "Entrée EA0");
    row("Form1", "Label6", "QLabel", "Panel2", {16, 80, 32, 13}, "Calibre");
    row("Form1", "ComboBox3", "QComboBox", "Panel2", {8, 96, 65, 21},
        "+/- 10V|+/- 5V|+/- 2,5V|+/- 1,25V");
    row("Form1", "cDigits", "QGroupBox", "Panel2", {88, 64, 49, 81}, "digits|12|8|6");
    row("Form1", "Label3", "QLabel", "Panel2", {8, 152, 159, 13},
        "Fréquence d'échantillonnage (Hz)");
    row("Form1", "ComboBox1", "QComboBox", "Panel2", {8, 176, 97, 21},
        "10000|20000|25000|40000|50000");
    row("Form1", "Label11", "QLabel", "Panel2", {8, 208, 29, 13}, "Durée");
    row("Form1", "Edit1", "QLineEdit", "Panel2", {8, 224, 33, 21}, "8 s", "#dfeaea");
    row("Form1", "BitBtn2", "QPushButton", "Panel2", {24, 256, 65, 25}, "&Acquisition");
    row("Form1", "Button1", "QPushButton", "Form1", {169, 136, 25, 25}, "M");
    row("Form1", "Button2", "QPushButton", "Form1", {169, 168, 25, 25}, "");
    row("Form1", "Button3", "QPushButton", "Form1", {169, 200, 25, 25}, "");
    // "button face" asks for the application palette's Button colour rather than a fixed hex name.
    row("Form2", "Form2", "QDialog", "Form1", {219, 83, 333, 449}, "Valeurs", "button face");
    row("Form2", "Memo1", "QPlainTextEdit", "Form2", {0, 0, 333, 421}, "");
    row("Form2", "Panel1", "QFrame", "Form2", {0, 421, 333, 28}, "");
    row("Form2", "BitBtn1", "QPushButton", "Panel1", {128, 3, 75, 25}, "OK");
    row("Form3", "Form3", "QDialog", "Form1", {263, 240, 197, 52}, "Info", "#ffffff");
    row("Form3", "Memo1", "QTextEdit", "Form3", {0, 0, 197, 52}, "", "#008080");
    row("Form3", "BitBtn1", "QPushButton", "Form3", {136, 32, 51, 15}, "OK");
  }

  void controlsAreWhereTheyBelong() {
    QFETCH(QString, window);
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, shown);
    QFETCH(QString, colour);
    // Each row builds its own card, engine and window, so that showing one row's window cannot
    // change what the next row sees.
    SimulatedCard card(SimulatedCard::Clock::Virtual);
    CardEngine<SimulatedCard> engine(card);
    TForm1 Form1(engine, SimulatedCardCredit({}));
    // The child windows are found by object name among Form1's descendants.
    QWidget* shownWindow = window == "Form1" ? &Form1 : Form1.findChild<QWidget*>(window);
    QVERIFY(shownWindow != nullptr);
    shownWindow->show();
    QVERIFY(QTest::qWaitForWindowExposed(shownWindow));

    // A row whose name equals its window checks the window itself.
    QWidget* control = name == window ? shownWindow : shownWindow->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    // On failure, the control's actual class name is printed.
    QVERIFY2(control->inherits(kind.toLatin1()), control->metaObject()->className());
    // A control with no parent widget compares against the empty string.
    QCOMPARE(control->parentWidget() ? control->parentWidget()->objectName() : QString(), parent);
    // A child's geometry is relative to its parent; for a window, pos() and size() are taken
    // separately, as the comment on the rows describes.
    QCOMPARE(control->isWindow() ? QRect(control->pos(), control->size()) : control->geometry(),
             geometry);
    QCOMPARE(Shown(*control), shown);
    // "button face" compares whole colours; any other non-empty colour compares as the #rrggbb
    // name that QColor::name() gives.
    if (colour == "button face") {
      QCOMPARE(Background(*control), qApp->palette().color(QPalette::Button));
    } else if (!colour.isEmpty()) {
      QCOMPARE(Background(*control).name(), colour);
    }
  }

  // The "i" stands out: bold, grey and larger than the window's own text.
  void infoLabelIsLargeBoldAndGrey() {
    SimulatedCard card(SimulatedCard::Clock::Virtual);
    CardEngine<SimulatedCard> engine(card);
    TForm1 Form1(engine, SimulatedCardCredit({}));
    auto* label = Form1.findChild<QLabel*>("Label7");
    // 19 pixels against the 11 of the window's own font.
    QCOMPARE(label->font().pixelSize(), 19);
    QVERIFY(label->font().bold());
    QCOMPARE(label->palette().color(label->foregroundRole()).name(), "#808080");
    QCOMPARE(Form1.font().pixelSize(), 11);
  }

  void infoWindowNamesTheCardInUse_data() {
    QTest::addColumn<CardCredit>("credit");
    QTest::addColumn<QStringList>("firstLines");
    // A 50 Hz square source; its own Describe() text is expected as the second line.
    SignalSource square;
    square.kind = SignalSource::Kind::Square;
    square.frequencyHz = 50;
    QTest::newRow("simulated card")
        << SimulatedCardCredit(square)
        << QStringList{"Carte simulée", QString::fromStdString(square.Describe())};
    QTest::newRow("real card") << RealCardCredit()
                               << QStringList{"Carte réelle", "ports 0x244 à 0x257"};
  }

  void infoWindowNamesTheCardInUse() {
    QFETCH(CardCredit, credit);
    QFETCH(QStringList, firstLines);
    TForm3 Form3(credit, nullptr);

    const QStringList lines = Form3.findChild<QTextEdit*>("Memo1")->toPlainText().split('\n');

    // Exactly three lines: the kind of card, its detail, and the program name followed by
    // CARVELO_VERSION, which string-literal concatenation joins into one literal.
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.mid(0, 2), firstLines);
    QCOMPARE(lines[2], "Carvelo " CARVELO_VERSION);
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::LayoutTest)
#include "layout_test.moc"
