#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where things are in a little-endian WAV (RIFF) or RF64 file: its chunks in
// file order, its sample format, and its samples, found by walking the chunks
// without reading the samples; and chunks made the same way. A chunk is a
// four-character id, the size of what follows as a 32-bit little-endian word,
// those bytes, and a zero byte after an odd size, outside it. RF64 keeps the
// sizes past 4 GB in its `ds64` chunk, the 32-bit ones then reading
// 0xFFFFFFFF.
namespace carvelo {

// `value` as its `size` lowest bytes, little-endian, at the end of `bytes`.
void AppendLittleEndian(std::string& bytes, std::uint64_t value, int size);

// A chunk's id and size, for bytes written after it.
std::string RiffChunkHeader(std::string_view id, std::uint64_t size);
// A whole chunk: id, size, bytes and, after an odd size, the pad byte.
std::string RiffChunk(std::string_view id, std::string_view bytes);

struct WavChunk {
  std::string id;
  // Where its body starts, and its size as the file gives it.
  std::uint64_t body = 0;
  std::uint64_t size = 0;
};

struct WavLayout {
  bool rf64 = false;
  std::vector<WavChunk> chunks;
  // 1 for PCM (also when an extensible format says PCM), 3 for floats.
  std::uint16_t formatTag = 0;
  std::uint16_t channels = 0;
  std::uint32_t sampleRate = 0;
  std::uint16_t blockAlign = 0;
  std::uint16_t bitsPerSample = 0;
  std::uint64_t dataBody = 0;
  // As announced, and as far as the file goes.
  std::uint64_t dataBytes = 0;
  std::uint64_t dataPresent = 0;

  // The data chunk runs past the end of the file: a copy or a recording cut
  // short.
  bool CutShort() const { return dataPresent < dataBytes; }
  std::uint64_t Frames() const { return blockAlign == 0 ? 0 : dataPresent / blockAlign; }
  std::uint64_t AnnouncedFrames() const { return blockAlign == 0 ? 0 : dataBytes / blockAlign; }
};

// The layout of a file's bytes, or of its first ones; nothing when they are
// not a WAV or RF64 with a format and a data chunk. The chunks are walked to
// the first that runs past the end, and no further than the first 1024.
std::optional<WavLayout> ReadWavLayout(std::string_view bytes);

// The first chunk of that id whose bytes are all there; nothing without one.
const WavChunk* FindChunk(const WavLayout& layout, std::string_view id, std::uint64_t fileSize);

// The text of the comment (`ICMT` in a `LIST` `INFO` chunk), without the
// NULs that end it; empty when there is none.
std::string_view WavComment(const WavLayout& layout, std::string_view bytes);

}  // namespace carvelo
