#include "files/wav_cues.h"

#include <cstdint>
#include <cstring>
#include <memory>

#include "files/file_error.h"

namespace carvelo {
namespace {

using GapCues = SF_CUES_VAR(GapListCapacity);

// RIFF chunk names and sizes: four bytes each, little-endian.
constexpr std::int32_t DataChunk = 'd' | 'a' << 8 | 't' << 16 | 'a' << 24;

void AppendWord(std::string& bytes, std::uint32_t word) {
  for (int shift = 0; shift < 32; shift += 8) bytes += static_cast<char>(word >> shift & 0xFF);
}

}  // namespace

std::string GapCueLabel(const PacingGap& gap) {
  return std::to_string(gap.periods) + (gap.periods > 1 ? " périodes perdues" : " période perdue");
}

void SetGapCues(std::string_view path, SNDFILE* sound, std::span<const PacingGap> gaps) {
  if (gaps.empty()) return;
  if (gaps.size() > GapListCapacity) Fail(path, "trop de trous pour les points de repère du WAV");
  const auto cues = std::make_unique<GapCues>();
  cues->cue_count = static_cast<std::uint32_t>(gaps.size());
  // The labels: a list of type "adtl" holding one "labl" per cue point, its
  // identifier then its text, ended by zeros to a multiple of four bytes:
  // libsndfile pads the list it writes to one, and would read the padding
  // as a label of its own.
  std::string labels = "adtl";
  for (std::size_t i = 0; i < gaps.size(); ++i) {
    SF_CUE_POINT& cue = cues->cue_points[i];
    const auto id = static_cast<std::uint32_t>(i + 1);
    const auto sample = static_cast<std::uint32_t>(gaps[i].index);
    cue.indx = static_cast<std::int32_t>(id);
    cue.position = sample;
    cue.fcc_chunk = DataChunk;
    cue.sample_offset = sample;
    std::string text = GapCueLabel(gaps[i]);
    text.resize((text.size() + 4) / 4 * 4, '\0');
    labels += "labl";
    AppendWord(labels, static_cast<std::uint32_t>(4 + text.size()));
    AppendWord(labels, id);
    labels += text;
  }
  if (sf_command(sound, SFC_SET_CUE, cues.get(), sizeof(GapCues)) != SF_TRUE) {
    Fail(path, std::string("écriture des repères du WAV impossible : ") + sf_strerror(sound));
  }
  SF_CHUNK_INFO chunk{};
  std::memcpy(chunk.id, "LIST", 4);
  chunk.id_size = 4;
  chunk.datalen = static_cast<unsigned>(labels.size());
  chunk.data = labels.data();
  if (sf_set_chunk(sound, &chunk) != SF_ERR_NO_ERROR) {
    Fail(path, std::string("écriture des repères du WAV impossible : ") + sf_strerror(sound));
  }
}

}  // namespace carvelo
