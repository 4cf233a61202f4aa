#pragma once

#include "signal/long_signal.h"
#include "signal/signal_range.h"

class QString;
class QWidget;

namespace carvelo {

// Saving and opening the stored signal from the windows. A failure is
// reported in one message box over `owner`, and the stored signal stays as it
// was.

// Asks where to save the stored signal (CSV or WAV) and writes it there. Does
// nothing before a signal is stored.
void SaveSignalWithDialog(QWidget* owner);
// Asks where to save samples span.first to span.end - 1 of a recording (the
// part the plot window shows), and writes them as a recording of their own,
// with a progress dialog and a cancel when that lasts beyond half a second.
void SaveRangeWithDialog(QWidget* owner, const LongSignal& signal, SampleSpan span);

// Asks for a file and makes it the stored signal; the file's path when it
// did, empty otherwise. The caller then shows the new signal
// (TForm1::SignalOpened).
QString OpenSignalWithDialog(QWidget* owner);

// The same, with the file already chosen. A file that was repeated or cut to
// fill the table says so in a message box as soon as it is open. A file
// longer than the table is read through once, with a progress dialog and a
// cancel when that lasts beyond half a second; cancelled, nothing changes.
bool SaveSignalTo(QWidget* owner, const QString& path);
bool OpenSignalFrom(QWidget* owner, const QString& path);

}  // namespace carvelo
