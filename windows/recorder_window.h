#pragma once

#include <QString>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "files/signal_file.h"
#include "signal/signal_engine.h"
#include "signal/signal_scale.h"
#include "signal/stop_signals.h"
#include "signal/trigger.h"
#include "windows/curve_view.h"
#include "windows/live_curve.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;
class QTimer;

namespace carvelo {

class PlotView;
class RecorderReadouts;

// What a recording takes from the main window as it starts.
struct RecorderChoice {
  // The acquisition list's selected entry; empty when the user typed one.
  QString frequencyText;
  // Gain code 0..3 for ±10 V to ±1,25 V, and 0..2 for 12, 8 and 6 bits.
  std::uint8_t rangeCode = 0;
  int resolutionIndex = 0;
  std::optional<Trigger> trigger;
};

// "Enregistreur": a recording without end, or of a set duration, from the
// main window's range, digits, frequency and trigger into a CSV or WAV file,
// watched while it runs. The card's loop and the file's writer run in
// threads of their own; this window only polls where they stand, a steady
// number of times a second, and never waits on them, so that every window
// keeps answering. The last seconds roll by in a curve drawn as the plot
// window draws one (CurveView over a LiveCurve), beside the current value,
// the elapsed time, the samples, the periods lost (red once any is), the
// file's size and the time left on the disk. At the end it gives the
// recording's summary and opens the file in the plot on request. A
// recording refused, or one that ends on a failure, says why in a message
// box.
class TRecorderWindow : public QWidget {
  Q_OBJECT
 public:
  // `choice` reads the main window's settings, when the window shows and as
  // a recording starts.
  TRecorderWindow(SignalEngine& engine, std::function<RecorderChoice()> choice, QWidget* owner);
  // A recording still running ends here, its file complete.
  ~TRecorderWindow() override;

  // Shows the window in front, with the main window's settings.
  void Open();
  // Whether a recording started here holds the card.
  bool Running() const { return sink_ != nullptr; }

 signals:
  // "Ouvrir dans le tracé": the file just recorded, to become the stored
  // signal and be drawn.
  void OpenInPlotAsked(const QString& path);

 protected:
  bool event(QEvent* event) override;
  void closeEvent(QCloseEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void ChooseFileClick();
  void StartClick();
  void StopClick();
  void OpenInPlotClick();
  void SecondsChange();
  // Each frame while a recording runs: its status, the curve, its end.
  void Tick();
  // Collects the recording that ended and says how it went.
  void RecordingEnded();
  void Start();
  // The main window's settings, shown; the frequency checked only on start.
  RecorderChoice ShowChoice();
  // The controls a recording fixes, and the buttons, for a recording that
  // runs or none.
  void ShowRunning(bool running);

  SignalEngine& engine_;
  std::function<RecorderChoice()> choice_;
  // The recording's file while it holds the card; what it was started with.
  std::unique_ptr<RecordingSink> sink_;
  const Recording* recording_ = nullptr;
  QString path_;
  std::uint32_t frequency_ = 0;
  bool realTime_ = false;
  SignalScale scale_;
  // A signal asking the program to end stops the recording, which ends
  // with its file complete; the program then ends by that signal.
  std::unique_ptr<StopSignals> stopSignals_;
  int endingSignal_ = 0;
  bool stopAsked_ = false;
  // The path the save dialog already asked to replace, and the format
  // chosen there.
  QString confirmed_;
  std::optional<SignalFormat> confirmedFormat_;
  // The file of the last recording that made one.
  QString recorded_;

  LiveCurve live_;
  CurveView curve_{live_};
  QTimer* Frames;

  QLabel* Settings1;
  QLineEdit* File1;
  QPushButton* ChooseFile;
  QLineEdit* Duration1;
  QCheckBox* RealTime1;
  QPushButton* StartButton;
  QPushButton* StopButton;
  QSpinBox* Seconds1;
  PlotView* View1;
  RecorderReadouts* Readouts1;
  QLabel* State1;
  QLabel* Summary1;
  QPushButton* OpenInPlot;
};

}  // namespace carvelo
