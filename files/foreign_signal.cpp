/*
 * Builds a StoredSignal from ForeignValues. Each value is clipped and mapped to a 12-bit code, and
 * the list is repeated or cut to fill SampleCount samples. The acquisition time is the file's
 * modification time when the system clock's time points can hold it, and otherwise the moment of
 * reading. Every remark, followed by at most one about the sample count, is joined into the
 * notice. The helpers in the anonymous namespace keep an out-of-range file time from wrapping
 * around and write it as an ISO date when the calendar functions can.
 */
#include "files/foreign_signal.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <ctime>
#include <optional>
#include <string>

#include "files/file_error.h"
#include "files/settings.h"
#include "files/text.h"
#include "signal/time_stamp.h"

namespace carvelo {

namespace {

// The moments the clock's time points hold, to the second: on 64-bit
// nanoseconds, from 1677 to 2262.
const std::chrono::system_clock::time_point Earliest =
    std::chrono::ceil<std::chrono::seconds>(std::chrono::system_clock::time_point::min());
// Both bounds are rounded inward to whole seconds, so any count of seconds between them converts
// back to a time point without overflowing.
const std::chrono::system_clock::time_point Latest =
    std::chrono::floor<std::chrono::seconds>(std::chrono::system_clock::time_point::max());

// A file's time in seconds as a time point, when one holds it: nothing rather
// than a time wrapped to another century.
std::optional<std::chrono::system_clock::time_point> ClockTimeOf(std::time_t seconds) {
  const auto since = [](std::chrono::system_clock::time_point moment) {
    return std::chrono::duration_cast<std::chrono::seconds>(moment.time_since_epoch()).count();
  };
  // The comparison is made in seconds, before the conversion to the clock's finer ticks that could
  // overflow.
  if (seconds < since(Earliest) || seconds > since(Latest)) return std::nullopt;
  return std::chrono::system_clock::time_point(std::chrono::seconds(seconds));
}

// " (2300-01-01T00:00:00Z)", or nothing for a year the calendar functions
// cannot write.
std::string DateText(std::time_t seconds) {
  std::tm parts{};
  std::array<char, 64> text{};
  // gmtime_r gives null for a year that std::tm cannot hold, and strftime returns 0 when the text
  // does not fit its 64 bytes.
  if (gmtime_r(&seconds, &parts) == nullptr) return {};
  const std::size_t length = std::strftime(text.data(), text.size(), "%Y-%m-%dT%H:%M:%SZ", &parts);
  if (length == 0) return {};
  return " (" + std::string(text.data(), length) + ")";
}

}  // namespace

std::string SamplesText(std::uint64_t count) {
  return std::to_string(count) + (count == 1 ? " échantillon" : " échantillons");
}

StoredSignal ForeignSignal(std::string_view path, const ForeignValues& foreign) {
  const std::vector<double>& values = foreign.values;
  StoredSignal signal;
  signal.table.assign(TableWords, 0);
  signal.table[RangeFactorIndex] = 1;
  signal.table[ResolutionFactorIndex] = 1;
  // Samples past the file's own repeat its values from the first one, using k % size, so three
  // values fill the table as v0 v1 v2 v0 v1 and so on.
  for (std::size_t k = 0; k < SampleCount; ++k) {
    // Clipped before rounding: an infinite or enormous value goes to its own end.
    const double x = std::clamp(values[k % values.size()], -1.0, 1.0);
    // Maps -1..1 onto 0..4095 with 0 V at 2048. For example, 0.5 gives 1024 + 2048 = 3072, and 1.0
    // gives 4096, which is clamped to 4095.
    const long code = std::clamp(std::lround(x * 2048) + 2048, 0L, 4095L);
    signal.table[FirstSampleIndex + k] = static_cast<std::uint16_t>(code);
  }
  signal.frequency = foreign.frequency;
  signal.ownSamples = std::min<std::size_t>(values.size(), SampleCount);
  const std::string name = PrintableText(FileName(path));
  signal.origin = "imported " + name;
  std::vector<std::string> remarks = foreign.remarks;
  const auto now = std::chrono::system_clock::now();
  struct stat status {};
  // When stat fails, the moment of reading stands in without any remark. A remark is added only
  // when a known date lies outside the clock's range.
  if (::stat(std::string(path).c_str(), &status) != 0) {
    signal.acquiredAt = UtcTimestamp(now);
  } else if (const auto modified = ClockTimeOf(status.st_mtime)) {
    signal.acquiredAt = UtcTimestamp(*modified);
  } else {
    signal.acquiredAt = UtcTimestamp(now);
    remarks.push_back("sa date de modification" + DateText(status.st_mtime) +
                      " est hors de ce que Carvelo sait dater (de " + UtcTimestamp(Earliest) +
                      " à " + UtcTimestamp(Latest) + ") : la date de sa lecture la remplace");
  }

  // Only one count remark is added. A reading that stopped with more to come takes precedence over
  // a known total that is short or long.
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
  // The notice reads « name » : first remark ; second remark, and it stays empty when there are no
  // remarks at all.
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
