#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// Carvelo's own chunk in a WAV file: everything a Carvelo CSV's settings
// lines hold, the whole list of gaps included, in the same text.
//
// Layout, as any RIFF chunk (see riff_chunks.h):
//   id      "crvl"
//   size    the text's length in bytes, 32-bit little-endian
//   text    UTF-8, one "key: value" line each ended by '\n', the lines of a
//           Carvelo CSV without their "# " (format, rate_hz, range_v, bits,
//           range_factor, resolution_factor, samples, card, acquired_at,
//           duration_s, lost_periods, gaps, clock_ppm, trigger,
//           trigger_index); no NUL
//   pad     one zero byte when the size is odd, outside the size
//
// A Carvelo WAV holds it after its samples, where readers that do not know
// it skip it, and last: after a chunk it does not know of some 16 to 60 kB,
// libsndfile 1.2 loses a list of labels that follows. Only its id tells it:
// it may stand anywhere at the top level of a RIFF or RF64 file, before the
// data chunk as well; there, sigrok-cli (libsigrok 0.5) still finds the
// samples only while the data chunk starts within the file's first 1024
// bytes and every chunk before it has an even size. ReadCarveloChunk gives
// the first one.
namespace carvelo {

inline constexpr std::string_view CarveloChunkId = "crvl";

// Far beyond the longest settings (10000 gaps take under 300 kB): a chunk
// claiming more is not read into memory.
inline constexpr std::uint64_t LongestCarveloChunk = 4 << 20;

// The chunk's bytes, for a text of settings lines.
std::string CarveloChunk(std::string_view settingsText);

// The text of the first Carvelo chunk of a RIFF or RF64 WAVE file, read
// through its descriptor; nothing when it has none. Throws SignalFileError
// when it cannot be read, or claims more than LongestCarveloChunk.
std::optional<std::string> ReadCarveloChunk(std::string_view path, int descriptor,
                                            std::uint64_t fileSize);

}  // namespace carvelo
