#pragma once

#include <QLabel>

namespace carvelo {

struct Measurements;

// "Mesures": the figures of a range beside the plot, one to a line, those
// that do not apply left out; selectable, to be copied.
class MeasuresPanel : public QLabel {
  Q_OBJECT
 public:
  explicit MeasuresPanel(QWidget* parent);
  void Show(const Measurements& figures);
};

// The panel's lines for `figures`.
QString MeasuresText(const Measurements& figures);

}  // namespace carvelo
