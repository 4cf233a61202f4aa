#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QApplication;

// How Carvelo's windows look: the classic form toolkit's style, font and colours.
namespace carvelo {

inline const QString ProgramCaption = QStringLiteral("Carvelo");

inline constexpr QColor Teal{0, 128, 128};
inline constexpr QColor Grey{128, 128, 128};
inline constexpr QColor Red{255, 0, 0};

// "MS Sans Serif" 8 pt is 11 pixels high at 96 pixels per inch.
inline constexpr int ClassicFontHeight = 11;

// "MS Sans Serif" at a pixel height. Where that font is missing or has no
// such size, a sans-serif font of the same height takes its place.
QFont ClassicFont(int pixelHeight = ClassicFontHeight, bool bold = false);

// The classic style and font for the whole application, once it exists.
void UseClassicLook(QApplication& application);

}  // namespace carvelo
