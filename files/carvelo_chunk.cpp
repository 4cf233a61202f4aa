#include "files/carvelo_chunk.h"

#include "files/file_error.h"
#include "files/riff_chunks.h"

namespace carvelo {

std::string CarveloChunk(std::string_view settingsText) {
  return RiffChunk(CarveloChunkId, settingsText);
}

std::optional<std::string> ReadCarveloChunk(std::string_view path, int descriptor,
                                            std::uint64_t fileSize) {
  const std::optional<RiffChunkPlace> place =
      FindRiffChunk(path, descriptor, fileSize, CarveloChunkId);
  if (!place) return {};
  if (place->size > LongestCarveloChunk) {
    Fail(path, "réglages de Carvelo trop longs : " + std::to_string(place->size) +
                   " octets, au plus " + std::to_string(LongestCarveloChunk));
  }
  return ReadRiffChunk(path, descriptor, *place);
}

}  // namespace carvelo
