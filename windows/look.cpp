#include "windows/look.h"

#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFontDatabase>
#include <QImage>
#include <QStyleFactory>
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

}  // namespace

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
}

}  // namespace carvelo
