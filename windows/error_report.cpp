/*
 * Turns a failure caught in a handler into a critical message box over the window, with the text
 * that MessageOf reads by rethrowing the stored exception.
 */
#include "windows/error_report.h"

#include <QMessageBox>
#include <stdexcept>

#include "windows/controls.h"
#include "windows/look.h"

namespace carvelo {

namespace {

QString MessageOf(std::exception_ptr failure) {
  try {
    std::rethrow_exception(std::move(failure));
  } catch (const std::exception& known) {
    return QString::fromUtf8(known.what());
  } catch (...) {
    // A failure not derived from std::exception carries no text of its own, so the box shows a
    // fixed message.
    return QStringLiteral("Erreur inconnue.");
  }
}

}  // namespace

void ReportError(QWidget* window, std::exception_ptr failure) {
  QMessageBox report(QMessageBox::Critical, ProgramCaption, MessageOf(std::move(failure)),
                     QMessageBox::Ok, window);
  ShowModal(report);
}

}  // namespace carvelo
