/*
 * Shows the recorder's live figures in a grid of six plain labels; each has a caption except the
 * lost-periods one, which spans both cells. Show fills them from a RecordingStatus and Clear puts
 * the dash back. The lost line turns red through a palette that changes only when its state flips.
 * FitWidths sizes each label to a widest sample text, again on each font change, so a new figure
 * never lays the window out again.
 */
#include "windows/recorder_readouts.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <cmath>

#include "files/recording_output.h"
#include "files/recording_texts.h"
#include "windows/look.h"
#include "windows/plot_texts.h"

namespace carvelo {

namespace {

const QString Dash = QStringLiteral("—");

QString Text(const std::string& text) {
  return QString::fromStdString(text);
}

}  // namespace

// The decimals follow the scale's step. A step of 0.0003 V gives ceil(3.52) = 4 decimals. A step
// of 0.01 V gives 2, because the -1e-9 keeps an exact power of ten from rounding up. A step of 1 V
// or more gives 0 through std::max.
QString CurrentVoltsText(std::uint16_t code, const SignalScale& scale) {
  const int decimals =
      std::max(0, static_cast<int>(std::ceil(-std::log10(scale.StepVolts()) - 1e-9)));
  return French().toString(scale.Volts(code), 'f', decimals) + QStringLiteral(" V");
}

RecorderReadouts::RecorderReadouts(QWidget* parent) : QWidget(parent) {
  setObjectName(QStringLiteral("Readouts1"));
  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(6, 2, 6, 2);
  grid->setHorizontalSpacing(6);
  grid->setVerticalSpacing(2);
  // With no caption, the value takes both the caption's and the value's column.
  const auto add = [&](const char* name, int row, int column, const QString& caption) {
    // Plain labels of a fixed size: a new figure is drawn 20 times a second
    // without laying the window out again or making a text document.
    auto* value = new QLabel(Dash, this);
    value->setObjectName(QString::fromLatin1(name));
    value->setTextFormat(Qt::PlainText);
    if (!caption.isEmpty()) {
      auto* label = new QLabel(caption, this);
      label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
      grid->addWidget(label, row, column);
      grid->addWidget(value, row, column + 1);
    } else {
      grid->addWidget(value, row, column, 1, 2);
    }
    return value;
  };
  Value1 = add("Value1", 0, 0, QStringLiteral("Valeur :"));
  Elapsed1 = add("Elapsed1", 0, 2, QStringLiteral("Temps écoulé :"));
  Samples1 = add("Samples1", 0, 4, QStringLiteral("Échantillons :"));
  Lost1 = add("Lost1", 1, 0, {});
  Size1 = add("Size1", 1, 2, QStringLiteral("Fichier :"));
  DiskLeft1 = add("DiskLeft1", 1, 4, QStringLiteral("Reste sur le disque :"));
  // The empty seventh column takes the spare width, so the figures stay packed to the left.
  grid->setColumnStretch(6, 1);
  FitWidths();
}

void RecorderReadouts::Show(const RecordingStatus& status, const SignalScale& scale) {
  const bool sampled = status.samples > 0;
  // Before any sample, lastCode is not shown, only a dash.
  Value1->setText(sampled ? CurrentVoltsText(status.lastCode, scale) : Dash);
  Elapsed1->setText(Text(ElapsedText(status.elapsed)));
  Samples1->setText(QString::number(status.samples));
  Lost1->setText(Text(LostPeriodsText(status.lostPeriods, status.gaps)));
  ShowLostInRed(status.lostPeriods > 0);
  Size1->setText(Text(BytesText(status.fileBytes)));
  // The time left is preferred over the free bytes; with neither known, a dash is shown.
  if (status.timeLeft) {
    DiskLeft1->setText(Text(TimeLeftText(*status.timeLeft)));
  } else if (status.freeBytes) {
    DiskLeft1->setText(Text(BytesText(*status.freeBytes)));
  } else {
    DiskLeft1->setText(Dash);
  }
}

void RecorderReadouts::Clear() {
  for (QLabel* value : {Value1, Elapsed1, Samples1, Lost1, Size1, DiskLeft1}) {
    value->setText(Dash);
  }
  ShowLostInRed(false);
}

void RecorderReadouts::ShowLostInRed(bool red) {
  // The early return spares a palette change on each of the 20 updates a second; when not red, the
  // widget's own palette is put back.
  if (red == lostInRed_) return;
  lostInRed_ = red;
  QPalette colours = palette();
  if (red) colours.setColor(QPalette::WindowText, Red);
  Lost1->setPalette(colours);
}

void RecorderReadouts::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) FitWidths();
}

void RecorderReadouts::FitWidths() {
  const QFontMetrics metrics = fontMetrics();
  const auto fit = [&](QLabel* value, const char* longest) {
    // Each width is the sample text's advance plus 2 pixels; the height stays the label's natural
    // one.
    value->setFixedSize(metrics.horizontalAdvance(QString::fromUtf8(longest)) + 2,
                        value->sizeHint().height());
  };
  fit(Value1, "-10,0000 V");
  fit(Elapsed1, "9999:59:59");
  fit(Samples1, "1000000000");
  fit(Lost1, "1000000 périodes perdues en 100000 trous");
  fit(Size1, "999,9 Go");
  fit(DiskLeft1, "9999 h 59 min");
}

}  // namespace carvelo
