#pragma once

#include <cstdint>
#include <string>

#include "files/signal_file.h"
#include "signal/long_signal.h"

// A stretch of a signal of any length saved as a recording of its own.
namespace carvelo {

// Writes samples first to end - 1 of `signal` (a scanned one) as a
// recording file in `format`, which its name fits (".csv" or ".wav"), with the
// gaps among them and the signal's settings, its times counted from its own
// first sample; the file is made under a temporary name beside the target
// and renamed into place once whole. Throws SignalFileError, or
// PassCancelled when `progress` (samples done of the stretch's) says stop;
// the target is as it was either way.
void WriteRangeFile(const std::string& path, const LongSignal& signal, std::uint64_t first,
                    std::uint64_t end, SignalFormat format, const PassProgress& progress = {});

}  // namespace carvelo
