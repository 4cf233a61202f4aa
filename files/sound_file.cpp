#include "files/sound_file.h"

namespace carvelo {

bool LooksLikeSound(std::string_view head) {
  for (const std::string_view magic :
       {"RIFF", "RIFX", "RF64", "BW64", "FORM", "fLaC", "OggS", ".snd", "caff", "riff", "ID3"}) {
    if (head.starts_with(magic)) return true;
  }
  // An MPEG audio frame's sync bits, but not a UTF-16 byte order mark.
  return head.size() >= 2 && static_cast<unsigned char>(head[0]) == 0xFF &&
         (static_cast<unsigned char>(head[1]) & 0xE0) == 0xE0 &&
         static_cast<unsigned char>(head[1]) != 0xFE;
}

std::optional<std::uint64_t> TruncatedWavFrames(std::string_view head, std::uint64_t fileSize) {
  if (!head.starts_with("RIFF") || head.substr(8, 4) != "WAVE") return {};
  const auto little = [&](std::size_t at, int bytes) {
    std::uint64_t value = 0;
    for (int i = bytes - 1; i >= 0; --i) {
      value = value << 8 | static_cast<unsigned char>(head[at + static_cast<std::size_t>(i)]);
    }
    return value;
  };
  std::uint64_t blockAlign = 0;
  for (std::size_t at = 12; at + 8 <= head.size();) {
    const std::string_view id = head.substr(at, 4);
    const std::uint64_t size = little(at + 4, 4);
    if (id == "fmt " && at + 8 + 14 <= head.size()) blockAlign = little(at + 8 + 12, 2);
    if (id == "data") {
      const std::uint64_t available = fileSize > at + 8 ? fileSize - (at + 8) : 0;
      if (size <= available || blockAlign == 0) return {};
      return size / blockAlign;
    }
    // Chunks are padded to an even size.
    at += 8 + size + (size & 1);
  }
  return {};
}

}  // namespace carvelo
