#pragma once

#include <QLabel>

namespace carvelo {

struct Measurements;

// "Mesures": the figures of a range beside the plot, one to a line, those
// that do not apply left out; selectable, to be copied. The periods the
// range lost come first, under a red line when it lost any, or when where
// they were lost is not known.
class MeasuresPanel : public QLabel {
  Q_OBJECT
 public:
  explicit MeasuresPanel(QWidget* parent);
  // `figures` of the range in view; nothing when it holds no sample of the
  // signal's own.
  void Show(const Measurements* figures);
  bool MarksGaps() const { return marksGaps_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  bool marksGaps_ = false;
};

// The panel's lines for `figures`.
QString MeasuresText(const Measurements& figures);

}  // namespace carvelo
