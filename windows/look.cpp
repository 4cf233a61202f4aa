#include "windows/look.h"

#include <QApplication>
#include <QFile>
#include <QFontDatabase>
#include <QStyleFactory>

namespace carvelo {

namespace {

const QString ClassicFamily = QStringLiteral("MS Sans Serif");
// Debian's fonts-wine puts a replica of the classic bitmap font here, out of
// fontconfig's sight.
const QString ClassicFontFile = QStringLiteral("/usr/share/wine/fonts/ms_sans_serif.ttf");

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

void UseClassicLook(QApplication& application) {
  if (QFile::exists(ClassicFontFile)) QFontDatabase::addApplicationFont(ClassicFontFile);
  if (QStyle* classic = QStyleFactory::create(QStringLiteral("Windows"))) {
    application.setStyle(classic);
  }
  application.setFont(ClassicFont());
}

}  // namespace carvelo
