#pragma once

#include <QString>

class QWidget;

namespace carvelo {

// Saving and opening the stored signal from the windows. A failure is
// reported in one message box over `owner`, and the stored signal stays as it
// was.

// Asks where to save the stored signal (CSV or WAV) and writes it there. Does
// nothing before a signal is stored.
void SaveSignalWithDialog(QWidget* owner);

// Asks, through the standard save dialog under `caption`, where a signal
// file is to go: a CSV or a WAV by its name, a name without either
// extension given the chosen format's, a file there replaced only once the
// user said so. The dialog opens at `start` (a file or a folder), or where
// the last file was saved or opened. Empty when the user gave up.
QString ChooseSignalTarget(QWidget* owner, const QString& caption, const QString& start = {});

// Asks whether the file at `path` may be replaced; No by default.
bool ReplaceAsked(QWidget* owner, const QString& path);

// Asks for a file and makes it the stored signal; the file's path when it
// did, empty otherwise. The caller then shows the new signal
// (TForm1::SignalOpened).
QString OpenSignalWithDialog(QWidget* owner);

// The same, with the file already chosen. A file that was repeated or cut to
// fill the table says so in a message box as soon as it is open.
bool SaveSignalTo(QWidget* owner, const QString& path);
bool OpenSignalFrom(QWidget* owner, const QString& path);

}  // namespace carvelo
