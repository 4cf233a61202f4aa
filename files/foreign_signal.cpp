#include "files/foreign_signal.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <ctime>
#include <string>

#include "files/file_error.h"
#include "files/settings.h"
#include "files/text.h"
#include "signal/time_stamp.h"

namespace carvelo {

std::string SamplesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " échantillon" : " échantillons");
}

StoredSignal ForeignSignal(std::string_view path, const ForeignValues& foreign) {
  const std::vector<double>& values = foreign.values;
  StoredSignal signal;
  signal.table.assign(TableWords, 0);
  signal.table[RangeFactorIndex] = 1;
  signal.table[ResolutionFactorIndex] = 1;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    // Clipped before rounding: an infinite or enormous value goes to its own end.
    const double x = std::clamp(values[k % values.size()], -1.0, 1.0);
    const long code = std::clamp(std::lround(x * 2048) + 2048, 0L, 4095L);
    signal.table[FirstSampleIndex + k] = static_cast<std::uint16_t>(code);
  }
  signal.frequency = foreign.frequency;
  signal.ownSamples = std::min<std::size_t>(values.size(), SampleCount);
  const std::string name = PrintableText(FileName(path));
  signal.origin = "imported " + name;
  struct stat status {};
  const std::time_t modified =
      ::stat(std::string(path).c_str(), &status) == 0
          ? status.st_mtime
          : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  signal.acquiredAt = UtcTimestamp(std::chrono::system_clock::from_time_t(modified));

  std::vector<std::string> remarks = foreign.remarks;
  if (foreign.atLeast) {
    remarks.push_back("plus de " + SamplesText(SampleCount) + " : seuls les " +
                      std::to_string(SampleCount) + " premiers sont lus et gardés");
  } else if (foreign.total < SampleCount) {
    remarks.push_back(SamplesText(foreign.total) + (foreign.total == 1 ? ", répété" : ", répétés") +
                      " pour remplir les " + std::to_string(SampleCount) + " du signal");
  } else if (foreign.total > SampleCount) {
    remarks.push_back(SamplesText(foreign.total) + ", seuls les " + std::to_string(SampleCount) +
                      " premiers sont gardés");
  }
  if (!remarks.empty()) {
    signal.notice = Quoted(name) + " : ";
    for (std::size_t i = 0; i < remarks.size(); ++i) {
      if (i > 0) signal.notice += " ; ";
      signal.notice += remarks[i];
    }
  }
  return signal;
}

}  // namespace carvelo
