#pragma once

#include <QRect>
#include <QString>
#include <optional>
#include <stdexcept>

class QWidget;

namespace carvelo {

// A picture of the plot for a report, the format by the file's extension:
// PNG at twice the window's pixels, SVG, or PDF on an A4 page in landscape,
// both of lines and text rather than pixels.
enum class PictureFormat { Png, Svg, Pdf };

std::optional<PictureFormat> PictureFormatFor(const QString& path);

class PictureError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Draws `area` of `window` (its children included) into `path`, written
// beside it under another name and put in place whole. Throws PictureError
// for an extension of no known format or a file that cannot be written.
void WritePicture(QWidget& window, const QRect& area, const QString& path);

// "Exporter l'image…": asks for a file, PNG by default, and writes the
// picture there; a failure is one message box.
void ExportPictureWithDialog(QWidget& window, const QRect& area);

}  // namespace carvelo
