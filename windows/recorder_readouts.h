#pragma once

#include <QWidget>

#include "signal/recording.h"
#include "signal/signal_scale.h"

class QLabel;

namespace carvelo {

// The figures of a recording under its roll view, two rows of three: the
// current value, the elapsed time, the samples; the periods lost (red once
// any is), the file's size, the time left on the disk. Each value keeps the
// size of its longest likely text, so that the row stands still while the
// figures change.
class RecorderReadouts : public QWidget {
  Q_OBJECT
 public:
  explicit RecorderReadouts(QWidget* parent);

  void Show(const RecordingStatus& status, const SignalScale& scale);
  // Dashes, before a recording.
  void Clear();
  bool LostInRed() const { return lostInRed_; }

 protected:
  void changeEvent(QEvent* event) override;

 private:
  void FitWidths();
  void ShowLostInRed(bool red);

  bool lostInRed_ = false;

  QLabel* Value1;
  QLabel* Elapsed1;
  QLabel* Samples1;
  QLabel* Lost1;
  QLabel* Size1;
  QLabel* DiskLeft1;
};

// The value of a code in volts, to the decimals one step of `scale` needs:
// "1,235 V" at 12 bits on ±10 V.
QString CurrentVoltsText(std::uint16_t code, const SignalScale& scale);

}  // namespace carvelo
