#pragma once

#include <sndfile.h>

#include <string>
#include <string_view>

#include "signal/signal_table.h"

// Carvelo's own WAV: mono, 16-bit PCM at the signal's frequency, each code
// placed in the high bits, the settings in the file's comment. Read back, it
// gives exactly the table it was written from.
namespace carvelo {

// Whether a sound's comment is Carvelo's settings.
bool IsCarveloComment(const char* comment);

void WriteCarveloWav(const std::string& path, const StoredSignal& signal, int bits);
StoredSignal ReadCarveloWav(std::string_view path, SNDFILE* file, const SF_INFO& info,
                            std::string_view comment);

}  // namespace carvelo
