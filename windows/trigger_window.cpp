/*
 * Builds the trigger dialog and checks what is typed into it. Edit loads a trigger or selects
 * none, shows the dialog modally and, when it is accepted, copies chosen_ back to the caller.
 * BitBtn1Click sets chosen_ and accepts only when Checked finds every field valid; otherwise
 * Refuse writes the reason in the red label and selects the field at fault, and the dialog stays
 * open. Choosing no trigger disables the three fields and skips the checks. rangeCode_, set by
 * Edit, is the range the level is checked against.
 */
#include "windows/trigger_window.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>

#include "windows/controls.h"
#include "windows/look.h"

namespace carvelo {

namespace {

// Button indices in RadioGroup1, in the order of its captions.
constexpr int NoTrigger = 0;
constexpr int RisingEdge = 1;
constexpr int FallingEdge = 2;

// Label on the left and field on the right of one row; setBuddy ties the label to the field it
// names.
QLineEdit* AddField(QWidget* owner, const char* name, const char* labelName, int top,
                    const QString& caption) {
  auto* label = new QLabel(caption, owner);
  label->setObjectName(QString::fromLatin1(labelName));
  label->setGeometry(8, top + 4, 150, 13);
  auto* field = new QLineEdit(owner);
  field->setObjectName(QString::fromLatin1(name));
  field->setGeometry(168, top, 57, 21);
  label->setBuddy(field);
  return field;
}

// A whole number typed in a field, blanks around it allowed.
std::optional<int> WholeNumber(const QLineEdit& field) {
  bool ok = false;
  // toInt refuses fractions, blanks inside and overflow, so "12.5" or "1 0" gives no value.
  const int value = field.text().trimmed().toInt(&ok);
  if (!ok) return {};
  return value;
}

// "le niveau doit…" as a sentence: "Le niveau doit… ."
QString Sentence(const std::string& reason) {
  QString text = QString::fromStdString(reason);
  // Only the first letter is raised; an empty reason becomes a lone full stop.
  if (!text.isEmpty()) text[0] = text[0].toUpper();
  return text + QStringLiteral(".");
}

}  // namespace

TTriggerWindow::TTriggerWindow(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("TriggerWindow"));
  setWindowTitle(QStringLiteral("Déclenchement"));
  resize(233, 237);

  RadioGroup1 = new RadioGroup(QStringLiteral("Déclenchement"),
                               {"Aucun", "Front montant", "Front descendant"}, this);
  RadioGroup1->setObjectName(QStringLiteral("RadioGroup1"));
  RadioGroup1->setGeometry(8, 8, 217, 73);
  Edit1 = AddField(this, "Edit1", "Label1", 88, QStringLiteral("Niveau (V)"));
  Edit2 = AddField(this, "Edit2", "Label2", 116, QStringLiteral("Avant le déclenchement (%)"));
  Edit3 = AddField(this, "Edit3", "Label3", 144, QStringLiteral("Attente maximale (s)"));

  // Why a value was refused, until the next try.
  Label4 = new QLabel(this);
  Label4->setObjectName(QStringLiteral("Label4"));
  Label4->setGeometry(8, 170, 217, 28);
  Label4->setWordWrap(true);
  Label4->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  QPalette red = Label4->palette();
  red.setColor(QPalette::WindowText, Red);
  Label4->setPalette(red);

  BitBtn1 =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(70, 204, 75, 25);
  BitBtn1->setDefault(true);
  BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                            QStringLiteral("Annuler"), this);
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  BitBtn2->setGeometry(150, 204, 75, 25);

  // A default Trigger fills the fields before any is chosen; Edit with none leaves whatever they
  // last held.
  const Trigger defaults;
  Edit1->setText(QString::fromStdString(DecimalText(defaults.levelVolts)));
  Edit2->setText(QString::number(defaults.percentBefore));
  Edit3->setText(QString::number(defaults.waitSeconds));

  // A change of selection toggles two buttons, so RadioGroup1Change runs twice, each time setting
  // the same state.
  for (QRadioButton* item : RadioGroup1->findChildren<QRadioButton*>()) {
    connect(item, &QRadioButton::toggled, this, &TTriggerWindow::RadioGroup1Change);
  }
  connect(BitBtn1, &QPushButton::clicked, this, &TTriggerWindow::BitBtn1Click);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  // Sets the fields' enabled state for the first selection.
  RadioGroup1Change();
}

bool TTriggerWindow::Edit(std::optional<Trigger>& trigger, std::uint8_t rangeCode) {
  rangeCode_ = rangeCode;
  if (trigger) {
    // Any slope that is not Rising shows as falling.
    RadioGroup1->Select(trigger->slope == Slope::Rising ? RisingEdge : FallingEdge);
    Edit1->setText(QString::fromStdString(DecimalText(trigger->levelVolts)));
    Edit2->setText(QString::number(trigger->percentBefore));
    Edit3->setText(QString::number(trigger->waitSeconds));
  } else {
    RadioGroup1->Select(NoTrigger);
  }
  // A reason from the last refusal would otherwise still show.
  Label4->clear();
  RadioGroup1->setFocus();
  ShowModal(*this);
  // Annuler or closing the window leaves `trigger` as it was.
  if (result() != QDialog::Accepted) return false;
  trigger = chosen_;
  return true;
}

void TTriggerWindow::RadioGroup1Change() {
  const bool edge = RadioGroup1->SelectedIndex() != NoTrigger;
  for (QLineEdit* field : {Edit1, Edit2, Edit3}) field->setEnabled(edge);
  Label4->clear();
}

void TTriggerWindow::BitBtn1Click() {
  if (RadioGroup1->SelectedIndex() == NoTrigger) {
    chosen_.reset();
    accept();
    return;
  }
  if (std::optional<Trigger> trigger = Checked()) {
    chosen_ = trigger;
    accept();
  }
}

std::optional<Trigger> TTriggerWindow::Checked() {
  Trigger trigger;
  // Only the falling button gives Falling; Checked is reached only with an edge selected.
  trigger.slope = RadioGroup1->SelectedIndex() == FallingEdge ? Slope::Falling : Slope::Rising;
  const std::optional<double> level = ParseVolts(Edit1->text().trimmed().toStdString());
  if (!level) {
    Refuse(*Edit1, "le niveau s'écrit en volts, avec une virgule ou un point (2,5)");
    return {};
  }
  trigger.levelVolts = *level;
  // An empty problem string means the level suits the range.
  if (const std::string problem = LevelProblem(*level, rangeCode_); !problem.empty()) {
    Refuse(*Edit1, problem);
    return {};
  }
  const std::optional<int> percent = WholeNumber(*Edit2);
  // An unreadable entry is passed as -1 to take its wording from PercentBeforeProblem.
  const std::string percentProblem =
      percent ? PercentBeforeProblem(*percent) : PercentBeforeProblem(-1);
  if (!percentProblem.empty()) {
    Refuse(*Edit2, percentProblem + ", en nombre entier");
    return {};
  }
  trigger.percentBefore = *percent;
  const std::optional<int> seconds = WholeNumber(*Edit3);
  // An unreadable entry is passed as 0 to take its wording from WaitProblem.
  const std::string waitProblem = seconds ? WaitProblem(*seconds) : WaitProblem(0);
  if (!waitProblem.empty()) {
    Refuse(*Edit3, waitProblem + ", en nombre entier");
    return {};
  }
  trigger.waitSeconds = *seconds;
  return trigger;
}

void TTriggerWindow::Refuse(QLineEdit& field, const std::string& reason) {
  Label4->setText(Sentence(reason));
  // Focus and selection let the user type over the refused text at once.
  field.setFocus();
  field.selectAll();
}

}  // namespace carvelo
