#include "windows/signal_files.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QString>

#include "files/signal_file.h"
#include "signal/signal_table.h"
#include "windows/error_report.h"

namespace carvelo {

namespace {

const QString CsvFilter = QStringLiteral("Signal CSV (*.csv)");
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

}  // namespace

void SaveSignalWithDialog(QWidget* owner) {
  if (!SignalStored()) return;
  QString filter = CsvFilter;
  QString path = QFileDialog::getSaveFileName(owner, QStringLiteral("Enregistrer le signal"),
                                              LastFolder(), CsvFilter + ";;" + WavFilter, &filter);
  if (path.isEmpty()) return;
  // A name typed without its extension takes the chosen filter's.
  if (!FormatForPath(path.toStdString())) {
    path += filter == WavFilter ? QStringLiteral(".wav") : QStringLiteral(".csv");
  }
  SaveSignalTo(owner, path);
}

bool OpenSignalWithDialog(QWidget* owner) {
  const QString path =
      QFileDialog::getOpenFileName(owner, QStringLiteral("Ouvrir un signal"), LastFolder(),
                                   ReadableFilter + ";;" + CsvFilter + ";;" + WavFilter + ";;" +
                                       AudioFilter + ";;Tous les fichiers (*)");
  if (path.isEmpty()) return false;
  return OpenSignalFrom(owner, path);
}

bool SaveSignalTo(QWidget* owner, const QString& path) {
  bool saved = false;
  Reporting(owner, [&] {
    WriteSignalFile(QFile::encodeName(path).toStdString(), CurrentSignal());
    LastFolder() = QFileInfo(path).absolutePath();
    saved = true;
  });
  return saved;
}

bool OpenSignalFrom(QWidget* owner, const QString& path) {
  bool opened = false;
  Reporting(owner, [&] {
    const StoredSignal signal = ReadSignalFile(QFile::encodeName(path).toStdString());
    ReplaceSignal(signal);
    LastFolder() = QFileInfo(path).absolutePath();
    opened = true;
  });
  return opened;
}

}  // namespace carvelo
