#include "files/carvelo_wav.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "files/atomic_write.h"
#include "files/carvelo_chunk.h"
#include "files/file_error.h"
#include "files/settings.h"
#include "files/text.h"
#include "files/wav_cues.h"
#include "files/wav_layout.h"

namespace carvelo {
namespace {

// libsndfile 1.2 reads back no comment longer than 2045 bytes: it drops it
// whole.
constexpr std::size_t LongestComment = 2000;
constexpr std::string_view Ellipsis = "…";

// Longest line of the comment but the gaps': a name or a --signal of
// thousands of characters is cut short there, and the gaps fill the rest.
constexpr std::size_t LongestCommentLine = 256;

// The line cut to `room` bytes at a character's start, ending with an
// ellipsis; as it is when it fits.
std::string CutLine(const std::string& line, std::size_t room) {
  if (line.size() <= room) return line;
  std::size_t keep = room > Ellipsis.size() ? room - Ellipsis.size() : 0;
  while (keep > 0 && (static_cast<unsigned char>(line[keep]) & 0xC0) == 0x80) --keep;
  return line.substr(0, keep) + std::string(Ellipsis);
}

// The settings lines with the first `gaps` gaps, every other line cut to
// LongestCommentLine.
std::string CommentWith(const StoredSignal& signal, std::size_t gaps) {
  std::vector<std::string> lines = SettingsLines(signal, gaps);
  for (std::string& line : lines) {
    if (!line.starts_with("gaps:")) line = CutLine(line, LongestCommentLine);
  }
  return SettingsText(lines);
}

}  // namespace

bool IsCarveloComment(const char* comment) {
  if (comment == nullptr || !std::string_view(comment).starts_with(FormatKey)) return false;
  const auto setting = SettingLine(Lines(comment).front(), 1);
  return setting && setting->key == FormatKey && setting->value.starts_with(FormatName);
}

std::string CarveloWavComment(const StoredSignal& signal) {
  // As many gaps, from the first, as leave the comment short enough; an
  // older Carvelo counts the others' periods without a place.
  std::size_t fits = 0;
  std::size_t tooMany = signal.report ? signal.report->gaps.size() + 1 : 1;
  while (tooMany - fits > 1) {
    const std::size_t middle = fits + (tooMany - fits) / 2;
    if (CommentWith(signal, middle).size() <= LongestComment) {
      fits = middle;
    } else {
      tooMany = middle;
    }
  }
  return CommentWith(signal, fits);
}

std::string CarveloWavBytes(const StoredSignal& signal, int bits) {
  std::string format;
  AppendLittleEndian(format, 1, 2);  // PCM
  AppendLittleEndian(format, 1, 2);  // one channel
  AppendLittleEndian(format, signal.frequency, 4);
  AppendLittleEndian(format, std::uint64_t{signal.frequency} * 2, 4);  // bytes a second
  AppendLittleEndian(format, 2, 2);                                    // bytes a frame
  AppendLittleEndian(format, 16, 2);                                   // bits a sample

  std::string comment = CarveloWavComment(signal);
  comment += '\0';
  std::string info = "INFO";
  info += RiffChunk("ICMT", comment);

  std::string bytes = "RIFF";
  AppendLittleEndian(bytes, 0, 4);
  bytes += "WAVE";
  bytes += RiffChunk("fmt ", format);
  bytes += "data";
  AppendLittleEndian(bytes, 2 * SampleCount, 4);
  const int middle = 1 << (bits - 1);
  const int step = 1 << (16 - bits);
  for (std::size_t k = 0; k < SampleCount; ++k) {
    const int word = (signal.table[FirstSampleIndex + k] - middle) * step;
    AppendLittleEndian(bytes, static_cast<std::uint16_t>(word), 2);
  }
  bytes += RiffChunk("LIST", info);
  if (signal.report) bytes += GapCueChunks(signal.report->gaps);
  // Last: after a chunk it does not know of some 16 to 60 kB, libsndfile 1.2
  // loses the list of labels that follows.
  bytes += CarveloChunk(CarveloChunkText(SettingsLines(signal)));
  const std::string size = [&] {
    std::string word;
    AppendLittleEndian(word, bytes.size() - 8, 4);
    return word;
  }();
  bytes.replace(4, 4, size);
  return bytes;
}

void WriteCarveloWav(const std::string& path, const StoredSignal& signal, int bits) {
  const std::string bytes = CarveloWavBytes(signal, bits);
  TemporaryFile file(path);
  file.Write(bytes);
  file.Commit();
}

CarveloWavReading ReadCarveloWav(std::string_view path, SNDFILE* file, const SF_INFO& info,
                                 std::string_view text, SettingsPlace place) {
  if (place == SettingsPlace::WavChunk && text.size() > LongestCarveloChunk) {
    Fail(path, "réglages de Carvelo trop longs : " + std::to_string(text.size()) +
                   " octets, au plus " + std::to_string(LongestCarveloChunk));
  }
  const std::vector<Setting> settings = place == SettingsPlace::WavChunk
                                            ? SettingsOf(ReadCarveloChunkText(text))
                                            : SettingsOfText(text);
  if (settings.empty() || settings.front().key != FormatKey) {
    Fail(path, "réglages de Carvelo illisibles : « format: " + std::string(FormatValue) +
                   " » attendu en première ligne");
  }
  CheckFormat(path, place, settings.front());
  Settings parsed = ParseSettings(path, place, settings);

  CarveloWavReading reading;
  if (info.channels != 1) {
    reading.mismatch = std::to_string(info.channels) + " canaux au lieu d'un";
  } else if ((info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) {
    reading.mismatch = "des échantillons qui ne sont plus en PCM 16 bits";
  } else if (static_cast<std::uint32_t>(info.samplerate) != parsed.signal.frequency) {
    reading.mismatch = std::to_string(info.samplerate) + " Hz au lieu des " +
                       std::to_string(parsed.signal.frequency) + " de rate_hz : rééchantillonné";
  } else if (info.frames != static_cast<sf_count_t>(SampleCount)) {
    reading.mismatch = std::to_string(info.frames) + " échantillons au lieu de " +
                       std::to_string(SampleCount) + " : coupé ou allongé";
  }
  if (!reading.mismatch.empty()) return reading;

  std::vector<short> words(SampleCount);
  const sf_count_t read = sf_read_short(file, words.data(), SampleCount);
  if (read != static_cast<sf_count_t>(SampleCount)) {
    reading.mismatch = "le son est tronqué : " + std::to_string(read) + " échantillons sur les " +
                       std::to_string(SampleCount) + " annoncés";
    return reading;
  }
  const int step = 1 << (16 - parsed.bits);
  const int middle = 1 << (parsed.bits - 1);
  for (std::size_t k = 0; k < SampleCount; ++k) {
    if (words[k] % step != 0) {
      reading.mismatch = "l'échantillon " + std::to_string(k) + " vaut " +
                         std::to_string(words[k]) + ", qui n'est pas un code de " +
                         std::to_string(parsed.bits) + " bits : amplifié ou retouché";
      return reading;
    }
    parsed.signal.table[FirstSampleIndex + k] =
        static_cast<std::uint16_t>(words[k] / step + middle);
  }
  reading.signal = std::move(parsed.signal);
  return reading;
}

}  // namespace carvelo
