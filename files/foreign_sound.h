#pragma once

#include <sndfile.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "signal/signal_table.h"

// Any sound libsndfile reads (WAV, FLAC, AIFF, Ogg Vorbis): a Carvelo WAV by
// its own chunk or, for an older one, its comment; any other as a 12-bit
// ±10 V signal from its first channel, its full scale taken for ±10 V. So is a
// Carvelo WAV whose samples no longer match its settings, with the notice
// saying why.
namespace carvelo {

// `truncatedFrames`: what the header of a WAV cut short announced
// (its WAV layout), which the notice names. `carveloChunk`: the text of
// the file's Carvelo chunk, if it has one (CarveloChunkIn).
StoredSignal ReadSound(std::string_view path, SNDFILE* file, const SF_INFO& info,
                       std::optional<std::uint64_t> truncatedFrames,
                       std::optional<std::string_view> carveloChunk = std::nullopt);

}  // namespace carvelo
