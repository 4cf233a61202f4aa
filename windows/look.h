#pragma once

#include <QColor>
#include <QFont>
#include <QPixmap>
#include <QString>

class QApplication;
class QWidget;

// How Carvelo's windows look: the classic form toolkit's style, font and colours.
namespace carvelo {

inline const QString ProgramCaption = QStringLiteral("Carvelo");

inline constexpr QColor Teal{0, 128, 128};
inline constexpr QColor Grey{128, 128, 128};
inline constexpr QColor Red{255, 0, 0};

// "MS Sans Serif" 8 pt is 11 pixels high at 96 pixels per inch.
inline constexpr int ClassicFontHeight = 11;
// Liberation Sans at 10 pixels keeps every text within the box laid out for
// the classic font; at 11 it would overflow the narrowest ones by 5 to 9 %.
inline constexpr int ScalableFontHeight = 10;

// "MS Sans Serif" at a pixel height. Where that font is missing or has no
// such size, a sans-serif font of the same height takes its place.
QFont ClassicFont(int pixelHeight = ClassicFontHeight, bool bold = false);

// The windows' font on a screen whose device pixel ratio is not 1, where the
// classic font's one bitmap size would come out spread over scaled places.
QFont ScalableFont();

// Gives a window the font for the device pixel ratio of the screen it is on:
// the application's classic font at 1, ScalableFont() at any other ratio.
// A window sets no font of its own; its controls may.
void FitFontToScreen(QWidget& window);

// A picture as sharp at a device pixel ratio as at 1: every pixel becomes a
// block of device pixels, with no blending between neighbours.
QPixmap SharpPicture(const QPixmap& picture, qreal devicePixelRatio);

// A tooltip's text broken between words into lines of at most about
// ToolTipCharacters characters of `font`, which the eye follows from one to
// the next; its own line breaks kept. A word longer than a line stands alone.
inline constexpr int ToolTipCharacters = 70;
QString ReadableToolTip(const QString& text, const QFont& font);
// The widest line of such a tooltip, in pixels.
qreal ToolTipWidth(const QFont& font);

// The classic style and font for the whole application, once it exists,
// every window's font kept to its screen from then on, and every long
// tooltip shown broken into readable lines.
void UseClassicLook(QApplication& application);

}  // namespace carvelo
