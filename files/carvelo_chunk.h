#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/settings.h"
#include "files/wav_layout.h"

// Carvelo's own chunks in a WAV file: the settings that go with its samples,
// as "key: value" lines, in one format for a snapshot and a recording.
//
//   "crvl"  every setting: id, the text's length in bytes (32-bit
//           little-endian), the text, a zero byte after an odd length,
//           outside it. The text: one "key: value" line each ended by '\n',
//           UTF-8, no NUL; the "gaps" line last, "gaps:" then each gap as
//           " INDEX:PERIODS", so that a reader takes the other lines and only
//           as many gaps as it needs. A snapshot's lines are its CSV's
//           without their "# " (format carvelo-signal 2); a recording's, its
//           start's and its end's (format carvelo-signal 3).
//   "crvs"  a recording's settings known at its start, the same lines,
//           before its samples, the room after them filled with NULs: what a
//           recording cut short still says of itself.
//
// Both stand at the top level of a RIFF or RF64 file; "crvl" after the
// samples, where readers that do not know it skip it, and last: after a
// chunk it does not know of some 16 to 60 kB, libsndfile 1.2 loses a list of
// labels that follows. Only the id tells them: a reader finds them wherever
// they stand.
namespace carvelo {

inline constexpr std::string_view CarveloChunkId = "crvl";
inline constexpr std::string_view CarveloStartChunkId = "crvs";

// Far beyond a snapshot's settings (10000 gaps take under 300 kB): a
// snapshot's chunk claiming more is not read into memory.
inline constexpr std::uint64_t LongestCarveloChunk = 4 << 20;

// The text of settings lines, each ended by '\n', the gaps line moved last.
std::string CarveloChunkText(std::vector<std::string> lines);

// The whole chunk for that text.
std::string CarveloChunk(std::string_view text);

// A chunk's text read back, as views into it: its lines before the gaps
// line, each numbered from the first, and the gaps line, whose value runs to
// the end of the text, not read through.
struct CarveloChunkLines {
  std::vector<SettingText> lines;
  std::optional<SettingText> gaps;
};
CarveloChunkLines ReadCarveloChunkText(std::string_view text);

// The same as settings a stored signal's reader checks, the gaps included.
std::vector<Setting> SettingsOf(const CarveloChunkLines& chunk);

// The text of a file's Carvelo chunk of that id, as a view into its bytes,
// up to the first NUL; nothing when it has none.
std::optional<std::string_view> CarveloChunkIn(const WavLayout& layout, std::string_view bytes,
                                               std::string_view id = CarveloChunkId);

// Whether a chunk's text is a recording's: its format line says so.
bool IsRecordingText(std::string_view text);

}  // namespace carvelo
