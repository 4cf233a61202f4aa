/*
 * Drives the main window through Program and checks both what the window shows and what the card
 * sees. The card is an AnsweringCard, a SimulatedCard on a virtual clock, or, in a forked child, a
 * SignallingCard that raises a signal partway through an operation. The tests cover the default
 * choices on first activation, the Tab order, durations derived from frequencies, the range code
 * written to the gain port, the button and hourglass states, failure reports, the "i" label's pace
 * report, when leaving the output panel clears the output, the two modal windows and their
 * contents, and the shutdown on a signal. init forgets the stored signal before each test, so one
 * test's table cannot leak into the next. Card accesses are compared as Access values built with
 * RecordingCard's helpers.
 */
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <new>
#include <vector>

#include "card/card_operations.h"
#include "program.h"
#include "signal/decimal.h"
#include "signal/signal_table.h"
#include "windows/controls.h"
#include "windows/look.h"

namespace carvelo::testing {
namespace {

using Access = RecordingCard::Access;
using R = RecordingCard;

// Only fields and lists are passed here; a list gives its current text, the one its edit line
// shows.
QString Text(const QWidget* control) {
  if (auto* field = qobject_cast<const QLineEdit*>(control)) return field->text();
  return qobject_cast<const QComboBox*>(control)->currentText();
}

// Runs one acquisition at the settings shown, from the button.
template <class Card>
void Acquire(Program<Card>& program) {
  // The template keyword is required because Find is called on a type that depends on Card.
  QTest::mouseClick(program.template Find<QWidget>("BitBtn2"), Qt::LeftButton);
}

// Gives the position of the first equal access, or log.size() when no access matches, so a caller
// indexing from it relies on the access being present.
std::size_t IndexOf(const std::vector<Access>& log, const Access& access) {
  return static_cast<std::size_t>(std::find(log.begin(), log.end(), access) - log.begin());
}

// What a card did after it raised a signal, in memory shared with the test
// process: the card is in a child process that the signal ends.
struct SharedAccesses {
  // Set by the child after its first acquisition, so that the accesses made by that setup and run
  // are not counted.
  std::atomic<bool> armed{false};
  std::atomic<bool> raised{false};
  std::atomic<std::size_t> count{0};
  // Holds at most 64 accesses; once it is full, further accesses are dropped and count stays at
  // 64.
  std::array<Access, 64> after{};
};

// A card that answers at once and, once armed, raises `signal` at its 100th
// access to `port`; the accesses that follow, status reads left out, go to
// `shared`.
class SignallingCard : public AnsweringCard {
 public:
  SignallingCard(SharedAccesses& shared, int signal, std::uint16_t port)
      : shared_(shared), signal_(signal), port_(port) {}

  // Each access goes to the answering card first, so a read records the value that was actually
  // returned.
  void WritePortByte(std::uint16_t port, std::uint8_t value) {
    AnsweringCard::WritePortByte(port, value);
    Note(R::WriteByte(port, value));
  }
  void WritePortWord(std::uint16_t port, std::uint16_t value) {
    AnsweringCard::WritePortWord(port, value);
    Note(R::WriteWord(port, value));
  }
  std::uint8_t ReadPortByte(std::uint16_t port) {
    const std::uint8_t value = AnsweringCard::ReadPortByte(port);
    Note(R::ReadByte(port, value));
    return value;
  }
  std::uint16_t ReadPortWord(std::uint16_t port) {
    const std::uint16_t value = AnsweringCard::ReadPortWord(port);
    Note(R::ReadWord(port, value));
    return value;
  }

 private:
  // Before the signal, only accesses to port_ made while armed are counted. raised is set before
  // raise, so every access made after the signal, including those made while handling it, is
  // recorded instead of counted.
  void Note(const Access& access) {
    if (shared_.raised) {
      const std::size_t at = shared_.count;
      // Status-port accesses are left out, so the slots hold only the other accesses.
      if (access.port != StatusPort && at < shared_.after.size()) {
        shared_.after[at] = access;
        shared_.count = at + 1;
      }
    } else if (shared_.armed && access.port == port_ && ++seen_ == 100) {
      shared_.raised = true;
      ::raise(signal_);
    }
  }

  SharedAccesses& shared_;
  int signal_;
  std::uint16_t port_;
  // The count lives in the child's own object rather than in shared memory, since only the child
  // counts.
  int seen_ = 0;
};

}  // namespace

class MainWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase() { UseClassicLook(*qApp); }

  void init() { ForgetStoredSignal(); }

  // Before Start, neither list has a selection. Start's first activation selects 25000 in both
  // lists, shows 8 s in both duration fields, and shows "+/- 10V" while the range index stays -1
  // and the range code 0. It touches no port.
  void firstActivationSelectsTheDefaultFrequencyInBothLists() {
    Program<AnsweringCard> program;
    auto* acquisitionList = program.Find<DropDownList>("ComboBox1");
    auto* emissionList = program.Find<DropDownList>("ComboBox2");
    QCOMPARE(acquisitionList->SelectedIndex(), -1);
    QCOMPARE(emissionList->SelectedIndex(), -1);

    QVERIFY(program.Start());

    QCOMPARE(acquisitionList->SelectedText(), "25000");
    QCOMPARE(emissionList->SelectedText(), "25000");
    QCOMPARE(Text(program.Find("Edit1")), "8 s");
    QCOMPARE(Text(program.Find("Edit2")), "8 s");
    QCOMPARE(Text(program.Find("ComboBox3")), "+/- 10V");
    QCOMPARE(program.Form1.RangeIndex(), -1);
    QCOMPARE(program.Form1.OutputModeIndex(), 0);
    QCOMPARE(program.Form1.ResolutionIndex(), 0);
    QCOMPARE(RangeCode, 0);
    QCOMPARE(ButtonsAndHourglass(program.Form1), "A-- hidden");
    QCOMPARE(FocusName(), "ComboBox2");
    QVERIFY(program.card.Log().empty());
  }

  // One acquisition comes first, because before it the emission button and "M" cannot be used (as
  // a later test shows). Nine Tabs lead from ComboBox2 back to itself, which proves that the chain
  // closes.
  void tabVisitsTheControlsInOrder() {
    Program<AnsweringCard> program;
    QVERIFY(program.Start());
    Acquire(program);
    program.Find("ComboBox2")->setFocus();

    QStringList visited;
    for (int i = 0; i < 9; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      visited << FocusName();
    }
    // The range list is reached with the mouse only.
    QCOMPARE(visited, QStringList({"Edit2", "BitBtn1", "RadioGroup1", "BitBtn2", "ComboBox1",
                                   "Edit1", "cDigits", "Button1", "ComboBox2"}));
  }

  void durationFollowsTheChosenFrequency_data() {
    QTest::addColumn<QString>("list");
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("entry");
    QTest::addColumn<QString>("shown");
    // Each duration is 200000 divided by the entry's frequency, for example 200000 / 40000 = 5 s
    // and 200000 / 10000 = 20 s.
    const std::array<const char*, 5> seconds{"20 s", "10 s", "8 s", "5 s", "4 s"};
    for (const auto& [list, field] : {std::pair{"ComboBox1", "Edit1"}, {"ComboBox2", "Edit2"}}) {
      for (int entry = 0; entry < 5; ++entry) {
        QTest::addRow("%s entry %d", list, entry) << list << field << entry << seconds[entry];
      }
    }
  }

  void durationFollowsTheChosenFrequency() {
    QFETCH(QString, list);
    QFETCH(QString, field);
    QFETCH(int, entry);
    QFETCH(QString, shown);
    Program<AnsweringCard> program;
    QVERIFY(program.Start());
    // Start from another entry, so that each row shows a change.
    Choose(*program.Find<QComboBox>(list.toLatin1()), entry == 0 ? 4 : 0);

    Choose(*program.Find<QComboBox>(list.toLatin1()), entry);

    QCOMPARE(Text(program.Find(field.toLatin1())), shown);
  }

  // Typing into the range list after choosing an entry takes the index back to -1 and the code
  // back to 0, the code for ±10 V.
  void rangeCodeFollowsTheRangeList_data() {
    QTest::addColumn<int>("chosen");
    QTest::addColumn<bool>("typedAfter");
    QTest::addColumn<int>("rangeIndex");
    QTest::addColumn<int>("rangeCode");
    QTest::newRow("+/- 10V") << 0 << false << 0 << 0;
    QTest::newRow("+/- 5V") << 1 << false << 1 << 1;
    QTest::newRow("+/- 2,5V") << 2 << false << 2 << 2;
    QTest::newRow("+/- 1,25V") << 3 << false << 3 << 3;
    QTest::newRow("+/- 5V, then typed into") << 1 << true << -1 << 0;
    QTest::newRow("+/- 1,25V, then typed into") << 3 << true << -1 << 0;
  }

  void rangeCodeFollowsTheRangeList() {
    QFETCH(int, chosen);
    QFETCH(bool, typedAfter);
    QFETCH(int, rangeIndex);
    QFETCH(int, rangeCode);
    Program<AnsweringCard> program;
    QVERIFY(program.Start());
    auto* ranges = program.Find<QComboBox>("ComboBox3");

    Choose(*ranges, chosen);
    if (typedAfter) QTest::keyClicks(ranges->lineEdit(), "7");

    QCOMPARE(program.Form1.RangeIndex(), rangeIndex);
    QCOMPARE(RangeCode, rangeCode);
    Acquire(program);
    // The gain byte is the write that follows the channel select, for example choosing entry 2
    // writes 2 to AdcGainPort.
    QCOMPARE(program.card.Log()[IndexOf(program.card.Log(), R::WriteByte(AdcChannelPort, 0)) + 1],
             R::WriteByte(AdcGainPort, static_cast<std::uint8_t>(rangeCode)));
  }

  void operationsGoThroughTheButtonStates_data() {
    QTest::addColumn<bool>("readyBefore");
    QTest::addColumn<QString>("button");
    QTest::newRow("first acquisition") << false << "BitBtn2";
    QTest::newRow("another acquisition") << true << "BitBtn2";
    QTest::newRow("emission") << true << "BitBtn1";
  }

  // Acquisition: the hourglass shows before the card is set up; emission:
  // after. Both let the window paint it before the busy loop.
  void operationsGoThroughTheButtonStates() {
    QFETCH(bool, readyBefore);
    QFETCH(QString, button);
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    QVERIFY(program.Start());
    if (readyBefore) Acquire(program);
    // Clearing the notes keeps only the steps of the clicked operation, not those of the preparing
    // acquisition.
    program.engine.notes.clear();

    QTest::mouseClick(program.Find(button.toLatin1()), Qt::LeftButton);

    QCOMPARE(program.engine.notes,
             QStringList({"DisableButtons: --- hidden", "ShowHourglass, painted: --- shown",
                          "HideHourglass: --- hidden", "EnableButtons: AEM hidden"}));
    QCOMPARE(ButtonsAndHourglass(program.Form1), "AEM hidden");
  }

  // Before any acquisition, a click on "&Emission", Alt+E and a click on "M" must all do nothing:
  // no port access and no window.
  void beforeAFirstAcquisitionEmissionAndValuesCannotBeClicked() {
    Program<AnsweringCard> program;
    ModalAnswerer answerer;
    QVERIFY(program.Start());

    QTest::mouseClick(program.Find("BitBtn1"), Qt::LeftButton);
    QTest::keyClick(&program.Form1, Qt::Key_E, Qt::AltModifier);
    QTest::mouseClick(program.Find("Button1"), Qt::LeftButton);

    QVERIFY(program.card.Log().empty());
    QVERIFY(answerer.seen.empty());
  }

  void failedOperationIsReportedAndGivesTheButtonsBack_data() {
    QTest::addColumn<bool>("readyBefore");
    QTest::addColumn<QString>("typedInto");
    QTest::addColumn<int>("deadStatusBit");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("message");
    // The text is taken from the exception the card wait throws, so the test does not restate it.
    const QString silentClock = QString::fromUtf8(CardNotAnswering(StatusPacingBit, false).what());
    QTest::newRow("fresh, acquisition frequency typed")
        << false << "ComboBox1" << -1 << "BitBtn2" << NoEntryText;
    QTest::newRow("ready, acquisition frequency typed")
        << true << "ComboBox1" << -1 << "BitBtn2" << NoEntryText;
    QTest::newRow("ready, emission frequency typed")
        << true << "ComboBox2" << -1 << "BitBtn1" << NoEntryText;
    QTest::newRow("fresh, card's clock stopped")
        << false << "" << StatusPacingBit << "BitBtn2" << silentClock;
    QTest::newRow("ready, card's clock stopped during an acquisition")
        << true << "" << StatusPacingBit << "BitBtn2" << silentClock;
    QTest::newRow("ready, card's clock stopped during an emission")
        << true << "" << StatusPacingBit << "BitBtn1" << silentClock;
  }

  // The report comes with the program's caption and the failure's own
  // message; then the window is as it was before the click, and usable.
  void failedOperationIsReportedAndGivesTheButtonsBack() {
    QFETCH(bool, readyBefore);
    QFETCH(QString, typedInto);
    QFETCH(int, deadStatusBit);
    QFETCH(QString, button);
    QFETCH(QString, message);
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    QVERIFY(program.Start());
    if (readyBefore) Acquire(program);
    const QString buttonsBefore = ButtonsAndHourglass(program.Form1);
    // A copy of the whole table, used to show that a failed operation leaves it unchanged.
    const auto tableBefore = SignalTable;
    ModalAnswerer answerer;

    if (!typedInto.isEmpty()) {
      auto* list = program.Find<QComboBox>(typedInto.toLatin1());
      const QString fieldBefore = Text(program.Find(typedInto == "ComboBox1" ? "Edit1" : "Edit2"));
      // Appending "0" to "25000" gives "250000", which matches no entry, so the report comes at
      // once.
      QTest::keyClicks(list->lineEdit(), "0");
      QCOMPARE(answerer.Captions(), QStringList({"Carvelo"}));
      QCOMPARE(answerer.seen.back().text, NoEntryText);
      QCOMPARE(Text(program.Find(typedInto == "ComboBox1" ? "Edit1" : "Edit2")), fieldBefore);
    }
    // Holds the pacing status bit at 0, so the wait for it gives up on the virtual clock.
    if (deadStatusBit >= 0) program.card.FreezeStatusBit(deadStatusBit, false);
    // Drops the report from the typing, so only the click's report is counted.
    answerer.seen.clear();

    QTest::mouseClick(program.Find(button.toLatin1()), Qt::LeftButton);

    QCOMPARE(answerer.Captions(), QStringList({"Carvelo"}));
    QCOMPARE(answerer.seen.back().text, message);
    QCOMPARE(ButtonsAndHourglass(program.Form1), buttonsBefore);
    QVERIFY(SignalTable == tableBefore);
    QVERIFY(program.Form1.isVisible());
  }

  // "i" tells how the last operation kept its pace, without a box and without
  // moving; a failed operation leaves it as it was.
  void infoLabelShowsWhetherTheLastOperationKeptItsPace() {
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    auto* info = program.Find<QLabel>("Label7");
    const QRect place = info->geometry();
    const auto colour = [info] { return info->palette().color(QPalette::WindowText); };
    QCOMPARE(colour(), Grey);

    // 100 and a half periods of 40 µs, a second into the acquisition.
    constexpr SimulatedCard::Ticks period = SimulatedCard::TicksPerSecond / 25000;
    // The stall starts one second in, about 25000 samples at 25000 Hz, and lasts 100.5 periods.
    // Depending on where the half period falls, 100 or 101 periods are lost, and the sample number
    // may be off by up to 2.
    program.card.ScheduleStall(program.card.NowTicks() + SimulatedCard::TicksPerSecond,
                               100 * period + period / 2);
    Acquire(program);
    QCOMPARE(colour(), Red);
    const QString lossy = info->toolTip();
    const QRegularExpressionMatch lost =
        QRegularExpression(
            "^(\\d+) périodes perdues en 1 trou, avant l'échantillon (\\d+)\\. L'ordinateur "
            "n'a pas tenu la cadence de la carte \\(durée mesurée 8,00\\d+ s pour 8 s "
            "prévues\\)\\. Horloge de la carte : 0,0 ppm par rapport à l'ordinateur\\.$")
            .match(lossy);
    QVERIFY2(lost.hasMatch(), qPrintable(lossy));
    QVERIFY2(lost.captured(1) == "100" || lost.captured(1) == "101", qPrintable(lossy));
    QVERIFY2(std::abs(lost.captured(2).toInt() - 25000) < 3, qPrintable(lossy));

    // With the pacing bit frozen, the emission fails with one report, and the label keeps its
    // colour and tooltip.
    program.card.FreezeStatusBit(StatusPacingBit, false);
    QTest::mouseClick(program.Find("BitBtn1"), Qt::LeftButton);
    QCOMPARE(answerer.seen.size(), 1u);
    QCOMPARE(colour(), Red);
    QCOMPARE(info->toolTip(), lossy);

    // Once the bit is released, the emission succeeds, so the label turns grey. The report count
    // is still the one from the earlier failure, and the label has not moved.
    program.card.ReleaseStatusBits();
    QTest::mouseClick(program.Find("BitBtn1"), Qt::LeftButton);
    QCOMPARE(colour(), Grey);
    QVERIFY2(QRegularExpression("^Cadence tenue : durée mesurée 8(,\\d+)? s pour 8 s prévues\\. "
                                "Horloge de la carte : 0,0 ppm par rapport à l'ordinateur\\.$")
                 .match(info->toolTip())
                 .hasMatch(),
             qPrintable(info->toolTip()));
    QCOMPARE(answerer.seen.size(), 1u);
    QCOMPARE(info->geometry(), place);
  }

  void panel1ExitClearsTheOutputOnlyWhenTheFocusLeavesTheOutputPanel_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("move");
    QTest::addColumn<int>("clears");
    QTest::newRow("output mode to acquisition button, by Tab") << "RadioGroup1"
                                                               << "Tab" << 1;
    QTest::newRow("emission list to output mode, by Tab") << "ComboBox2"
                                                          << "Tab Tab" << 0;
    QTest::newRow("duration field to acquisition list, by mouse") << "Edit2"
                                                                  << "click ComboBox1" << 1;
    QTest::newRow("emission list to range list, by mouse") << "ComboBox2"
                                                           << "click ComboBox3" << 1;
    QTest::newRow("output mode to the window itself") << "RadioGroup1"
                                                      << "window" << 1;
    QTest::newRow("acquisition button into the output panel") << "BitBtn2"
                                                              << "click ComboBox2" << 0;
    QTest::newRow("inside the input panel") << "ComboBox1"
                                            << "click BitBtn2" << 0;
    QTest::newRow("emission list opened and closed") << "ComboBox2"
                                                     << "popup" << 0;
    QTest::newRow("to another window and back") << "ComboBox2"
                                                << "other window" << 0;
    QTest::newRow("info window opened and closed") << "ComboBox2"
                                                   << "click Label7" << 0;
    QTest::newRow("window closed from the output panel") << "ComboBox2"
                                                         << "close" << 1;
    QTest::newRow("window closed from the input panel") << "ComboBox1"
                                                        << "close" << 1;
  }

  void panel1ExitClearsTheOutputOnlyWhenTheFocusLeavesTheOutputPanel() {
    QFETCH(QString, from);
    QFETCH(QString, move);
    QFETCH(int, clears);
    Program<AnsweringCard> program;
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    // "click BitBtn2" runs a whole acquisition too; only the clears count here.
    QWidget* start = program.Find(from.toLatin1());
    start->setFocus(Qt::OtherFocusReason);
    // Focusing a group can hand the focus to one of its buttons, so a descendant of the start
    // control also counts.
    QVERIFY(start->isAncestorOf(QApplication::focusWidget()) ||
            start == QApplication::focusWidget());
    // Drops the accesses made by Start, so that only the move's accesses remain.
    program.card.ClearLog();

    if (move.startsWith("Tab")) {
      for (int i = 0; i < move.count("Tab"); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      }
    } else if (move.startsWith("click ")) {
      QTest::mouseClick(program.Find(move.mid(6).toLatin1()), Qt::LeftButton);
    } else if (move == "window") {
      program.Form1.setFocus();
    } else if (move == "popup") {
      auto* list = program.Find<QComboBox>(from.toLatin1());
      list->showPopup();
      QTRY_VERIFY(list->view()->isVisible());
      list->hidePopup();
    } else if (move == "other window") {
      // A separate top-level window with a field that can take the focus; it is closed and Form1
      // is activated again before counting.
      QWidget other;
      QLineEdit field(&other);
      other.show();
      other.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&other));
      other.close();
      program.Form1.activateWindow();
      QVERIFY(QTest::qWaitForWindowActive(&program.Form1));
    } else if (move == "close") {
      // Closing the window counts as the focus leaving the panel, from either panel.
      program.Form1.close();
    }

    QCOMPARE(static_cast<int>(program.card.Clears()), clears);
  }

  void emissionFromMouseOrKeyboard_data() {
    QTest::addColumn<QString>("focused");
    QTest::addColumn<bool>("byAccelerator");
    QTest::addColumn<bool>("clearedBeforeTimer");
    QTest::newRow("clicked while it has the focus") << "BitBtn1" << false << true;
    QTest::newRow("Alt+E from the acquisition list") << "ComboBox1" << true << false;
    QTest::newRow("Alt+E from the emission list") << "ComboBox2" << true << false;
  }

  // Disabling "&Emission" while it has the focus moves the focus out of the
  // output panel, which clears the output before the timer is programmed;
  // Alt+E leaves the focus where it is, so the output is cleared only at the end.
  void emissionFromMouseOrKeyboard() {
    QFETCH(QString, focused);
    QFETCH(bool, byAccelerator);
    QFETCH(bool, clearedBeforeTimer);
    Program<AnsweringCard> program;
    QVERIFY(program.Start());
    Acquire(program);
    program.Find(focused.toLatin1())->setFocus(Qt::OtherFocusReason);
    program.card.ClearLog();

    if (byAccelerator) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_E, Qt::AltModifier);
    } else {
      QTest::mouseClick(program.Find("BitBtn1"), Qt::LeftButton);
    }

    // Counter 1 gets 8, the same as the 8 s duration shown at the default 25000; at 10000 a later
    // test expects 20.
    const std::vector<Access> setUp{
        R::WriteByte(TimerControlPort, 0x36),  R::WriteByte(TimerCounter0Port, 0x14),
        R::WriteByte(TimerCounter0Port, 0x00), R::WriteByte(TimerControlPort, 0x76),
        R::WriteByte(TimerCounter1Port, 8),    R::WriteByte(TimerCounter1Port, 0x00),
        R::WriteByte(PpiControlPort, 0x8B),    R::WriteByte(PpiPortA, 0x18)};
    const std::vector<Access> end{R::ReadWord(ClearPort, 0), R::WriteByte(PpiControlPort, 0x8B),
                                  R::WriteByte(PpiPortA, 0x00), R::WriteByte(PpiControlPort, 0x9B)};
    std::vector<Access> head;
    // Only a click adds the clear that comes from the focus leaving the output panel before the
    // timer is set.
    if (clearedBeforeTimer) head.push_back(R::ReadWord(ClearPort, 0));
    head.insert(head.end(), setUp.begin(), setUp.end());
    const std::vector<Access>& log = program.card.Log();
    // A strictly longer log ensures that the head and end comparisons cover separate accesses.
    QVERIFY(log.size() > head.size() + end.size());
    QVERIFY(std::equal(head.begin(), head.end(), log.begin()));
    QVERIFY(
        std::equal(end.begin(), end.end(), log.end() - static_cast<std::ptrdiff_t>(end.size())));
    // A click clears twice, once on the focus leaving and once at the end; Alt+E clears once.
    QCOMPARE(program.card.Clears(), clearedBeforeTimer ? 2u : 1u);
    if (byAccelerator) QCOMPARE(FocusName(), focused);
    QCOMPARE(ButtonsAndHourglass(program.Form1), "AEM hidden");
  }

  void altAStartsAnAcquisitionWithoutMovingTheFocus() {
    Program<AnsweringCard> program;
    QVERIFY(program.Start());
    program.Find("Edit2")->setFocus(Qt::OtherFocusReason);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::AltModifier);

    // The first access is the timer setup: there is no clear, since the focus stays in the input
    // panel's field.
    QCOMPARE(program.card.Log().front(), R::WriteByte(TimerControlPort, 0x36));
    QCOMPARE(program.card.Clears(), 0u);
    QCOMPARE(FocusName(), "Edit2");
    QCOMPARE(ButtonsAndHourglass(program.Form1), "AEM hidden");
  }

  // "i" and "M" show their windows modally; when they close, the focus is back
  // where it was, the output is not cleared and the lists keep their choice,
  // which the next acquisition uses.
  void modalWindowsGiveTheFocusBack_data() {
    QTest::addColumn<QString>("opener");
    QTest::addColumn<QString>("focused");
    QTest::addColumn<QString>("caption");
    QTest::newRow("info from the emission list") << "Label7"
                                                 << "ComboBox2"
                                                 << "Info";
    QTest::newRow("info from the acquisition list") << "Label7"
                                                    << "ComboBox1"
                                                    << "Info";
    QTest::newRow("values from the emission list") << "Button1"
                                                   << "ComboBox2"
                                                   << "Valeurs";
    QTest::newRow("values from the acquisition button") << "Button1"
                                                        << "BitBtn2"
                                                        << "Valeurs";
  }

  void modalWindowsGiveTheFocusBack() {
    QFETCH(QString, opener);
    QFETCH(QString, focused);
    QFETCH(QString, caption);
    Program<AnsweringCard> program;
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    Acquire(program);
    // 10000 is chosen before the window opens, so after it closes the list must still show 10000
    // with 20 s. The next acquisition writes 20 to counter 1.
    Choose(*program.Find<QComboBox>("ComboBox1"), 0);
    program.Find(focused.toLatin1())->setFocus(Qt::OtherFocusReason);
    program.card.ClearLog();

    // A mouse click on "M" would take the focus; the user presses it by
    // keyboard only when it has the focus already, so it is clicked here.
    if (opener == "Button1") {
      program.Find<QPushButton>("Button1")->click();
    } else {
      QTest::mouseClick(program.Find(opener.toLatin1()), Qt::LeftButton);
    }

    QCOMPARE(answerer.Captions(), QStringList({caption}));
    // Retried, because the main window becomes active again through events after the modal window
    // closes.
    QTRY_COMPARE(QApplication::activeWindow(), &program.Form1);
    QCOMPARE(FocusName(), focused);
    QCOMPARE(program.card.Clears(), 0u);
    QCOMPARE(program.Find<DropDownList>("ComboBox1")->SelectedText(), "10000");
    QCOMPARE(Text(program.Find("Edit1")), "20 s");

    Acquire(program);
    QCOMPARE(
        program.card.Log()[IndexOf(program.card.Log(), R::WriteByte(TimerControlPort, 0x76)) + 1],
        R::WriteByte(TimerCounter1Port, 20));
  }

  // Words 500 to 809 of the table, ten to a line, each number followed by two
  // blanks; a second click lists them afresh.
  void valuesListTableWords500To809() {
    Program<AnsweringCard> program;
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    Acquire(program);
    // Each word holds its own index, so every listed number names the word it came from. 31 lines
    // of 10 cover the 310 words from 500 to 809.
    for (std::size_t word = 0; word < SignalTable.size(); ++word) {
      SignalTable[word] = static_cast<std::uint16_t>(word);
    }
    QStringList expected;
    for (int line = 0; line < 31; ++line) {
      QString text;
      for (int column = 0; column < 10; ++column)
        text += QString::number(500 + 10 * line + column) + "  ";
      expected << text;
    }

    QTest::mouseClick(program.Find("Button1"), Qt::LeftButton);
    // A second click must list the same values again.
    QTest::mouseClick(program.Find("Button1"), Qt::LeftButton);

    QCOMPARE(answerer.Captions(), QStringList({"Valeurs", "Valeurs"}));
    QCOMPARE(answerer.seen[0].text.split('\n'), expected);
    QCOMPARE(answerer.seen[1].text.split('\n'), expected);
  }

  void valuesShowTheStoredSamples_data() {
    QTest::addColumn<int>("rawCode");
    QTest::addColumn<int>("digits");
    QTest::addColumn<QString>("listed");
    // The listed value drops the low bits beyond the chosen digits: 2048 >> 4 = 128 at 8 digits,
    // and 4095 >> 6 = 63 at 6 digits.
    QTest::newRow("2048 at 12 digits") << 2048 << 0 << "2048";
    QTest::newRow("2048 at 8 digits") << 2048 << 1 << "128";
    QTest::newRow("4095 at 6 digits") << 4095 << 2 << "63";
  }

  void valuesShowTheStoredSamples() {
    QFETCH(int, rawCode);
    QFETCH(int, digits);
    QFETCH(QString, listed);
    Program<SimulatedCard> program(SimulatedCard::Clock::Virtual);
    ModalAnswerer answerer;
    QVERIFY(program.Start());
    program.card.SetFixedCode(static_cast<std::uint16_t>(rawCode));
    // The row's index picks a radio button in findChildren order; 0, 1 and 2 give 12, 8 and 6
    // digits, as the rows' names show.
    QTest::mouseClick(program.Find("cDigits")->findChildren<QRadioButton*>()[digits],
                      Qt::LeftButton);
    Acquire(program);

    QTest::mouseClick(program.Find("Button1"), Qt::LeftButton);

    QCOMPARE(answerer.seen.size(), 1u);
    QString line;
    for (int column = 0; column < 10; ++column) line += listed + "  ";
    // Every sample holds the same fixed code, so all 31 lines are equal.
    QCOMPARE(answerer.seen[0].text, QStringList(31, line).join('\n'));
  }

  void signalDuringAnOperationLeavesTheOutputAt0VAndEndsTheProgram_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("signal");
    QTest::addColumn<int>("port");
    QTest::newRow("emission, terminal closed") << "BitBtn1" << SIGHUP << int{DacRepeatPort};
    QTest::newRow("acquisition, SIGTERM") << "BitBtn2" << SIGTERM << int{AdcDataPort};
  }

  // While an operation holds the window, a signal that asks the program to
  // end stops the loop within its period: the output goes to 0 V and the
  // interface is released, then the program ends by that signal. In a child
  // process, which the signal ends.
  void signalDuringAnOperationLeavesTheOutputAt0VAndEndsTheProgram() {
    QFETCH(QString, button);
    QFETCH(int, signal);
    QFETCH(int, port);
    // An anonymous shared mapping stays shared across fork, so the parent can read what the child
    // recorded. Placement new builds the atomics in it.
    void* memory = ::mmap(nullptr, sizeof(SharedAccesses), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    QVERIFY(memory != MAP_FAILED);
    auto* shared = new (memory) SharedAccesses;
    const pid_t child = ::fork();
    // The child runs one unarmed acquisition, then arms the card and clicks. If the click returns,
    // the child exits with 99 instead of ending by the signal.
    if (child == 0) {
      Program<SignallingCard> program(*shared, signal, static_cast<std::uint16_t>(port));
      program.Start();
      Acquire(program);
      shared->armed = true;
      QTest::mouseClick(program.Find(button.toLatin1()), Qt::LeftButton);
      ::_exit(99);
    }
    int status = 0;
    ::waitpid(child, &status, 0);

    // If the child exited normally, its exit status is printed; 99 means the operation returned
    // without the signal ending the process.
    QVERIFY2(WIFSIGNALED(status), qPrintable(QString::number(WEXITSTATUS(status))));
    QCOMPARE(WTERMSIG(status), signal);
    const std::vector<Access> after(shared->after.begin(), shared->after.begin() + shared->count);
    // After the signal, the card sees a clear, then the PPI set to drive port A, port A set idle,
    // and the PPI back to all inputs. This is the same shape as the end of an emission checked
    // above.
    QCOMPARE(after, (std::vector<Access>{R::ReadWord(ClearPort, 0),
                                         R::WriteByte(PpiControlPort, PpiModeAOutput),
                                         R::WriteByte(PpiPortA, PpiPortAIdle),
                                         R::WriteByte(PpiControlPort, PpiModeAllInput)}));
    ::munmap(memory, sizeof(SharedAccesses));
  }
};

}  // namespace carvelo::testing

QTEST_MAIN(carvelo::testing::MainWindowTest)
#include "main_window_test.moc"
