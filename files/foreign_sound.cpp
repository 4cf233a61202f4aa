#include "files/foreign_sound.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "files/carvelo_wav.h"
#include "files/file_error.h"
#include "files/foreign_signal.h"
#include "files/settings.h"

namespace carvelo {

StoredSignal ReadSound(std::string_view path, SNDFILE* file, const SF_INFO& info) {
  const char* comment = sf_get_string(file, SF_STR_COMMENT);
  if (IsCarveloComment(comment)) return ReadCarveloWav(path, file, info, comment);
  if (info.frames <= 0 || info.channels < 1) Fail(path, "le son ne contient aucun échantillon");
  if (info.samplerate < 1 || info.samplerate > HighestRate) {
    Fail(path, "fréquence du son incorrecte : " + std::to_string(info.samplerate) + " Hz");
  }
  const auto channels = static_cast<std::size_t>(info.channels);
  const std::size_t wanted =
      std::min<std::uint64_t>(static_cast<std::uint64_t>(info.frames), SampleCount);
  std::vector<double> frames(wanted * channels);
  const sf_count_t read = sf_readf_double(file, frames.data(), static_cast<sf_count_t>(wanted));
  if (read != static_cast<sf_count_t>(wanted)) {
    Fail(path, std::string("lecture interrompue : ") + sf_strerror(file));
  }
  std::vector<double> values(wanted);
  for (std::size_t k = 0; k < wanted; ++k) values[k] = frames[k * channels];
  return ForeignSignal(path, values, static_cast<std::uint64_t>(info.frames),
                       static_cast<std::uint32_t>(info.samplerate));
}

}  // namespace carvelo
