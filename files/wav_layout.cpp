/*
 * Finds a WAV or RF64 file's chunks and sample format by walking chunk headers over its bytes, and
 * builds chunks to write in the same layout. ReadWavLayout starts after the 12-byte header,
 * records each top-level chunk and replaces RF64 placeholder sizes with those from ds64. It keeps
 * the first data chunk and stops at a truncated chunk or after MostChunks. FindChunk and
 * WavComment then search the recorded chunks.
 */
#include "files/wav_layout.h"

#include <algorithm>
#include <map>

namespace carvelo {
namespace {

// Assembles `count` bytes from the last down, so each earlier byte lands lower: bytes 0x10 0x27
// with count 2 give 0x2710, 10000. The caller keeps `at + count` within `bytes`.
std::uint64_t Little(std::string_view bytes, std::uint64_t at, int count) {
  std::uint64_t value = 0;
  for (int i = count - 1; i >= 0; --i) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::uint64_t>(i)]);
  }
  return value;
}

// A 32-bit size that RF64 moved to its ds64 chunk.
constexpr std::uint64_t SizeInDs64 = 0xFFFFFFFF;
constexpr std::uint16_t ExtensibleFormat = 0xFFFE;
// More top-level chunks than any WAV worth reading holds: a file of millions
// of empty ones is not listed to its end.
constexpr std::size_t MostChunks = 1024;

}  // namespace

void AppendLittleEndian(std::string& bytes, std::uint64_t value, int size) {
  // Byte i holds bits 8i to 8i+7, and anything above `size` bytes is dropped: 0x12345 with size 2
  // gives 0x45 0x23.
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string RiffChunkHeader(std::string_view id, std::uint64_t size) {
  std::string header(id.substr(0, 4));
  AppendLittleEndian(header, size, 4);
  return header;
}

std::string RiffChunk(std::string_view id, std::string_view bytes) {
  std::string chunk = RiffChunkHeader(id, bytes.size());
  chunk += bytes;
  // The pad byte keeps the next chunk at an even offset and is not counted in the size written.
  if (bytes.size() % 2 != 0) chunk += '\0';
  return chunk;
}

const WavChunk* FindChunk(const WavLayout& layout, std::string_view id, std::uint64_t fileSize) {
  for (const WavChunk& chunk : layout.chunks) {
    // Testing body against fileSize first keeps the unsigned subtraction from wrapping.
    if (chunk.id == id && chunk.body <= fileSize && chunk.size <= fileSize - chunk.body) {
      return &chunk;
    }
  }
  return nullptr;
}

std::optional<WavLayout> ReadWavLayout(std::string_view bytes) {
  if (bytes.size() < 12 || bytes.substr(8, 4) != "WAVE") return {};
  WavLayout layout;
  const std::string_view kind = bytes.substr(0, 4);
  if (kind == "RF64" || kind == "BW64") {
    layout.rf64 = true;
  } else if (kind != "RIFF") {
    return {};
  }
  const std::uint64_t size = bytes.size();
  std::uint64_t ds64Data = 0;
  std::map<std::string, std::uint64_t, std::less<>> ds64Sizes;
  bool format = false;
  bool data = false;
  // Each pass needs the 8 bytes of a chunk header in the buffer.
  for (std::uint64_t at = 12; at + 8 <= size && layout.chunks.size() < MostChunks;) {
    WavChunk chunk{std::string(bytes.substr(at, 4)), at + 8, Little(bytes, at + 4, 4)};
    // Sizes are replaced as each chunk is met, so ds64 must come before the chunks it sizes; a
    // placeholder data size met earlier becomes 0.
    if (layout.rf64 && chunk.size == SizeInDs64) {
      if (chunk.id == "data") {
        chunk.size = ds64Data;
      } else if (const auto found = ds64Sizes.find(chunk.id); found != ds64Sizes.end()) {
        chunk.size = found->second;
      }
    }
    // Because at + 8 <= size, size - chunk.body cannot wrap; present is what the buffer actually
    // holds of the body.
    const std::uint64_t present = std::min(chunk.size, size - chunk.body);
    if (chunk.id == "ds64" && layout.rf64 && present >= 28) {
      ds64Data = Little(bytes, chunk.body + 8, 8);
      const std::uint64_t entries = Little(bytes, chunk.body + 24, 4);
      // The data size is read at offset 8 and the table count at 24; 12-byte entries (id, 8-byte
      // size) follow from 28. Entries stop at the bytes present: 52 bytes allow two.
      for (std::uint64_t e = 0; e < entries && 28 + 12 * (e + 1) <= present; ++e) {
        const std::uint64_t entry = chunk.body + 28 + 12 * e;
        ds64Sizes.insert_or_assign(std::string(bytes.substr(entry, 4)),
                                   Little(bytes, entry + 4, 8));
      }
    } else if (chunk.id == "fmt " && present >= 16) {
      format = true;
      // fmt offsets: tag 0, channels 2, rate 4, block align 12, bits 14; the byte rate at 8 is not
      // read.
      layout.formatTag = static_cast<std::uint16_t>(Little(bytes, chunk.body, 2));
      layout.channels = static_cast<std::uint16_t>(Little(bytes, chunk.body + 2, 2));
      layout.sampleRate = static_cast<std::uint32_t>(Little(bytes, chunk.body + 4, 4));
      layout.blockAlign = static_cast<std::uint16_t>(Little(bytes, chunk.body + 12, 2));
      layout.bitsPerSample = static_cast<std::uint16_t>(Little(bytes, chunk.body + 14, 2));
      // The extensible format names its own in the first two bytes of its
      // sub-format's identifier.
      if (layout.formatTag == ExtensibleFormat && present >= 26) {
        // The sub-format identifier starts at 24, after cbSize, valid bits and channel mask, so 26
        // bytes are needed.
        layout.formatTag = static_cast<std::uint16_t>(Little(bytes, chunk.body + 24, 2));
      }
    } else if (chunk.id == "data" && !data) {
      data = true;
      layout.dataBody = chunk.body;
      layout.dataBytes = chunk.size;
      layout.dataPresent = present;
    }
    layout.chunks.push_back(chunk);
    // Chunks are padded to an even size; one that runs past the end is the
    // last there is.
    if (present < chunk.size) break;
    // The next header follows the pad: a body at 20 of size 5 puts it at 26.
    at = chunk.body + chunk.size + (chunk.size & 1);
  }
  if (!format || !data) return {};
  return layout;
}

std::string_view WavComment(const WavLayout& layout, std::string_view bytes) {
  for (const WavChunk& chunk : layout.chunks) {
    if (chunk.id != "LIST" || chunk.size < 4 || bytes.substr(chunk.body, 4) != "INFO") continue;
    // Sub-chunks are walked only within both the LIST's size and the buffer.
    const std::uint64_t end = std::min<std::uint64_t>(chunk.body + chunk.size, bytes.size());
    for (std::uint64_t at = chunk.body + 4; at + 8 <= end;) {
      const std::uint64_t size = Little(bytes, at + 4, 4);
      const std::uint64_t body = at + 8;
      if (bytes.substr(at, 4) == "ICMT") {
        // Ended by a NUL and padded with more: a recording's settings may run
        // to megabytes, not searched through for them.
        std::string_view text = bytes.substr(body, std::min(size, end - body));
        while (text.ends_with('\0')) text.remove_suffix(1);
        return text;
      }
      // Like top-level chunks, sub-chunks skip one pad byte after an odd size.
      at = body + size + (size & 1);
    }
  }
  return {};
}

}  // namespace carvelo
