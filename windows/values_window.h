#pragma once

#include <QDialog>

class QPlainTextEdit;
class QPushButton;

namespace carvelo {

class Panel;

// "Valeurs": an excerpt of the stored signal, ten numbers to a line.
class TForm2 : public QDialog {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* owner);

  // Lists table words 500 to 809 afresh and shows the window modally.
  void ListValues();

 private:
  QPlainTextEdit* Memo1;
  Panel* Panel1;
  QPushButton* BitBtn1;
};

}  // namespace carvelo
