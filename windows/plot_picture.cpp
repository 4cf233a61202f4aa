#include "windows/plot_picture.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QImage>
#include <QMessageBox>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QSaveFile>
#include <QSvgGenerator>
#include <QWidget>
#include <exception>

#include "windows/controls.h"
#include "windows/error_report.h"
#include "windows/look.h"
#include "windows/plot_window.h"

namespace carvelo {

namespace {

const QString PngFilter = QStringLiteral("Image PNG (*.png)");
const QString SvgFilter = QStringLiteral("Image SVG (*.svg)");
const QString PdfFilter = QStringLiteral("Document PDF (*.pdf)");

// The PNG has four pixels for each of the window's.
constexpr qreal PngScale = 2.0;
// The curve takes a min-max column per pixel of the picture's layout, as the
// window does per pixel of its own, each drawn the layout pixel's width:
// columns per device pixel would show a 10 % square whose period is a pixel
// or so as stripes (a moiré) where the window draws a steady band.
constexpr qreal ColumnsPerPixel = 1.0;
// Around the picture on the PDF's page, in millimetres; the page is laid out
// at 96 pixels an inch, its texts 12 pixels (9 points) high.
constexpr qreal PdfMargin = 10.0;
constexpr qreal LayoutDpi = 96.0;
constexpr int PdfTextPixels = 12;
// The pictures of the window's size have its texts' height.
constexpr int WindowTextPixels = 11;
const QString PictureFamily = QStringLiteral("Liberation Sans");

QString SuffixFor(const QString& filter) {
  if (filter == SvgFilter) return QStringLiteral("svg");
  if (filter == PdfFilter) return QStringLiteral("pdf");
  return QStringLiteral("png");
}

// The page of a PDF: A4 in landscape, inside its margins.
QPageLayout PdfPage() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                     QMarginsF(PdfMargin, PdfMargin, PdfMargin, PdfMargin),
                     QPageLayout::Millimeter);
}

// A window of its own for the picture, never on the screen: `shown`'s view
// laid out at `size` in the pictures' font.
class PictureWindow {
 public:
  PictureWindow(const TPlotWindow& shown, const QString& title, QSize size, int textPixels,
                qreal columnsPerPixel)
      : window_(nullptr) {
    window_.setAttribute(Qt::WA_DontShowOnScreen);
    window_.SetSignalName(QString());
    window_.PrepareAsPicture(title, columnsPerPixel);
    window_.resize(size);
    window_.show();
    // After it shows: the look gives a window its screen's font then.
    window_.setFont(PictureFont(textPixels));
    Settle();
    window_.CopyView(shown);
    window_.WaitForFigures();
    Settle();
  }

  void Draw(QPainter& painter) {
    window_.render(&painter, QPoint(), QRegion(window_.rect()), QWidget::DrawChildren);
  }

 private:
  // The layouts and the chart's plot area follow the new size and font.
  void Settle() {
    for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
  }

  TPlotWindow window_;
};

}  // namespace

std::optional<PictureFormat> PictureFormatFor(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "png") return PictureFormat::Png;
  if (suffix == "svg") return PictureFormat::Svg;
  if (suffix == "pdf") return PictureFormat::Pdf;
  return std::nullopt;
}

QFont PictureFont(int pixels) {
  QFont font(PictureFamily);
  font.setStyleHint(QFont::SansSerif, QFont::ForceOutline);
  font.setPixelSize(pixels);
  return font;
}

void WritePlotPicture(const TPlotWindow& shown, const QString& path, const QString& title) {
  const std::optional<PictureFormat> format = PictureFormatFor(path);
  if (!format) {
    throw PictureError(QStringLiteral("« %1 » : extension inconnue (png, svg ou pdf)")
                           .arg(QDir::toNativeSeparators(path))
                           .toStdString());
  }
  QSaveFile file(path);
  const auto failed = [&path, &file] {
    return PictureError(QStringLiteral("« %1 » : écriture impossible (%2)")
                            .arg(QDir::toNativeSeparators(path), file.errorString())
                            .toStdString());
  };
  if (!file.open(QIODevice::WriteOnly)) throw failed();

  const QSize windowSize = shown.PictureArea().size();
  switch (*format) {
    case PictureFormat::Png: {
      PictureWindow picture(shown, title, windowSize, WindowTextPixels, ColumnsPerPixel);
      QImage image(windowSize * PngScale, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(PngScale);
      image.fill(Qt::white);
      {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::TextAntialiasing);
        picture.Draw(painter);
      }
      if (!image.save(&file, "PNG")) throw failed();
      break;
    }
    case PictureFormat::Svg: {
      PictureWindow picture(shown, title, windowSize, WindowTextPixels, ColumnsPerPixel);
      QSvgGenerator svg;
      svg.setOutputDevice(&file);
      svg.setSize(windowSize);
      svg.setViewBox(QRect(QPoint(), windowSize));
      svg.setTitle(title);
      QPainter painter(&svg);
      picture.Draw(painter);
      break;
    }
    case PictureFormat::Pdf: {
      QPdfWriter pdf(&file);
      pdf.setTitle(title);
      pdf.setCreator(ProgramCaption);
      pdf.setPageLayout(PdfPage());
      // The page inside its margins, laid out at 96 pixels an inch.
      const QSizeF inches = PdfPage().paintRect(QPageLayout::Inch).size();
      const QSize layout = (inches * LayoutDpi).toSize();
      PictureWindow picture(shown, title, layout, PdfTextPixels, ColumnsPerPixel);
      QPainter painter(&pdf);
      const qreal scale = pdf.resolution() / LayoutDpi;
      painter.scale(scale, scale);
      picture.Draw(painter);
      break;
    }
  }
  if (!file.commit()) throw failed();
}

void ExportPictureWithDialog(TPlotWindow& window) {
  static QString folder = QDir::homePath();
  QFileDialog dialog(&window, QStringLiteral("Exporter l'image"), folder);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({PngFilter, SvgFilter, PdfFilter});
  // As the save dialog: a name typed without its extension takes the chosen
  // format's before the dialog asks about replacing a file.
  dialog.setDefaultSuffix(QStringLiteral("png"));
  QObject::connect(
      &dialog, &QFileDialog::filterSelected, &dialog,
      [&dialog](const QString& filter) { dialog.setDefaultSuffix(SuffixFor(filter)); });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return;
  const QString chosen = dialog.selectedFiles().constFirst();
  QString path = chosen;
  if (!PictureFormatFor(path)) path += "." + dialog.defaultSuffix();
  if (path != chosen && QFileInfo::exists(path)) {
    QMessageBox question(QMessageBox::Warning, ProgramCaption,
                         QStringLiteral("« %1 » existe déjà.\nVoulez-vous le remplacer ?")
                             .arg(QDir::toNativeSeparators(path)),
                         QMessageBox::Yes | QMessageBox::No, &window);
    question.setDefaultButton(QMessageBox::No);
    ShowModal(question);
    if (question.result() != QMessageBox::Yes) return;
  }
  folder = QFileInfo(path).absolutePath();
  Reporting(&window, [&] { window.ExportPicture(path); });
}

}  // namespace carvelo
