#pragma once

#include <optional>

#include "files/signal_file.h"

class QString;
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

// Asks for a file and makes it the stored signal; the file's path when it
// did, empty otherwise. The caller then shows the new signal
// (TForm1::SignalOpened).
QString OpenSignalWithDialog(QWidget* owner);

// The same, with the file already chosen, and its format if not the one its
// extension names. A file that was repeated or cut to fill the table says so
// in a message box as soon as it is open.
bool SaveSignalTo(QWidget* owner, const QString& path,
                  std::optional<SignalFormat> format = std::nullopt);
bool OpenSignalFrom(QWidget* owner, const QString& path);

}  // namespace carvelo
