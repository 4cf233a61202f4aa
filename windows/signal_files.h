#pragma once

class QString;
class QWidget;

namespace carvelo {

// Saving and opening the stored signal from the windows. A failure is
// reported in one message box over `owner`, and the stored signal stays as it
// was.

// Asks where to save the stored signal (CSV or WAV) and writes it there. Does
// nothing before a signal is stored.
void SaveSignalWithDialog(QWidget* owner);

// Asks for a file and makes it the stored signal; true when it did. The
// caller then shows the new signal (TForm1::SignalReplaced).
bool OpenSignalWithDialog(QWidget* owner);

// The same, with the file already chosen.
bool SaveSignalTo(QWidget* owner, const QString& path);
bool OpenSignalFrom(QWidget* owner, const QString& path);

}  // namespace carvelo
