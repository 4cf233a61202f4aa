#pragma once

#include <memory>

#include "files/input_file.h"
#include "files/long_settings.h"
#include "files/wav_layout.h"
#include "signal/long_signal.h"

// A WAV or RF64 of 16-bit PCM samples of any length, read where it lies: its
// samples mapped for the pass that makes the pyramid, read a block at a place
// afterwards. A Carvelo WAV (its settings in the comment) gives its codes,
// settings and gaps back; one whose samples no longer match its settings, or
// any other such sound, reads as another tool's sound does.
namespace carvelo {

// Nothing (the file left with the caller) when the file is not such a WAV.
// Throws SignalFileError for one whose settings are themselves wrong.
// `gapsInPass`: a recording's millions of gaps are read during the pass, on
// a thread of their own beside it, rather than now.
std::unique_ptr<LongSignal> OpenLongWav(std::unique_ptr<InputFile>& file, bool gapsInPass);

// A recording's WAV (format carvelo-signal 3: "crvs" before the samples),
// whole (every setting and its gaps in "crvl" after them) or cut short (its
// gaps in NAME.wav.trous beside it); nothing (the file left with the caller)
// for any other WAV. Throws SignalFileError for one whose settings are
// wrong.
std::unique_ptr<LongSignal> OpenLongRecordingWav(std::unique_ptr<InputFile>& file, bool gapsInPass);

// The first `count` samples of a mono 16-bit WAV as Carvelo's codes at
// `settings.bits`, for a reader that found the settings and the gaps
// elsewhere in the file or beside it.
std::unique_ptr<LongSignal> CarveloWavSamples(std::unique_ptr<InputFile> file,
                                              const WavLayout& layout, LongSettings settings,
                                              LongTimes times, std::uint64_t count);

}  // namespace carvelo
