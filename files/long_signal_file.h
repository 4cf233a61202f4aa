#pragma once

#include <memory>
#include <string>

#include "signal/long_signal.h"

// Any file Carvelo reads, of any length, as a long signal. Carvelo's WAV (and
// RF64) and CSV and other tools' sounds are read where they lie; other tools'
// columns of volts, and a Carvelo CSV whose rows are no longer its header's,
// are read into memory by the stored signal's own reader, their first 200000
// samples at most, with the notice saying so.
namespace carvelo {

// Opens the file and makes the pass over its samples (see LongSignal::Scan).
// Throws SignalFileError, or PassCancelled when `progress` says stop.
std::unique_ptr<LongSignal> OpenLongSignal(const std::string& path,
                                           const PassProgress& progress = {});

// Opens the file without the pass: its settings and its first samples can be
// read at once, the rest of a long file left unread; no pyramid. Throws
// SignalFileError.
std::unique_ptr<LongSignal> PeekLongSignal(const std::string& path);

}  // namespace carvelo
