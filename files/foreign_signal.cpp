#include "files/foreign_signal.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "files/file_error.h"
#include "files/settings.h"
#include "signal/time_stamp.h"

namespace carvelo {

StoredSignal ForeignSignal(std::string_view path, const std::vector<double>& values,
                           std::uint64_t total, std::uint32_t frequency) {
  StoredSignal signal;
  signal.table.assign(TableWords, 0);
  signal.table[RangeFactorIndex] = 1;
  signal.table[ResolutionFactorIndex] = 1;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    const double x = values[k % values.size()];
    const long code = std::clamp(std::lround(x * 2048) + 2048, 0L, 4095L);
    signal.table[FirstSampleIndex + k] = static_cast<std::uint16_t>(code);
  }
  signal.frequency = frequency;
  const std::string name = FileName(path);
  signal.origin = "imported " + name;
  struct stat status {};
  const std::time_t modified =
      ::stat(std::string(path).c_str(), &status) == 0
          ? status.st_mtime
          : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  signal.acquiredAt = UtcTimestamp(std::chrono::system_clock::from_time_t(modified));
  if (total < SampleCount) {
    signal.notice = Quoted(name) + " : " + std::to_string(total) +
                    " échantillons, répétés pour remplir les " + std::to_string(SampleCount) +
                    " du signal";
  } else if (total > SampleCount) {
    signal.notice = Quoted(name) + " : " + std::to_string(total) + " échantillons, seuls les " +
                    std::to_string(SampleCount) + " premiers sont gardés";
  }
  return signal;
}

}  // namespace carvelo
