#pragma once

#include <string>

#include "signal/long_signal.h"
#include "signal/signal_table.h"

// A file opened as the stored signal, whatever its length.
namespace carvelo {

// The stored signal a file gives (ReadSignalFile) or, when the file holds
// more than the table, the whole of it read where it lies and scanned
// (source) with its first 200000 samples as the stored signal, taken from it
// with their gaps, the notice calling them an excerpt. Throws
// SignalFileError, or PassCancelled when `progress` says stop during the
// pass; nothing is kept either way.
StoredSignal OpenSignalFile(const std::string& path, const PassProgress& progress = {});

}  // namespace carvelo
