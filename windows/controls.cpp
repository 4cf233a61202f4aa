#include "windows/controls.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QRadioButton>
#include <QScopedValueRollback>
#include <QShortcutEvent>
#include <QSignalBlocker>
#include <QWheelEvent>

#include "windows/look.h"

namespace carvelo {

Panel::Panel(const QColor& colour, QWidget* parent) : QFrame(parent) {
  setFrameStyle(QFrame::Panel | QFrame::Raised);
  setLineWidth(1);
  QPalette colours = palette();
  colours.setColor(QPalette::Window, colour);
  setPalette(colours);
  setAutoFillBackground(true);
}

DropDownList::DropDownList(const QStringList& entries, QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Typed text is never added to the list nor completed from it.
  setInsertPolicy(QComboBox::NoInsert);
  setCompleter(nullptr);
  // The wheel never pulls the focus in.
  setFocusPolicy(Qt::StrongFocus);
  addItems(entries);
  Select(-1);
  connect(lineEdit(), &QLineEdit::textEdited, this, [this] {
    selected_ = -1;
    emit Change();
  });
  connect(this, &QComboBox::activated, this, [this](int index) {
    if (endingEdit_) return;
    selected_ = index;
    emit Change();
  });
}

void DropDownList::focusOutEvent(QFocusEvent* event) {
  const QScopedValueRollback ending(endingEdit_, true);
  QComboBox::focusOutEvent(event);
}

void DropDownList::keyPressEvent(QKeyEvent* event) {
  const bool ends = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  const QScopedValueRollback ending(endingEdit_, endingEdit_ || ends);
  QComboBox::keyPressEvent(event);
}

void DropDownList::wheelEvent(QWheelEvent* event) {
  // Over a list without the focus the wheel belongs to what lies beneath.
  if (!hasFocus()) {
    event->ignore();
    return;
  }
  QComboBox::wheelEvent(event);
}

QString DropDownList::SelectedText() const {
  return selected_ >= 0 ? itemText(selected_) : QString();
}

void DropDownList::Select(int index) {
  const QSignalBlocker quiet(this);
  setCurrentIndex(index);
  selected_ = index;
}

void DropDownList::ShowText(const QString& text) {
  Select(-1);
  setEditText(text);
}

AcceleratedButton::AcceleratedButton(const QString& text, QWidget* parent)
    : QPushButton(text, parent) {}

bool AcceleratedButton::event(QEvent* event) {
  // Qt would click a moment later, from a timer, after the key press is over.
  if (event->type() == QEvent::Shortcut && !static_cast<QShortcutEvent*>(event)->isAmbiguous()) {
    click();
    return true;
  }
  return QPushButton::event(event);
}

void AcceleratedButton::keyPressEvent(QKeyEvent* event) {
  const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
  if (enter && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
    click();
    return;
  }
  QPushButton::keyPressEvent(event);
}

ClickLabel::ClickLabel(const QString& text, QWidget* parent) : QLabel(text, parent) {}

void ClickLabel::mouseReleaseEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
    emit Click();
  }
  QLabel::mouseReleaseEvent(event);
}

Picture::Picture(const QPixmap& picture, QWidget* parent) : QLabel(parent) {
  setPixmap(picture);
}

void Picture::paintEvent(QPaintEvent*) {
  // Qt would scale the picture smoothly to the screen, blurring its edges.
  const qreal ratio = devicePixelRatioF();
  if (shown_.isNull() || shown_.devicePixelRatio() != ratio) shown_ = SharpPicture(pixmap(), ratio);
  QPainter(this).drawPixmap(0, 0, shown_);
}

RadioGroup::RadioGroup(const QString& caption, const QStringList& items, QWidget* parent)
    : QGroupBox(caption, parent), items_(new QButtonGroup(this)) {
  for (int index = 0; index < items.size(); ++index) {
    items_->addButton(new QRadioButton(items[index], this), index);
  }
  Select(0);
}

int RadioGroup::SelectedIndex() const {
  return items_->checkedId();
}

void RadioGroup::Select(int index) {
  items_->button(index)->setChecked(true);
}

void RadioGroup::changeEvent(QEvent* event) {
  QGroupBox::changeEvent(event);
  // The caption line's height follows the font, which follows the screen.
  if (event->type() == QEvent::FontChange) PlaceItems();
}

void RadioGroup::resizeEvent(QResizeEvent* event) {
  QGroupBox::resizeEvent(event);
  PlaceItems();
}

void RadioGroup::PlaceItems() {
  // The items share the height below the caption line equally, 8 pixels in
  // from the left, the odd pixels split above and below.
  const int lineHeight = fontMetrics().height();
  const int count = static_cast<int>(items_->buttons().size());
  const int space = height() - lineHeight - 5;
  const int itemHeight = space / count;
  const int top = lineHeight + 1 + (space % count) / 2;
  for (int index = 0; index < count; ++index) {
    items_->button(index)->setGeometry(8, top + index * itemHeight, width() - 10, itemHeight);
  }
}

void DisableControl(QWidget& control) {
  QWidget* focus = control.window()->focusWidget();
  if (focus != nullptr && (focus == &control || control.isAncestorOf(focus))) {
    control.window()->setFocus();
  }
  control.setEnabled(false);
}

void ShowModal(QDialog& window) {
  window.exec();
  // Without a window manager no window is active once a modal window closes.
  if (QWidget* owner = window.parentWidget()) owner->window()->activateWindow();
}

}  // namespace carvelo
