#include "windows/look.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QHelpEvent>
#include <QImage>
#include <QStringList>
#include <QStyleFactory>
#include <QTextDocument>
#include <QToolTip>
#include <QWidget>

namespace carvelo {

namespace {

const QString ClassicFamily = QStringLiteral("MS Sans Serif");
// Debian's fontconfig takes this family from fonts-liberation.
const QString ScalableFamily = QStringLiteral("Liberation Sans");
// Debian's fonts-wine puts a replica of the classic bitmap font here, out of
// fontconfig's sight.
const QString ClassicFontFile = QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf");

bool AtClassicScale(qreal devicePixelRatio) {
  return qFuzzyCompare(devicePixelRatio, 1.0);
}

// Watches every window of the application: when it shows and when it moves to
// another screen, its font follows that screen's device pixel ratio.
class ScreenFollower : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    switch (event->type()) {
      case QEvent::Show:
      case QEvent::ScreenChangeInternal:
#if QT_VERSION >= QT_VERSION_CHECK(6, 6, 0)
      case QEvent::DevicePixelRatioChange:
#endif
        if (auto* widget = qobject_cast<QWidget*>(watched);
            widget != nullptr && widget->isWindow()) {
          FitFontToScreen(*widget);
        }
        break;
      default:
        break;
    }
    return false;
  }
};

// Shows a widget's long plain-text tooltip broken into readable lines: Qt
// shows it on one line, as wide as the screen. Rich text Qt wraps itself.
class ToolTipBreaker : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() != QEvent::ToolTip) return false;
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget == nullptr) return false;
    const QString text = widget->toolTip();
    if (text.isEmpty() || Qt::mightBeRichText(text)) return false;
    const QString readable = ReadableToolTip(text, QToolTip::font());
    if (readable == text) return false;
    QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), readable, widget, QRect(),
                       widget->toolTipDuration());
    return true;
  }
};

}  // namespace

qreal ToolTipWidth(const QFont& font) {
  // The replica of the classic font gives its average character width in
  // its own units: the lower-case letters' is measured instead.
  const QString letters = QStringLiteral("abcdefghijklmnopqrstuvwxyz");
  return ToolTipCharacters * QFontMetricsF(font).horizontalAdvance(letters) / letters.size();
}

QString ReadableToolTip(const QString& text, const QFont& font) {
  const QFontMetricsF metrics(font);
  const qreal widest = ToolTipWidth(font);
  QStringList lines;
  for (const QString& paragraph : text.split('\n')) {
    QString line;
    for (const QString& word : paragraph.split(' ')) {
      const QString longer = line.isEmpty() ? word : line + ' ' + word;
      if (!line.isEmpty() && metrics.horizontalAdvance(longer) > widest) {
        lines << line;
        line = word;
      } else {
        line = longer;
      }
    }
    lines << line;
  }
  return lines.join('\n');
}

QFont ClassicFont(int pixelHeight, bool bold) {
  QFont font(ClassicFamily);
  // The replica holds the 8 pt bitmaps only; larger text would come out at 8 pt.
  if (pixelHeight > ClassicFontHeight && !QFontDatabase::isScalable(ClassicFamily)) {
    font = QFont(QStringLiteral("sans-serif"));
    font.setStyleHint(QFont::SansSerif);
  }
  font.setPixelSize(pixelHeight);
  font.setBold(bold);
  return font;
}

QFont ScalableFont() {
  QFont font(ScalableFamily);
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(ScalableFontHeight);
  return font;
}

void FitFontToScreen(QWidget& window) {
  // A font with nothing set hands the window back to the application's font.
  window.setFont(AtClassicScale(window.devicePixelRatioF()) ? QFont() : ScalableFont());
}

QPixmap SharpPicture(const QPixmap& picture, qreal devicePixelRatio) {
  if (AtClassicScale(devicePixelRatio)) return picture;
  const QSize size = (QSizeF(picture.size()) * devicePixelRatio).toSize();
  QPixmap sharp = QPixmap::fromImage(
      picture.toImage().scaled(size, Qt::IgnoreAspectRatio, Qt::FastTransformation));
  sharp.setDevicePixelRatio(devicePixelRatio);
  return sharp;
}

void UseClassicLook(QApplication& application) {
  if (QFile::exists(ClassicFontFile)) QFontDatabase::addApplicationFont(ClassicFontFile);
  if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
    application.setStyle(classic);
  }
  application.setFont(ClassicFont());
  application.installEventFilter(new ScreenFollower(&application));
  application.installEventFilter(new ToolTipBreaker(&application));
}

}  // namespace carvelo
