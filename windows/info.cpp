/*
 * Builds the "Info" dialog: a read-only, borderless-scrolling text box filling the dialog with
 * three centred credit lines, and an OK button placed over its corner that accepts the dialog.
 * FitCredits reruns on every resize and before each showing, shortening lines to the box's current
 * width.
 */
#include "windows/info.h"

#include <QFontMetrics>
#include <QPushButton>
#include <QStyle>
#include <QTextEdit>

#include "windows/look.h"

namespace carvelo {

TForm3::TForm3(const CardCredit& credit, QWidget* owner) : QDialog(owner) {
  setObjectName(QStringLiteral("Form3"));
  setWindowTitle(QStringLiteral("Info"));
  move(263, 240);
  resize(197, 52);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colours.color(QPalette::Base));
  setPalette(colours);

  Memo1 = new QTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  QPalette memoColours = Memo1->palette();
  memoColours.setColor(QPalette::Base, Teal);
  Memo1->setPalette(memoColours);
  Memo1->document()->setDefaultTextOption(QTextOption(Qt::AlignHCenter));
  credits_ = {credit.card, credit.detail,
              QStringLiteral("Carvelo ") + QStringLiteral(CARVELO_VERSION)};
  // The text box covers the whole dialog. The button created after it sits on top.
  Memo1->setGeometry(rect());
  FitCredits();

  // Drawn over the text, in its bottom right corner.
  BitBtn1 =
      new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), QStringLiteral("OK"), this);
  BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
  BitBtn1->setGeometry(136, 32, 51, 15);
  BitBtn1->setDefault(true);
  connect(BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
}

// The box follows the dialog's size, and the lines are cut again for the new width.
void TForm3::resizeEvent(QResizeEvent* event) {
  QDialog::resizeEvent(event);
  Memo1->setGeometry(rect());
  FitCredits();
}

// Fitted again before showing, when the box has its final font and size.
void TForm3::showEvent(QShowEvent* event) {
  FitCredits();
  QDialog::showEvent(event);
}

void TForm3::FitCredits() {
  // The usable width leaves out both frames, both document margins and one pixel more, so an
  // elided line never wraps.
  const int width = Memo1->width() - 2 * Memo1->frameWidth() -
                    2 * static_cast<int>(Memo1->document()->documentMargin()) - 1;
  const QFontMetrics metrics(Memo1->font());
  QStringList lines;
  for (const QString& credit : credits_) lines << metrics.elidedText(credit, Qt::ElideRight, width);
  // The tooltip is set only when some line was cut, and then holds the full lines.
  Memo1->setToolTip(lines == credits_ ? QString() : credits_.join('\n'));
  Memo1->setPlainText(lines.join('\n'));
}

}  // namespace carvelo
