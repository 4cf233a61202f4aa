#pragma once

#include <sndfile.h>

#include <optional>
#include <string>
#include <string_view>

#include "files/settings.h"
#include "signal/signal_table.h"

// Carvelo's own WAV: mono, 16-bit PCM at the signal's frequency, each code
// placed in the high bits. Its chunks, in order:
//   "fmt "   PCM, 1 channel, the rate, 16 bits
//   "data"   the samples, right after "fmt " so that readers which look for
//            the samples there find them
//   "LIST"   of type "INFO": "ICMT", the settings as a comment, as long as
//            libsndfile reads back (2000 bytes): any line but the gaps' cut
//            to 256 bytes with "…", then as many gaps as fit
//   "cue ", "LIST" of type "adtl": a labelled cue point at each gap, as far
//            as wav_cues.h says
//   "crvl"   Carvelo's own chunk: every setting, every gap (carvelo_chunk.h)
//            (a recording's WAV: recording_wav.h)
// Read back, it gives exactly the table and settings it was written from.
// A WAV of an older Carvelo, its settings in its comment only, reads as well.
namespace carvelo {

// Whether a sound's comment is Carvelo's settings.
bool IsCarveloComment(const char* comment);

// The settings as the WAV's comment: those lines, as short as libsndfile
// reads back.
std::string CarveloWavComment(const StoredSignal& signal);

// The whole file's bytes.
std::string CarveloWavBytes(const StoredSignal& signal, int bits);
void WriteCarveloWav(const std::string& path, const StoredSignal& signal, int bits);

// A Carvelo WAV read back: its signal, or, when its samples no longer match
// its settings (trimmed, resampled, amplified by another tool), why not.
struct CarveloWavReading {
  std::optional<StoredSignal> signal;
  std::string mismatch;
};
// Its samples through libsndfile, its settings from `settings`, the text of
// its own chunk or of its comment as `place` says. Throws SignalFileError for
// settings that are themselves wrong.
CarveloWavReading ReadCarveloWav(std::string_view path, SNDFILE* file, const SF_INFO& info,
                                 std::string_view settings, SettingsPlace place);

}  // namespace carvelo
