#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <array>
#include <functional>
#include <optional>
#include <string>

#include "signal/control_panel.h"
#include "signal/signal_engine.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace carvelo {

class AcceleratedButton;
class ClickLabel;
class DropDownList;
class Panel;
class RadioGroup;
class TForm2;
class TForm3;
class TPlotWindow;
class TRecorderWindow;
class TTriggerWindow;
struct CardCredit;

// The main window. The left panel is the input converter's side, where an
// acquisition is set up and started; the right panel the output converter's
// side, where the stored signal is played back. Between them stand the
// hourglass, "M" for the values window, the plot button, the trigger button
// and "i" for the info window, which this window creates after itself and
// keeps.
class TForm1 : public QWidget, public ControlPanel {
  Q_OBJECT
 public:
  TForm1(SignalEngine& engine, const CardCredit& credit);
  ~TForm1() override;

  void DisableButtons() override;
  void EnableButtons() override;
  void ShowHourglass() override;
  void HideHourglass() override;
  std::string AcquisitionFrequencyText() override;
  std::string EmissionFrequencyText() override;
  int RangeIndex() override;
  int ResolutionIndex() override;
  int OutputModeIndex() override;

  // What follows a newly stored signal, acquired or opened from a file: the
  // emission, values and plot buttons become usable, and an open plot window
  // shows it.
  void SignalReplaced();
  // The same after a file was opened as the stored signal: "i" then names
  // that file and tells how the signal in it kept its pace.
  void SignalOpened(const QString& path);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void FormActivate();
  void FormClose();
  void Panel1Exit();
  void ComboBox1Change();
  void ComboBox2Change();
  void ComboBox3Change();
  void BitBtn2Click();
  void BitBtn1Click();
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void Label7Click();
  // Ctrl+S and Ctrl+O.
  void SaveKeyPress();
  void OpenKeyPress();
  // Ctrl+R, or "Enregistrement continu…" in the plot window: the recorder.
  void RecorderKeyPress();
  // The recorder's file, as Ctrl+O opens one, then drawn.
  void OpenRecording(const QString& path);

  void FocusChanged(QWidget* now);
  // False when the operation failed, which leaves the stored signal as it was.
  bool RunOperation(const std::function<OperationReport(ControlPanel&)>& operation);
  // The trigger button's picture and tooltip say whether a trigger is set.
  void ShowTrigger();
  // "i" turns red after an operation that lost pacing periods, grey after one
  // that kept its pace; its tooltip says which, and names the file the stored
  // signal was opened from, if it was.
  void ShowTiming(const std::optional<OperationReport>& report);
  // BitBtn2, BitBtn1 and Button1, in the order they are disabled and enabled.
  std::array<QWidget*, 3> ActionButtons() const;

  SignalEngine& engine_;
  bool activated_ = false;
  // What "&Acquisition" waits for; nothing to start at once.
  std::optional<Trigger> trigger_;
  // The last control of this window that had the focus.
  QPointer<QWidget> lastFocus_;
  // The file the stored signal was opened from; empty after an acquisition.
  QString signalFile_;

  Panel* Panel1;
  DropDownList* ComboBox2;
  QLineEdit* Edit2;
  AcceleratedButton* BitBtn1;
  RadioGroup* RadioGroup1;
  Panel* Panel2;
  DropDownList* ComboBox3;
  AcceleratedButton* BitBtn2;
  DropDownList* ComboBox1;
  QLineEdit* Edit1;
  RadioGroup* cDigits;
  AcceleratedButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QLabel* Image1;
  ClickLabel* Label7;

  TForm3* Form3;
  TForm2* Form2;
  TTriggerWindow* TriggerWindow;
  // Created at their first opening.
  TPlotWindow* PlotWindow = nullptr;
  TRecorderWindow* RecorderWindow = nullptr;
};

}  // namespace carvelo
