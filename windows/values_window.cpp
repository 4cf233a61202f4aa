/*
 * Builds the modal values dialog: a text box above a fixed-height panel holding OK, stacked with
 * no margins, on a background in the button colour. ListValues empties the text box, fills it with
 * the lines from ListedValueLines and shows it modally.
 */
#include "windows/values_window.h"

#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <string>

#include "signal/values_listing.h"
#include "windows/controls.h"

namespace carvelo {

TForm2::TForm2(QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("Form2"));
  setWindowTitle(QStringLiteral("Valeurs"));
  move(219, 83);
  resize(333, 449);
  QPalette colours = palette();
  // Window background in the button colour, matching the panel.
  colours.setColor(QPalette::Window, colours.color(QPalette::Button));
  setPalette(colours);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  // Both scroll bars off; lines wrap at the widget's width instead of running off to the side.
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  // Tab goes on to OK, as in any text box of a form.
  Memo1->setTabChangesFocus(true);

  Panel1 = new Panel(colours.color(QPalette::Button), this);
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setFixedHeight(28);

  BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"),
                            Panel1);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(128, 3, 75, 25);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(Memo1);
  layout->addWidget(Panel1);
}

void TForm2::ListValues() {
  // Cleared first, so a second call does not append to the previous listing.
  Memo1->clear();
  for (const std::string& line : ListedValueLines()) {
    Memo1->appendPlainText(QString::fromStdString(line));
  }
  ShowModal(*this);
}

}  // namespace carvelo
