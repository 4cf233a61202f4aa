#pragma once

#include <sndfile.h>

#include <optional>
#include <string>
#include <string_view>

#include "signal/signal_table.h"

// Carvelo's own WAV: mono, 16-bit PCM at the signal's frequency, each code
// placed in the high bits, the settings in the file's comment. Read back, it
// gives exactly the table it was written from.
namespace carvelo {

// Whether a sound's comment is Carvelo's settings.
bool IsCarveloComment(const char* comment);

// The whole file's bytes.
std::string CarveloWavBytes(std::string_view path, const StoredSignal& signal, int bits);
void WriteCarveloWav(const std::string& path, const StoredSignal& signal, int bits);

// A Carvelo WAV read back: its signal, or, when its samples no longer match
// its settings (trimmed, resampled, amplified by another tool), why not.
struct CarveloWavReading {
  std::optional<StoredSignal> signal;
  std::string mismatch;
};
// Throws SignalFileError for settings that are themselves wrong.
CarveloWavReading ReadCarveloWav(std::string_view path, SNDFILE* file, const SF_INFO& info,
                                 std::string_view comment);

}  // namespace carvelo
