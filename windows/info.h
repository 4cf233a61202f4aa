#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>

class QPushButton;
class QTextEdit;

namespace carvelo {

// Which card Carvelo drives, as the info window says it: the card, then a
// detail (the simulated signal, or the real card's ports).
struct CardCredit {
  QString card;
  QString detail;
};

// "Info": three lines of credits, one of them naming the card in use so that
// a simulated signal is never taken for a measured one.
class TForm3 : public QDialog {
  Q_OBJECT
 public:
  TForm3(const CardCredit& credit, QWidget* owner);

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void showEvent(QShowEvent* event) override;

 private:
  // Each credit on one line of the text box, a line too long for it cut
  // short with "…" (the whole text in the tooltip), so that the version
  // line never falls out of the window.
  void FitCredits();

  QStringList credits_;
  QTextEdit* Memo1;
  QPushButton* BitBtn1;
};

}  // namespace carvelo
