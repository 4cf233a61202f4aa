#include "windows/plot_picture.h"

#include <QBuffer>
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

namespace carvelo {

namespace {

const QString PngFilter = QStringLiteral("Image PNG (*.png)");
const QString SvgFilter = QStringLiteral("Image SVG (*.svg)");
const QString PdfFilter = QStringLiteral("Document PDF (*.pdf)");

// The PNG has four pixels for each of the window's.
constexpr qreal PngScale = 2.0;
// Around the picture on the PDF's page, in millimetres.
constexpr qreal PdfMargin = 10.0;

QString SuffixFor(const QString& filter) {
  if (filter == SvgFilter) return QStringLiteral("svg");
  if (filter == PdfFilter) return QStringLiteral("pdf");
  return QStringLiteral("png");
}

// `area` of `window` drawn with its top left corner at the painter's origin.
void DrawArea(QWidget& window, const QRect& area, QPainter& painter) {
  window.render(&painter, QPoint(), QRegion(area), QWidget::DrawChildren);
}

}  // namespace

std::optional<PictureFormat> PictureFormatFor(const QString& path) {
  const QString suffix = QFileInfo(path).suffix().toLower();
  if (suffix == "png") return PictureFormat::Png;
  if (suffix == "svg") return PictureFormat::Svg;
  if (suffix == "pdf") return PictureFormat::Pdf;
  return std::nullopt;
}

void WritePicture(QWidget& window, const QRect& area, const QString& path) {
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

  switch (*format) {
    case PictureFormat::Png: {
      QImage image(area.size() * PngScale, QImage::Format_ARGB32_Premultiplied);
      image.setDevicePixelRatio(PngScale);
      image.fill(Qt::white);
      {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        DrawArea(window, area, painter);
      }
      if (!image.save(&file, "PNG")) throw failed();
      break;
    }
    case PictureFormat::Svg: {
      QSvgGenerator svg;
      svg.setOutputDevice(&file);
      svg.setSize(area.size());
      svg.setViewBox(QRect(QPoint(), area.size()));
      svg.setTitle(window.windowTitle());
      QPainter painter(&svg);
      DrawArea(window, area, painter);
      break;
    }
    case PictureFormat::Pdf: {
      QPdfWriter pdf(&file);
      pdf.setTitle(window.windowTitle());
      pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Landscape,
                                    QMarginsF(PdfMargin, PdfMargin, PdfMargin, PdfMargin),
                                    QPageLayout::Millimeter));
      QPainter painter(&pdf);
      // As large as the page takes it, the window's proportions kept.
      const QRect page = painter.viewport();
      const qreal scale = std::min(page.width() / static_cast<qreal>(area.width()),
                                   page.height() / static_cast<qreal>(area.height()));
      painter.scale(scale, scale);
      DrawArea(window, area, painter);
      break;
    }
  }
  if (!file.commit()) throw failed();
}

void ExportPictureWithDialog(QWidget& window, const QRect& area) {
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
  Reporting(&window, [&] { WritePicture(window, area, path); });
}

}  // namespace carvelo
