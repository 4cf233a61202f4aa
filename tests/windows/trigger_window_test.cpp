// The trigger button of the main window, its "Déclenchement" window, and the
// acquisition that waits for the trigger chosen there.
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include "program.h"
#include "signal/signal_table.h"
#include "windows/controls.h"
#include "windows/look.h"

namespace carvelo::testing {
namespace {

// What the user types into the trigger window.
struct Typed {
  QString choice;
  QString level;
  QString percent;
  QString wait;
};

// What the trigger window showed after OK: still open, why, and which field
// had the focus; it is then closed with Annuler.
struct Refusal {
  bool stillOpen = false;
  QString reason;
  QString focus;
};

// Fills the trigger window as soon as it is up and clicks OK; if it stays
// open, notes why and clicks Annuler.
void AnswerTriggerWindow(const Typed& typed, Refusal* refusal = nullptr) {
  QTimer::singleShot(0, [typed, refusal] {
    QWidget* window = QApplication::activeModalWidget();
    QVERIFY(window != nullptr);
    QCOMPARE(window->objectName(), "TriggerWindow");
    QCOMPARE(window->windowTitle(), "Déclenchement");
    for (QRadioButton* item : window->findChildren<QRadioButton*>()) {
      // On its round mark: the row is wider than what takes a click.
      if (item->text() == typed.choice) {
        QTest::mouseClick(item, Qt::LeftButton, {}, QPoint(6, item->height() / 2));
      }
    }
    const auto type = [window](const char* name, const QString& text) {
      auto* field = window->findChild<QLineEdit*>(name);
      if (!field->isEnabled()) return;
      field->selectAll();
      QTest::keyClick(field, Qt::Key_Delete);
      QTest::keyClicks(field, text);
    };
    type("Edit1", typed.level);
    type("Edit2", typed.percent);
    type("Edit3", typed.wait);
    QTest::mouseClick(window->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
    if (!window->isVisible()) return;
    if (refusal != nullptr) {
      *refusal = {true, window->findChild<QLabel*>("Label4")->text(),
                  window->focusWidget()->objectName()};
    }
    QTest::mouseClick(window->findChild<QPushButton*>("BitBtn2"), Qt::LeftButton);
  });
}

QImage Picture(const QPushButton& button) {
  return button.icon().pixmap(QSize(17, 13)).toImage();
}

SimulatedCard CardSeeing(const char* signal) {
  return SimulatedCard(SimulatedCard::Clock::Virtual, *ParseSignalSource(signal));
}

}  // namespace

class TriggerWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseClassicLook(*qApp); }

  void init() { ForgetStoredSignal(); }

  // Under the plot button, usable from the start and out of the tab order;
  // its picture and tooltip follow the choice made in its window.
  void triggerButtonSaysWhetherATriggerIsSet() {
    Program<AnsweringCard> program;
    QVERIFY(program.Start());
    auto* button = program.Find<QPushButton>("Button3");
    QCOMPARE(button->parentWidget(), &program.Form1);
    QCOMPARE(button->geometry(), QRect(169, 200, 25, 25));
    QCOMPARE(button->focusPolicy(), Qt::NoFocus);
    QVERIFY(button->isEnabled());
    QCOMPARE(button->toolTip(), "Déclenchement : aucun, l'acquisition part au clic (Ctrl+G)");
    const QImage none = Picture(*button);

    AnswerTriggerWindow({"Front montant", "2,5", "10", "10"});
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->toolTip(),
             "Déclenchement : front montant à 2,5 V, 10 % avant, attente maximale 10 s (Ctrl+G)");
    const QImage rising = Picture(*button);
    QVERIFY(rising != none);

    // The main window takes the keys again once the window closed.
    QTRY_COMPARE(QApplication::activeWindow(), &program.Form1);
    AnswerTriggerWindow({"Front descendant", "-1.25", "0", "60"});
    QTest::keyClick(&program.Form1, Qt::Key_G, Qt::ControlModifier);
    QCOMPARE(button->toolTip(),
             "Déclenchement : front descendant à -1,25 V, 0 % avant, attente maximale 60 s "
             "(Ctrl+G)");
    QVERIFY(Picture(*button) != rising);
    QVERIFY(Picture(*button) != none);

    AnswerTriggerWindow({"Aucun", "", "", ""});
    QTest::mouseClick(button, Qt::LeftButton);
    QCOMPARE(button->toolTip(), "Déclenchement : aucun, l'acquisition part au clic (Ctrl+G)");
    QCOMPARE(Picture(*button), none);
    QVERIFY(program.card.Log().empty());
  }

  void valueOutOfItsRangeIsRefusedInTheWindow_data() {
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("level");
    QTest::addColumn<QString>("percent");
    QTest::addColumn<QString>("wait");
    QTest::addColumn<QString>("reason");
    QTest::addColumn<QString>("focus");
    const QString share =
        "La part avant le déclenchement doit être comprise entre 0 et 90 %, en nombre entier.";
    const QString wait = "L'attente maximale doit être comprise entre 1 et 60 s, en nombre entier.";
    QTest::newRow("level beyond ±10 V")
        << -1 << "10,5"
        << "10"
        << "10"
        << "Le niveau doit être compris entre -10 et 10 V (calibre ±10 V)."
        << "Edit1";
    QTest::newRow("level beyond ±1,25 V")
        << 3 << "-1,3"
        << "10"
        << "10"
        << "Le niveau doit être compris entre -1,25 et 1,25 V (calibre ±1,25 V)."
        << "Edit1";
    QTest::newRow("level with its unit")
        << -1 << "2,5 V"
        << "10"
        << "10"
        << "Le niveau s'écrit en volts, avec une virgule ou un point (2,5)."
        << "Edit1";
    QTest::newRow("share above 90 %") << -1 << "0"
                                      << "91"
                                      << "10" << share << "Edit2";
    QTest::newRow("share not whole") << -1 << "0"
                                     << "10,5"
                                     << "10" << share << "Edit2";
    QTest::newRow("wait of 0 s") << -1 << "0"
                                 << "10"
                                 << "0" << wait << "Edit3";
    QTest::newRow("wait above 60 s") << 2 << "2,5"
                                     << "90"
                                     << "61" << wait << "Edit3";
  }

  // The window stays open and says why; Annuler then leaves the trigger as
  // it was.
  void valueOutOfItsRangeIsRefusedInTheWindow() {
    QFETCH(int, range);
    QFETCH(QString, level);
    QFETCH(QString, percent);
    QFETCH(QString, wait);
    QFETCH(QString, reason);
    QFETCH(QString, focus);
    Program<AnsweringCard> program;
    QVERIFY(program.Start());
    if (range >= 0) Choose(*program.Find<QComboBox>("ComboBox3"), range);
    auto* button = program.Find<QPushButton>("Button3");
    const QString before = button->toolTip();

    Refusal refusal;
    AnswerTriggerWindow({"Front montant", level, percent, wait}, &refusal);
    QTest::mouseClick(button, Qt::LeftButton);

    QVERIFY(refusal.stillOpen);
    QCOMPARE(refusal.reason, reason);
    QCOMPARE(refusal.focus, focus);
    QCOMPARE(button->toolTip(), before);
  }

  // A 5 V pulse every 50 ms: the acquisition keeps 10 % from before the
  // rising edge at 2,5 V.
  void acquisitionWaitsForTheTriggerChosen() {
    Program<SimulatedCard> program(CardSeeing("impulsion:0.05:0.01:5"));
    QVERIFY(program.Start());
    AnswerTriggerWindow({"Front montant", "2,5", "10", "1"});
    QTest::mouseClick(program.Find("Button3"), Qt::LeftButton);

    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);

    QCOMPARE(ButtonsAndHourglass(program.Form1), "AEM hidden");
    QVERIFY(SignalInfo.trigger == (TriggerMark{Slope::Rising, 2.5, 20'000}));
    QCOMPARE(SignalTable[FirstSampleIndex + 19'999], 2048);
    QCOMPARE(SignalTable[FirstSampleIndex + 20'000], 2048 + 1024);
  }

  void failedTriggerIsReportedAndLeavesTheWindowAndTheSignalAsTheyWere_data() {
    QTest::addColumn<QString>("level");
    QTest::addColumn<int>("range");
    QTest::addColumn<QString>("message");
    QTest::newRow("never comes")
        << "2,5" << -1
        << "Aucun déclenchement en 1 s : le signal n'a pas franchi 2,5 V en montant.";
    QTest::newRow("level outside the range chosen since")
        << "5" << 2
        << "Déclenchement impossible : le niveau doit être compris entre -2,5 et 2,5 V (calibre "
           "±2,5 V).";
  }

  // 0 V at the input, a trigger awaited at 2,5 V, or at 5 V once the range
  // has become ±2,5 V.
  void failedTriggerIsReportedAndLeavesTheWindowAndTheSignalAsTheyWere() {
    QFETCH(QString, level);
    QFETCH(int, range);
    QFETCH(QString, message);
    Program<SimulatedCard> program(CardSeeing("constant:0"));
    QVERIFY(program.Start());
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);
    const StoredSignal stored = CurrentSignal();
    AnswerTriggerWindow({"Front montant", level, "10", "1"});
    QTest::mouseClick(program.Find("Button3"), Qt::LeftButton);
    if (range >= 0) Choose(*program.Find<QComboBox>("ComboBox3"), range);
    const std::uint64_t conversions = program.card.Conversions();
    const QString timing = program.Find("Label7")->toolTip();

    ModalAnswerer answerer;
    QTest::mouseClick(program.Find("BitBtn2"), Qt::LeftButton);

    QCOMPARE(answerer.seen.size(), 1u);
    QCOMPARE(answerer.seen.front().text, message);
    QCOMPARE(ButtonsAndHourglass(program.Form1), "AEM hidden");
    QVERIFY(CurrentSignal() == stored);
    QCOMPARE(program.Find("Label7")->toolTip(), timing);
    if (range >= 0) QCOMPARE(program.card.Conversions(), conversions);
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::TriggerWindowTest)
#include "trigger_window_test.moc"
