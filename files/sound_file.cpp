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

}  // namespace carvelo
