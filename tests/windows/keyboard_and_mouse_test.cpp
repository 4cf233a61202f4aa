// What the keyboard and the mouse do to the main window's lists and buttons
// and to the values window, beyond a plain click or a choice in a list.
#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>
#include <QWheelEvent>

#include "program.h"
#include "signal/decimal.h"
#include "signal/signal_table.h"
#include "windows/controls.h"
#include "windows/look.h"

namespace carvelo::testing {
namespace {

using R = RecordingCard;

// Turns the wheel one notch over a control, as the mouse does, through the
// application so that its focus rules apply.
void TurnWheel(QWidget& control, int notches) {
  const QPointF centre(control.width() / 2.0, control.height() / 2.0);
  QWheelEvent wheel(centre, control.mapToGlobal(centre), QPoint(), QPoint(0, 120 * notches),
                    Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
  QApplication::sendEvent(&control, &wheel);
}

}  // namespace

class KeyboardAndMouseTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseClassicLook(*qApp); }

  void init() { ForgetStoredSignal(); }

  void typedTextIsNotAChoice_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("ending");
    // -1 for none; 1 for the entry an arrow key reached, whichever it is.
    QTest::addColumn<int>("selected");
    QTest::newRow("frequency typed, then Tab") << "ComboBox1"
                                               << "10000"
                                               << "Tab" << -1;
    QTest::newRow("frequency typed, then Return") << "ComboBox1"
                                                  << "10000"
                                                  << "Return" << -1;
    QTest::newRow("emission frequency typed, then Tab") << "ComboBox2"
                                                        << "50000"
                                                        << "Tab" << -1;
    QTest::newRow("range typed, then Return") << "ComboBox3"
                                              << "+/- 2,5V"
                                              << "Return" << -1;
    QTest::newRow("range typed, then the acquisition clicked") << "ComboBox3"
                                                               << "+/- 2,5V"
                                                               << "Acquisition" << -1;
    // After typing, an arrow key is still a choice in the list.
    QTest::newRow("frequency typed, then Down") << "ComboBox1"
                                                << "10000"
                                                << "Down" << 1;
  }

  // Text typed to the letter of an entry, however the edit ends, leaves no
  // entry selected: the frequency stays unreadable and the range is ±10 V.
  void typedTextIsNotAChoice() {
    QFETCH(QString, list);
    QFETCH(QString, typed);
    QFETCH(QString, ending);
    QFETCH(int, selected);
    Program<AnsweringCard> program;
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    auto* box = program.Find<DropDownList>(list.toLatin1());
    box->setFocus(Qt::MouseFocusReason);
    box->lineEdit()->clear();

    QTest::keyClicks(box, typed);
    if (ending == "Acquisition") {
      QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    } else {
      QTest::keyClick(box, ending == "Tab"    ? Qt::Key_Tab
                           : ending == "Down" ? Qt::Key_Down
                                              : Qt::Key_Return);
    }

    QCOMPARE(box->SelectedIndex() >= 0, selected >= 0);
    if (list == "ComboBox3") {
      QCOMPARE(RangeCode, 0);
      if (ending == "Acquisition") {
        QCOMPARE(SignalTable[RangeFactorIndex], 1);
        const auto& log = program.card.Log();
        QVERIFY(std::find(log.begin(), log.end(), R::WriteByte(AdcGainPort, 0)) != log.end());
      }
    } else if (selected < 0) {
      // Every key typed raised the report of an unreadable frequency, and
      // nothing else: the duration field kept its text.
      QCOMPARE(answerer.Captions(), QStringList(typed.size(), "Carvelo"));
      QCOMPARE(answerer.seen.back().text, NoEntryText);
      QCOMPARE(
          qobject_cast<QLineEdit*>(program.Find(list == "ComboBox1" ? "Edit1" : "Edit2"))->text(),
          "8 s");
    } else {
      QCOMPARE(box->SelectedIndex(), box->currentIndex());
      QCOMPARE(qobject_cast<QLineEdit*>(program.Find("Edit1"))->text(),
               QString::number(200000 / box->SelectedText().toInt()) + " s");
    }
  }

  // The wheel over a list that does not have the focus neither changes its
  // entry nor takes the focus (which, out of the output panel, would clear
  // the output); over the list that has the focus it steps the entry.
  void wheelActsOnlyOnTheFocusedList() {
    Program<AnsweringCard> program;
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    auto* acquisition = program.Find<DropDownList>("ComboBox1");
    auto* emission = program.Find<DropDownList>("ComboBox2");
    emission->setFocus(Qt::TabFocusReason);

    TurnWheel(*acquisition, -1);

    QCOMPARE(acquisition->SelectedIndex(), 2);
    QCOMPARE(qobject_cast<QLineEdit*>(program.Find("Edit1"))->text(), "8 s");
    QCOMPARE(FocusName(), "ComboBox2");
    QCOMPARE(program.card.Clears(), 0u);

    TurnWheel(*emission, -1);

    QCOMPARE(emission->SelectedIndex(), 3);
    QCOMPARE(qobject_cast<QLineEdit*>(program.Find("Edit2"))->text(), "5 s");
    QVERIFY(answerer.seen.empty());
  }

  void enterClicksTheFocusedButton_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("firstAccess");
    QTest::addColumn<QString>("opened");
    QTest::newRow("Return on Acquisition") << "BitBtn2" << int(Qt::Key_Return) << "timer"
                                           << "";
    QTest::newRow("Enter on Acquisition") << "BitBtn2" << int(Qt::Key_Enter) << "timer"
                                          << "";
    // The focus leaves the output panel as "&Emission" is disabled.
    QTest::newRow("Return on Emission") << "BitBtn1" << int(Qt::Key_Return) << "clear"
                                        << "";
    QTest::newRow("Return on M") << "Button1" << int(Qt::Key_Return) << "none"
                                 << "Valeurs";
  }

  void enterClicksTheFocusedButton() {
    QFETCH(QString, button);
    QFETCH(int, key);
    QFETCH(QString, firstAccess);
    QFETCH(QString, opened);
    Program<AnsweringCard> program;
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    program.Find(button.toLatin1())->setFocus(Qt::TabFocusReason);
    program.card.ClearLog();

    QTest::keyClick(program.Find(button.toLatin1()), static_cast<Qt::Key>(key),
                    key == Qt::Key_Enter ? Qt::KeypadModifier : Qt::NoModifier);

    const auto& log = program.card.Log();
    if (firstAccess == "none") {
      QVERIFY(log.empty());
    } else {
      QVERIFY(!log.empty());
      QCOMPARE(log.front(), firstAccess == "timer" ? R::WriteByte(TimerControlPort, 0x36)
                                                   : R::ReadWord(ClearPort, 0));
    }
    QCOMPARE(answerer.Captions(), opened.isEmpty() ? QStringList() : QStringList({opened}));
  }

  // Tab in the values window goes from the list of values on to OK, and
  // leaves the values as they are.
  void tabInTheValuesGoesOnToOk() {
    Program<AnsweringCard> program;
    QVERIFY(program.Start());
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    QString focusedAfterTab;
    QString textBefore;
    QString textAfter;
    QTimer::singleShot(0, [&] {
      QWidget* values = QApplication::activeModalWidget();
      auto* memo = values->findChild<QPlainTextEdit*>("Memo1");
      memo->setFocus(Qt::TabFocusReason);
      textBefore = memo->toPlainText();
      QTest::keyClick(memo, Qt::Key_Tab);
      focusedAfterTab = values->focusWidget()->objectName();
      textAfter = memo->toPlainText();
      values->close();
    });

    QTest::mouseClick(program.Find("Button1"), Qt::LeftButton);

    QCOMPARE(focusedAfterTab, "BitBtn1");
    QCOMPARE(textAfter, textBefore);
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::KeyboardAndMouseTest)
#include "keyboard_and_mouse_test.moc"
