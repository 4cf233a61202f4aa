#include "files/carvelo_wav.h"

#include <string>
#include <utility>
#include <vector>

#include "files/atomic_write.h"
#include "files/file_error.h"
#include "files/settings.h"
#include "files/sound_file.h"
#include "files/text.h"

namespace carvelo {

bool IsCarveloComment(const char* comment) {
  if (comment == nullptr || !std::string_view(comment).starts_with(FormatKey)) return false;
  const auto setting = SettingLine(Lines(comment).front(), 1);
  return setting && setting->key == FormatKey && setting->value.starts_with(FormatName);
}

std::string CarveloWavBytes(std::string_view path, const StoredSignal& signal, int bits) {
  std::string comment;
  for (const std::string& line : SettingsLines(signal)) comment += line + '\n';
  const int middle = 1 << (bits - 1);
  const int step = 1 << (16 - bits);
  std::vector<short> words(SampleCount);
  for (std::size_t k = 0; k < SampleCount; ++k) {
    words[k] = static_cast<short>((signal.table[FirstSampleIndex + k] - middle) * step);
  }

  SoundInMemory memory;
  SF_INFO info{};
  info.samplerate = static_cast<int>(signal.frequency);
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SoundFile sound = memory.Open(info);
  // Only a frequency or a comment libsndfile refuses can fail here: the
  // bytes are still in memory.
  if (!sound || sf_set_string(sound.get(), SF_STR_COMMENT, comment.c_str()) != 0 ||
      sf_write_short(sound.get(), words.data(), SampleCount) !=
          static_cast<sf_count_t>(SampleCount) ||
      sf_close(sound.release()) != 0) {
    Fail(path, "écriture du WAV impossible : fréquence de " + std::to_string(signal.frequency) +
                   " Hz ou réglages refusés par la bibliothèque des sons");
  }
  return memory.Bytes();
}

void WriteCarveloWav(const std::string& path, const StoredSignal& signal, int bits) {
  const std::string bytes = CarveloWavBytes(path, signal, bits);
  TemporaryFile file(path);
  file.Write(bytes);
  file.Commit();
}

CarveloWavReading ReadCarveloWav(std::string_view path, SNDFILE* file, const SF_INFO& info,
                                 std::string_view comment) {
  std::vector<Setting> settings;
  std::size_t number = 0;
  for (const std::string_view line : Lines(comment)) {
    ++number;
    if (auto setting = SettingLine(line, number)) settings.push_back(std::move(*setting));
  }
  CheckFormat(path, SettingsPlace::WavComment, settings.front());
  Settings parsed = ParseSettings(path, SettingsPlace::WavComment, settings);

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
