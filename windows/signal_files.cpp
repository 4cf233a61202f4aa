#include "windows/signal_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QProgressDialog>
#include <QString>

#include "files/opened_signal.h"
#include "files/range_file.h"
#include "files/signal_file.h"
#include "signal/signal_table.h"
#include "windows/controls.h"
#include "windows/error_report.h"
#include "windows/look.h"

namespace carvelo {

namespace {

const QString CsvFilter = QStringLiteral("Signal CSV (*.csv)");
// The same signal with ';' and decimal commas, which a French spreadsheet
// takes as numbers.
const QString SpreadsheetFilter = QStringLiteral("CSV pour tableur (virgule décimale) (*.csv)");
const QString WavFilter = QStringLiteral("Son WAV (*.wav)");
const QString AudioFilter =
    QStringLiteral("Fichiers audio (*.wav *.flac *.aif *.aiff *.ogg *.oga)");
const QString ReadableFilter =
    QStringLiteral("Signaux et sons (*.csv *.wav *.flac *.aif *.aiff *.ogg *.oga)");

// Where the last file was saved or opened, for the next dialog.
QString& LastFolder() {
  static QString folder = QDir::homePath();
  return folder;
}

bool SignalStored() {
  return SignalInfo.frequency != 0;
}

// Calls `progress` of a pass that may last: a dialog with a cancel, shown
// only beyond half a second.
class PassDialog {
 public:
  PassDialog(QWidget* owner, const QString& text)
      : dialog_(text, QStringLiteral("Annuler"), 0, 1000, owner) {
    dialog_.setWindowTitle(ProgramCaption);
    dialog_.setWindowModality(Qt::WindowModal);
    dialog_.setMinimumDuration(500);
    dialog_.setAutoReset(false);
    dialog_.setValue(0);
  }
  PassProgress Progress() {
    return [this](std::uint64_t done, std::uint64_t total) {
      if (total > 0) {
        dialog_.setValue(static_cast<int>(std::min<std::uint64_t>(999, done * 1000 / total)));
      }
      QCoreApplication::processEvents();
      return !dialog_.wasCanceled();
    };
  }

 private:
  QProgressDialog dialog_;
};

}  // namespace

std::optional<SignalTarget> ChooseSignalTarget(QWidget* owner, const QString& caption,
                                               const QString& start) {
  QFileDialog dialog(owner, caption, start.isEmpty() ? LastFolder() : start);
  dialog.setAcceptMode(QFileDialog::AcceptSave);
  dialog.setNameFilters({CsvFilter, SpreadsheetFilter, WavFilter});
  // A name typed without its extension takes the chosen format's before the
  // dialog looks for a file of that name, so that its question about
  // replacing one covers the file that will be written.
  dialog.setDefaultSuffix(QStringLiteral("csv"));
  QObject::connect(&dialog, &QFileDialog::filterSelected, &dialog,
                   [&dialog](const QString& filter) {
                     dialog.setDefaultSuffix(filter == WavFilter ? QStringLiteral("wav")
                                                                 : QStringLiteral("csv"));
                   });
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return {};
  const QString chosen = dialog.selectedFiles().constFirst();
  QString path = chosen;
  // A name with another extension ("notes.txt") still gets the format's.
  if (!FormatForPath(path.toStdString())) path += "." + dialog.defaultSuffix();
  if (path != chosen && QFileInfo::exists(path) && !ReplaceAsked(owner, path)) return {};
  // The name's extension says CSV or WAV; of the two CSVs, the filter says
  // which.
  const SignalFormat format = *FormatForPath(path.toStdString());
  const bool spreadsheet = dialog.selectedNameFilter() == SpreadsheetFilter;
  return SignalTarget{
      path, format == SignalFormat::Csv && spreadsheet ? SignalFormat::SpreadsheetCsv : format};
}

bool ReplaceAsked(QWidget* owner, const QString& path) {
  QMessageBox question(QMessageBox::Warning, ProgramCaption,
                       QStringLiteral("« %1 » existe déjà.\nVoulez-vous le remplacer ?")
                           .arg(QDir::toNativeSeparators(path)),
                       QMessageBox::Yes | QMessageBox::No, owner);
  question.setDefaultButton(QMessageBox::No);
  ShowModal(question);
  return question.result() == QMessageBox::Yes;
}

void SaveSignalWithDialog(QWidget* owner) {
  if (!SignalStored()) return;
  if (const auto target = ChooseSignalTarget(owner, QStringLiteral("Enregistrer le signal"))) {
    SaveSignalTo(owner, target->path, target->format);
  }
}

void SaveRangeWithDialog(QWidget* owner, const LongSignal& signal, SampleSpan span) {
  if (span.Count() == 0) return;
  const auto target = ChooseSignalTarget(owner, QStringLiteral("Enregistrer la partie affichée"));
  if (!target) return;
  Reporting(owner, [&] {
    PassDialog pass(owner,
                    QStringLiteral("Écriture de « %1 »…").arg(QFileInfo(target->path).fileName()));
    try {
      WriteRangeFile(QFile::encodeName(target->path).toStdString(), signal, span.first, span.end,
                     target->format, pass.Progress());
    } catch (const PassCancelled&) {
      return;
    }
    LastFolder() = QFileInfo(target->path).absolutePath();
  });
}

QString OpenSignalWithDialog(QWidget* owner) {
  const QString path =
      QFileDialog::getOpenFileName(owner, QStringLiteral("Ouvrir un signal"), LastFolder(),
                                   ReadableFilter + ";;" + CsvFilter + ";;" + WavFilter + ";;" +
                                       AudioFilter + ";;Tous les fichiers (*)");
  if (path.isEmpty() || !OpenSignalFrom(owner, path)) return {};
  return path;
}

bool SaveSignalTo(QWidget* owner, const QString& path, std::optional<SignalFormat> format) {
  bool saved = false;
  Reporting(owner, [&] {
    const std::string name = QFile::encodeName(path).toStdString();
    if (format) {
      WriteSignalFile(name, CurrentSignal(), *format);
    } else {
      WriteSignalFile(name, CurrentSignal());
    }
    LastFolder() = QFileInfo(path).absolutePath();
    saved = true;
  });
  return saved;
}

bool OpenSignalFrom(QWidget* owner, const QString& path) {
  bool opened = false;
  Reporting(owner, [&] {
    // The pass over a long file's samples runs at disk speed: an hour's
    // recording takes a fraction of a second warm, longer from a cold disk.
    PassDialog pass(owner, QStringLiteral("Lecture de « %1 »…").arg(QFileInfo(path).fileName()));
    StoredSignal signal;
    try {
      signal = OpenSignalFile(QFile::encodeName(path).toStdString(), pass.Progress());
    } catch (const PassCancelled&) {
      return;
    }
    ReplaceSignal(signal);
    LastFolder() = QFileInfo(path).absolutePath();
    opened = true;
  });
  // What became of the file on its way in is said at once, not only in the
  // plot window.
  if (opened && !SignalInfo.notice.empty()) {
    QMessageBox notice(QMessageBox::Information, ProgramCaption,
                       QString::fromStdString(SignalInfo.notice), QMessageBox::Ok, owner);
    ShowModal(notice);
  }
  return opened;
}

}  // namespace carvelo
