#pragma once

#include <sndfile.h>

#include <string_view>

#include "signal/signal_table.h"

// Any sound libsndfile reads (WAV, FLAC, AIFF, Ogg Vorbis): a Carvelo WAV by
// its comment, any other as a 12-bit ±10 V signal from its first channel.
namespace carvelo {

StoredSignal ReadSound(std::string_view path, SNDFILE* file, const SF_INFO& info);

}  // namespace carvelo
