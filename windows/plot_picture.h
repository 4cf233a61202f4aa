#pragma once

#include <QFont>
#include <QRect>
#include <QString>
#include <optional>
#include <stdexcept>

namespace carvelo {

class TPlotWindow;

// A picture of the plot for a report, the format by the file's extension:
// PNG at twice the window's pixels, SVG at the window's size, or PDF filling
// an A4 page in landscape, both of lines and text rather than pixels. Its
// texts are in an outline font drawn at the picture's own resolution and
// embedded in the PDF; the curve is drawn as the window draws it, a min-max
// column per pixel of the picture's layout.
enum class PictureFormat { Png, Svg, Pdf };

std::optional<PictureFormat> PictureFormatFor(const QString& path);

class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The outline font of the pictures' texts, `pixels` high.
QFont PictureFont(int pixels);

// Draws what `shown` shows into `path` under a title block named `title`:
// the same time, zoom, cursors, measurements and spectrum, laid out afresh
// for the picture in a window of its own that never shows on the screen.
// Written beside `path` under another name and put in place whole. Throws
// PictureError for an extension of no known format or a file that cannot be
// written.
void WritePlotPicture(const TPlotWindow& shown, const QString& path, const QString& title);

// "Exporter l'image…": asks for a file, PNG by default, and writes the
// picture there; a failure is one message box.
void ExportPictureWithDialog(TPlotWindow& window);

}  // namespace carvelo
