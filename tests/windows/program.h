#pragma once

// A Carvelo main window on a test card, with what the tests need to drive it
// the way a user does and to watch it.

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <cstddef>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "card/card_registers.h"
#include "signal/decimal.h"
#include "signal/signal_engine.h"
#include "signal/signal_table.h"
#include "simulator/simulated_card.h"
#include "support/recording_card.h"
#include "windows/info.h"
#include "windows/main_window.h"
#include "windows/start_up.h"

namespace carvelo::testing {

// The report of a frequency list with no entry selected.
inline const QString NoEntryText = QString::fromUtf8(NotAnInteger("").what());

// The program as it starts: no stored signal, nothing that goes with it, and
// the range code of an untouched range list.
inline void ForgetStoredSignal() {
  SignalTable.fill(0);
  SignalInfo = {};
  RangeCode = 0;
}

// How the three action buttons and the hourglass look at one moment:
// "AEM" for acquisition, emission and values enabled, "-" for each disabled.
inline QString ButtonsAndHourglass(const QWidget& window) {
  const auto mark = [&](const char* name, QChar letter) {
    return window.findChild<QWidget*>(name)->isEnabled() ? letter : QChar('-');
  };
  return QString() + mark("BitBtn2", 'A') + mark("BitBtn1", 'E') + mark("Button1", 'M') +
         (window.findChild<QWidget*>("Image1")->isVisible() ? " shown" : " hidden");
}

// Passes every call on to the window and notes, after each call that changes
// the window, how its buttons and hourglass look; after ShowHourglass also
// whether the hourglass was painted during the call.
class WatchedPanel : public ControlPanel {
 public:
  WatchedPanel(ControlPanel& panel, QWidget& window, QStringList& notes)
      : panel_(panel), window_(window), notes_(notes) {}

  void DisableButtons() override {
    panel_.DisableButtons();
    Note("DisableButtons");
  }
  void EnableButtons() override {
    panel_.EnableButtons();
    Note("EnableButtons");
  }
  void ShowHourglass() override {
    PaintCounter paints;
    QWidget* hourglass = window_.findChild<QWidget*>("Image1");
    hourglass->installEventFilter(&paints);
    panel_.ShowHourglass();
    hourglass->removeEventFilter(&paints);
    Note(paints.count > 0 ? "ShowHourglass, painted" : "ShowHourglass, not painted");
  }
  void HideHourglass() override {
    panel_.HideHourglass();
    Note("HideHourglass");
  }
  std::string AcquisitionFrequencyText() override { return panel_.AcquisitionFrequencyText(); }
  std::string EmissionFrequencyText() override { return panel_.EmissionFrequencyText(); }
  int RangeIndex() override { return panel_.RangeIndex(); }
  int ResolutionIndex() override { return panel_.ResolutionIndex(); }
  int OutputModeIndex() override { return panel_.OutputModeIndex(); }

 private:
  struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* event) override {
      if (event->type() == QEvent::Paint) ++count;
      return false;
    }
  };

  void Note(const char* call) {
    notes_ << QString::fromLatin1(call) + ": " + ButtonsAndHourglass(window_);
  }

  ControlPanel& panel_;
  QWidget& window_;
  QStringList& notes_;
};

// The card's engine, with the window's state noted along every operation.
template <class Card>
class WatchedEngine : public SignalEngine {
 public:
  explicit WatchedEngine(Card& card) : engine_(card) {}

  QWidget* window = nullptr;
  QStringList notes;

  OperationReport Acquire(ControlPanel& panel, const std::optional<Trigger>& trigger) override {
    WatchedPanel watched(panel, *window, notes);
    return engine_.Acquire(watched, trigger);
  }
  OperationReport Emit(ControlPanel& panel) override {
    WatchedPanel watched(panel, *window, notes);
    return engine_.Emit(watched);
  }
  void ClearOutput() override { engine_.ClearOutput(); }
  // On the virtual clock the loop may wait for the writer: a loaded machine
  // then changes nothing to a recording.
  const Recording& StartRecording(const RecordingSettings& settings, RecordingSink& sink) override {
    RecordingSettings waiting = settings;
    waiting.loopWaitsForWriter = true;
    return engine_.StartRecording(waiting, sink);
  }
  const Recording* CurrentRecording() const override { return engine_.CurrentRecording(); }
  void StopRecording() override { engine_.StopRecording(); }
  std::optional<RecordingSummary> EndRecording() override { return engine_.EndRecording(); }

 private:
  CardEngine<Card> engine_;
};

// The main window on a card of the given kind, created, shown and active.
template <class Card>
class Program {
 public:
  template <class... CardArguments>
  explicit Program(CardArguments&&... arguments) : card(std::forward<CardArguments>(arguments)...) {
    engine.window = &Form1;
  }

  Card card;
  WatchedEngine<Card> engine{card};
  TForm1 Form1{engine, SimulatedCardCredit({})};

  bool Start() {
    Form1.show();
    Form1.activateWindow();
    return QTest::qWaitForWindowExposed(&Form1) && QTest::qWaitForWindowActive(&Form1);
  }

  template <class Control = QWidget>
  Control* Find(const char* name) const {
    return Form1.findChild<Control*>(QString::fromLatin1(name));
  }
};

// A recording card whose status byte lets every wait end at once: conversions
// are done at the first look and the pacing clock rises on every other read.
class AnsweringCard : public RecordingCard {
 public:
  AnsweringCard() { AnswerCycle(StatusPort, {0x00, 0x08}); }

  std::size_t Clears() const {
    return std::count(Log().begin(), Log().end(), ReadWord(ClearPort, 0));
  }
};

// The name of the control that has the focus: the named widget that holds it,
// so that a radio button answers with its group's name.
inline QString FocusName() {
  for (QWidget* widget = QApplication::focusWidget(); widget != nullptr;
       widget = widget->parentWidget()) {
    if (!widget->objectName().isEmpty()) return widget->objectName();
  }
  return QStringLiteral("(none)");
}

// Chooses an entry of a drop-down list in its opened list, as a user does.
inline void Choose(QComboBox& list, int index) {
  list.showPopup();
  QAbstractItemView* entries = list.view();
  entries->setCurrentIndex(entries->model()->index(index, 0));
  QTest::keyClick(entries, Qt::Key_Return);
}

// In the next save dialog, picks `filter` from its list of file types and
// types `name`, as a user does, then accepts.
inline void SaveNextAs(const QString& filter, const QString& folder, const QString& name) {
  auto* poll = new QTimer(qApp);
  QObject::connect(poll, &QTimer::timeout, [=] {
    auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) return;
    poll->stop();
    poll->deleteLater();
    // Qt's own file dialog names its list of types and its name field so.
    auto* types = dialog->findChild<QComboBox*>("fileTypeCombo");
    auto* field = dialog->findChild<QLineEdit*>("fileNameEdit");
    QVERIFY(types != nullptr && field != nullptr);
    const int index = types->findText(filter);
    QVERIFY2(index >= 0, qPrintable(filter));
    Choose(*types, index);
    dialog->setDirectory(folder);
    field->clear();
    QTest::keyClicks(field, name);
    QMetaObject::invokeMethod(dialog, &QDialog::accept);
  });
  poll->start(0);
}

// Answers every modal window as soon as it is up, through its OK button, and
// notes what it was and what it said.
class ModalAnswerer : public QObject {
 public:
  struct Seen {
    QString window;
    QString caption;
    QString text;
  };

  ModalAnswerer() {
    connect(&poll_, &QTimer::timeout, this, &ModalAnswerer::Answer);
    poll_.start(0);
  }

  std::vector<Seen> seen;

  QStringList Captions() const {
    QStringList captions;
    for (const Seen& one : seen) captions << one.caption;
    return captions;
  }

 private:
  void Answer() {
    auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (modal == nullptr || !modal->isVisible()) return;
    if (auto* report = qobject_cast<QMessageBox*>(modal)) {
      seen.push_back({QStringLiteral("report"), report->windowTitle(), report->text()});
      report->button(QMessageBox::Ok)->click();
      return;
    }
    QString text;
    if (auto* memo = modal->findChild<QPlainTextEdit*>("Memo1")) text = memo->toPlainText();
    if (auto* memo = modal->findChild<QTextEdit*>("Memo1")) text = memo->toPlainText();
    seen.push_back({modal->objectName(), modal->windowTitle(), text});
    QTest::mouseClick(modal->findChild<QPushButton*>("BitBtn1"), Qt::LeftButton);
  }

  QTimer poll_;
};

}  // namespace carvelo::testing
