#include "files/carvelo_wav.h"

#include <span>
#include <string>
#include <utility>
#include <vector>

#include "files/atomic_write.h"
#include "files/file_error.h"
#include "files/settings.h"
#include "files/sound_file.h"
#include "files/text.h"
#include "files/wav_cues.h"

namespace carvelo {
namespace {

// libsndfile 1.2 reads back no comment longer than 2045 bytes: it drops it
// whole.
constexpr std::size_t LongestComment = 2000;

std::string Comment(const StoredSignal& signal, std::size_t gapsListed) {
  std::string comment;
  for (const std::string& line : SettingsLines(signal, gapsListed)) comment += line + '\n';
  return comment;
}

// As many gaps, from the first, as leave the comment short enough to be read
// back; the periods of the others stay counted in lost_periods.
std::size_t GapsThatFit(const StoredSignal& signal) {
  std::size_t fits = 0;
  std::size_t tooMany = signal.report ? signal.report->gaps.size() + 1 : 1;
  while (tooMany - fits > 1) {
    const std::size_t middle = fits + (tooMany - fits) / 2;
    if (Comment(signal, middle).size() <= LongestComment) {
      fits = middle;
    } else {
      tooMany = middle;
    }
  }
  return fits;
}

}  // namespace

bool IsCarveloComment(const char* comment) {
  if (comment == nullptr || !std::string_view(comment).starts_with(FormatKey)) return false;
  const auto setting = SettingLine(Lines(comment).front());
  return setting && setting->first == FormatKey && setting->second.starts_with(FormatName);
}

void WriteCarveloWav(const std::string& path, const StoredSignal& signal, int bits) {
  const std::size_t gapsListed = GapsThatFit(signal);
  const std::string comment = Comment(signal, gapsListed);
  const int middle = 1 << (bits - 1);
  const int step = 1 << (16 - bits);
  std::vector<short> words(SampleCount);
  for (std::size_t k = 0; k < SampleCount; ++k) {
    words[k] = static_cast<short>((signal.table[FirstSampleIndex + k] - middle) * step);
  }

  TemporaryFile file(path);
  SF_INFO info{};
  info.samplerate = static_cast<int>(signal.frequency);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SoundFile sound(sf_open_fd(file.Descriptor(), SFM_WRITE, &info, SF_FALSE));
  if (!sound) Fail(path, std::string("écriture du WAV impossible : ") + sf_strerror(nullptr));
  if (signal.report) {
    SetGapCues(path, sound.get(), std::span(signal.report->gaps).first(gapsListed));
  }
  if (sf_set_string(sound.get(), SF_STR_COMMENT, comment.c_str()) != 0 ||
      sf_write_short(sound.get(), words.data(), SampleCount) !=
          static_cast<sf_count_t>(SampleCount)) {
    Fail(path, std::string("écriture du WAV impossible : ") + sf_strerror(sound.get()));
  }
  if (sf_close(sound.release()) != 0) Fail(path, "écriture du WAV impossible");
  file.Commit();
}

StoredSignal ReadCarveloWav(std::string_view path, SNDFILE* file, const SF_INFO& info,
                            std::string_view comment) {
  std::vector<std::pair<std::string, std::string>> settings;
  for (const std::string_view line : Lines(comment)) {
    if (const auto setting = SettingLine(line)) settings.push_back(*setting);
  }
  CheckFormat(path, settings.front().second);
  Settings parsed = ParseSettings(path, settings);
  if (info.channels != 1 || (info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_PCM_16) {
    Fail(path, "un WAV de Carvelo est mono, en PCM 16 bits");
  }
  if (static_cast<std::uint32_t>(info.samplerate) != parsed.signal.frequency) {
    Fail(path,
         "fréquence du son " + std::to_string(info.samplerate) + " Hz, différente de rate_hz");
  }
  if (info.frames != static_cast<sf_count_t>(SampleCount)) {
    Fail(path,
         std::to_string(info.frames) + " échantillons au lieu de " + std::to_string(SampleCount));
  }
  std::vector<short> words(SampleCount);
  if (sf_read_short(file, words.data(), SampleCount) != static_cast<sf_count_t>(SampleCount)) {
    Fail(path, std::string("lecture interrompue : ") + sf_strerror(file));
  }
  const int step = 1 << (16 - parsed.bits);
  const int middle = 1 << (parsed.bits - 1);
  for (std::size_t k = 0; k < SampleCount; ++k) {
    if (words[k] % step != 0) {
      Fail(path, "échantillon " + std::to_string(k) + " : la valeur " + std::to_string(words[k]) +
                     " ne donne pas un code sur " + std::to_string(parsed.bits) + " bits");
    }
    parsed.signal.table[FirstSampleIndex + k] =
        static_cast<std::uint16_t>(words[k] / step + middle);
  }
  return std::move(parsed.signal);
}

}  // namespace carvelo
