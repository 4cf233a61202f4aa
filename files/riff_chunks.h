#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// RIFF chunks as a WAV file holds them: a four-character id, the size of
// what follows as a 32-bit little-endian word, those bytes, and a zero byte
// after an odd size, outside it. RF64 (and BW64) files give the sizes past
// 4 GB in their "ds64" chunk instead.
namespace carvelo {

// `value` as its `size` lowest bytes, little-endian, at the end of `bytes`.
void AppendLittleEndian(std::string& bytes, std::uint64_t value, int size);

// A whole chunk: id, size, bytes and, after an odd size, the pad byte.
std::string RiffChunk(std::string_view id, std::string_view bytes);

// Where a chunk's bytes are in a file, and how many.
struct RiffChunkPlace {
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

// The first chunk of that id at the top level of a RIFF or RF64 WAVE file,
// read through its descriptor, without moving its offset: the chunks are
// walked by their sizes, the largest skipped unread. Nothing for a file of
// another kind, one that holds no such chunk, or one whose sizes lead
// nowhere. Throws SignalFileError when the file cannot be read.
std::optional<RiffChunkPlace> FindRiffChunk(std::string_view path, int descriptor,
                                            std::uint64_t fileSize, std::string_view id);

// The bytes of a chunk found there. Throws SignalFileError.
std::string ReadRiffChunk(std::string_view path, int descriptor, const RiffChunkPlace& place);

}  // namespace carvelo
