#pragma once

#include <QString>
#include <optional>

#include "files/signal_file.h"
#include "signal/long_signal.h"
#include "signal/signal_range.h"

class QWidget;

namespace carvelo {

// Saving and opening the stored signal from the windows. A failure is
// reported in one message box over `owner`, and the stored signal stays as it
// was.

// Asks where to save the stored signal (CSV, CSV for French spreadsheets, or
// WAV: the extension typed, or else the filter chosen, says which; of the
// two CSVs, the filter) and writes it there. Does nothing before a signal is
// stored.
void SaveSignalWithDialog(QWidget* owner);
// Asks where to save samples span.first to span.end - 1 of a recording (the
// part the plot window shows), and writes them as a recording of their own,
// with a progress dialog and a cancel when that lasts beyond half a second.
void SaveRangeWithDialog(QWidget* owner, const LongSignal& signal, SampleSpan span);

// Where a signal file is to go, and in which format.
struct SignalTarget {
  QString path;
  SignalFormat format = SignalFormat::Csv;
};

// Asks, through the standard save dialog under `caption`, where a signal
// file is to go: a CSV or a WAV by its name, a name without either
// extension given the chosen format's, of the two CSVs the one whose filter
// was chosen, a file there replaced only once the user said so. The dialog
// opens at `start` (a file or a folder), or where the last file was saved or
// opened. Nothing when the user gave up.
std::optional<SignalTarget> ChooseSignalTarget(QWidget* owner, const QString& caption,
                                               const QString& start = {});

// Asks whether the file at `path` may be replaced; No by default.
bool ReplaceAsked(QWidget* owner, const QString& path);

// Asks for a file and makes it the stored signal; the file's path when it
// did, empty otherwise. The caller then shows the new signal
// (TForm1::SignalOpened).
QString OpenSignalWithDialog(QWidget* owner);

// The same, with the file already chosen, and its format if not the one its
// extension names. A file that was repeated or cut to fill the table says so
// in a message box as soon as it is open. A file longer than the table is
// read through once, with a progress dialog and a cancel when that lasts
// beyond half a second; cancelled, nothing changes.
bool SaveSignalTo(QWidget* owner, const QString& path,
                  std::optional<SignalFormat> format = std::nullopt);
bool OpenSignalFrom(QWidget* owner, const QString& path);

}  // namespace carvelo
