#include "files/riff_chunks.h"

#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"

namespace carvelo {
namespace {

// More top-level chunks than any WAV worth reading holds: a file of
// thousands of empty ones is not walked to its end.
constexpr int MostChunks = 1024;
// An RF64 data chunk's 32-bit size, which its ds64 chunk gives instead.
constexpr std::uint64_t SizeInDs64 = 0xFFFFFFFF;

std::uint64_t LittleEndian(std::string_view bytes) {
  std::uint64_t value = 0;
  for (std::size_t i = bytes.size(); i-- > 0;) {
    value = value << 8 | static_cast<unsigned char>(bytes[i]);
  }
  return value;
}

// Up to `count` bytes at `offset`: fewer only at the end of the file.
std::string ReadAt(std::string_view path, int descriptor, std::uint64_t offset, std::size_t count) {
  std::string bytes(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t read =
        ::pread(descriptor, bytes.data() + got, count - got, static_cast<off_t>(offset + got));
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) Fail(path, "lecture impossible : " + SystemReason(errno));
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  bytes.resize(got);
  return bytes;
}

}  // namespace

void AppendLittleEndian(std::string& bytes, std::uint64_t value, int size) {
  for (int i = 0; i < size; ++i) bytes += static_cast<char>(value >> (8 * i) & 0xFF);
}

std::string RiffChunk(std::string_view id, std::string_view bytes) {
  std::string chunk(id.substr(0, 4));
  AppendLittleEndian(chunk, bytes.size(), 4);
  chunk += bytes;
  if (bytes.size() % 2 != 0) chunk += '\0';
  return chunk;
}

std::optional<RiffChunkPlace> FindRiffChunk(std::string_view path, int descriptor,
                                            std::uint64_t fileSize, std::string_view id) {
  const std::string head = ReadAt(path, descriptor, 0, 12);
  if (head.size() < 12 || head.substr(8, 4) != "WAVE") return {};
  const bool rf64 = head.starts_with("RF64") || head.starts_with("BW64");
  if (!rf64 && !head.starts_with("RIFF")) return {};
  std::uint64_t dataSize = SizeInDs64;
  std::uint64_t at = 12;
  for (int chunks = 0; chunks < MostChunks && at + 8 <= fileSize; ++chunks) {
    const std::string header = ReadAt(path, descriptor, at, 8);
    if (header.size() < 8) return {};
    const std::string_view name = std::string_view(header).substr(0, 4);
    std::uint64_t size = LittleEndian(std::string_view(header).substr(4, 4));
    if (rf64 && name == "ds64" && size >= 16) {
      dataSize = LittleEndian(ReadAt(path, descriptor, at + 8 + 8, 8));
    }
    if (rf64 && name == "data" && size == SizeInDs64) size = dataSize;
    // A chunk that runs past the end: the file was cut short there.
    if (size > fileSize - (at + 8)) return {};
    if (name == id) return RiffChunkPlace{at + 8, size};
    at += 8 + size + (size & 1);
  }
  return {};
}

std::string ReadRiffChunk(std::string_view path, int descriptor, const RiffChunkPlace& place) {
  std::string bytes = ReadAt(path, descriptor, place.offset, place.size);
  if (bytes.size() != place.size) Fail(path, "lecture impossible : le fichier a raccourci");
  return bytes;
}

}  // namespace carvelo
