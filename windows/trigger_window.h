#pragma once

#include <QDialog>
#include <cstdint>
#include <optional>

#include "signal/trigger.h"

class QLabel;
class QLineEdit;
class QPushButton;

namespace carvelo {

class RadioGroup;

// "Déclenchement": whether the acquisition starts at once or waits for the
// signal to cross a level, and how. A value out of its range is refused in
// the window, which says why and stays open.
class TTriggerWindow : public QDialog {
  Q_OBJECT
 public:
  explicit TTriggerWindow(QWidget* owner);

  // Shows `trigger` (the fields keep their last values when there is none)
  // modally, the level checked against the range of `rangeCode`. On OK,
  // `trigger` becomes the choice and the answer is true; on Annuler it stays
  // as it was.
  bool Edit(std::optional<Trigger>& trigger, std::uint8_t rangeCode);

 private:
  void RadioGroup1Change();
  void BitBtn1Click();
  // The choice in the fields, or why it cannot be: the reason shown and the
  // field at fault given the focus.
  std::optional<Trigger> Checked();
  void Refuse(QLineEdit& field, const std::string& reason);

  std::uint8_t rangeCode_ = 0;
  std::optional<Trigger> chosen_;

  RadioGroup* RadioGroup1;
  QLineEdit* Edit1;
  QLineEdit* Edit2;
  QLineEdit* Edit3;
  QLabel* Label4;
  QPushButton* BitBtn1;
  QPushButton* BitBtn2;
};

}  // namespace carvelo
