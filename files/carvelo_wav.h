#pragma once

#include <sndfile.h>

#include <string>
#include <string_view>

#include "signal/signal_table.h"

// Carvelo's own WAV: mono, 16-bit PCM at the signal's frequency, each code
// placed in the high bits, the settings in the file's comment, a cue point at
// each gap the comment lists. Read back, it gives exactly the table it was
// written from. The comment lists the gaps as far as libsndfile can read it
// back (170 of them or more); the periods of the others stay counted.
namespace carvelo {

// Whether a sound's comment is Carvelo's settings.
bool IsCarveloComment(const char* comment);

void WriteCarveloWav(const std::string& path, const StoredSignal& signal, int bits);
StoredSignal ReadCarveloWav(std::string_view path, SNDFILE* file, const SF_INFO& info,
                            std::string_view comment);

}  // namespace carvelo
