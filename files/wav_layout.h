#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Where things are in a little-endian WAV (RIFF) or RF64 file: its chunks in
// file order, its sample format, and its samples, found by walking the chunks
// without reading the samples. RF64 keeps the sizes past 4 GB in its `ds64`
// chunk, the 32-bit ones then reading 0xFFFFFFFF.
namespace carvelo {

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

// The layout of a whole file's bytes; nothing when they are not a WAV or RF64
// with a format and a data chunk.
std::optional<WavLayout> ReadWavLayout(std::string_view bytes);

// The text of the comment (`ICMT` in a `LIST` `INFO` chunk), without the
// NULs that end it; empty when there is none.
std::string_view WavComment(const WavLayout& layout, std::string_view bytes);

}  // namespace carvelo
