#pragma once

#include <string>

#include "signal/long_signal.h"
#include "signal/signal_table.h"

// A file opened as the stored signal, whatever its length.
namespace carvelo {

// The stored signal a file gives (ReadSignalFile: its first 200000 samples)
// and, when the file holds more, the whole of it read where it lies and
// scanned as the recording the stored signal is an excerpt of (source), the
// notice saying so. Throws SignalFileError, or PassCancelled when `progress`
// says stop during the pass; nothing is kept either way.
StoredSignal OpenSignalFile(const std::string& path, const PassProgress& progress = {});

}  // namespace carvelo
