#pragma once

#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QStringList>

class QButtonGroup;
class QDialog;

// The controls of Carvelo's windows, with the behaviour the program relies on
// where Qt's own differs.
namespace carvelo {

// A panel with a raised one-pixel bevel and a background colour of its own.
class Panel : public QFrame {
  Q_OBJECT
 public:
  Panel(const QColor& colour, QWidget* parent);
};

// An editable drop-down list that keeps its own selected entry: typing leaves
// no entry selected, choosing one in the list (mouse, arrow keys, or the wheel
// over the list that has the focus) selects it, and both raise Change;
// selecting from code raises nothing. Qt's current index does not follow
// typing, and text typed to the letter of an entry does not select it when the
// edit ends (Return, or the focus leaving).
class DropDownList : public QComboBox {
  Q_OBJECT
 public:
  DropDownList(const QStringList& entries, QWidget* parent);

  // -1 when no entry is selected.
  int SelectedIndex() const { return selected_; }
  // The selected entry's text; empty when none is selected.
  QString SelectedText() const;
  // Selects an entry, or none (-1), without raising Change.
  void Select(int index);
  // Shows a text with no entry selected, without raising Change.
  void ShowText(const QString& text);

 signals:
  void Change();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;

 private:
  int selected_ = -1;
  // Set while Qt ends an edit, when it would take matching text as a choice.
  bool endingEdit_ = false;
};

// A push button whose keyboard accelerator (the letter after "&") clicks it at
// once, during the key press, and leaves the focus where it was. With the
// focus, Enter clicks it as Space does.
class AcceleratedButton : public QPushButton {
  Q_OBJECT
 public:
  AcceleratedButton(const QString& text, QWidget* parent);

 protected:
  bool event(QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
};

// A label that reports a click of the left button, without taking the focus.
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  ClickLabel(const QString& text, QWidget* parent);

 signals:
  void Click();

 protected:
  void mouseReleaseEvent(QMouseEvent* event) override;
};

// A picture drawn from its top left corner, as sharp on a scaled screen as at
// 1: each of its pixels a block of device pixels, never a blend.
class Picture : public QLabel {
  Q_OBJECT
 public:
  Picture(const QPixmap& picture, QWidget* parent);

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  // The picture as last drawn, at the device pixel ratio it was drawn at.
  QPixmap shown_;
};

// A captioned group of radio buttons, one of them selected, laid out in one
// column as the classic toolkit does it.
class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  RadioGroup(const QString& caption, const QStringList& items, QWidget* parent);

  int SelectedIndex() const;
  void Select(int index);

 protected:
  void changeEvent(QEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void PlaceItems();

  QButtonGroup* items_;
};

// Disables a control. If it holds the keyboard focus, the focus goes to its
// window itself first, where Qt would hand it to the next control.
void DisableControl(QWidget& control);

// Shows a window modally. Once it closes, its owner window is active again and
// its focus back on the control that had it.
void ShowModal(QDialog& window);

}  // namespace carvelo
