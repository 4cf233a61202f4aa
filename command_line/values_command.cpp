#include "command_line/values_command.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "files/long_signal_file.h"
#include "files/settings.h"
#include "signal/values_listing.h"

namespace carvelo {
namespace {

// The gaps are listed a stretch of samples at a time: a recording may hold
// millions of them.
constexpr std::uint64_t SamplesPerStretch = 1 << 24;

// The table words the listing shows: the factor words, then the first
// samples, repeated as in the stored table when there are fewer.
std::vector<std::uint16_t> FirstWords(const LongSignal& signal) {
  std::vector<std::uint16_t> samples(
      static_cast<std::size_t>(std::min<std::uint64_t>(signal.Count(), ListedWords)));
  signal.Read(0, samples);
  std::vector<std::uint16_t> words{signal.Details().rangeFactor, signal.Details().resolutionFactor};
  while (words.size() < ListedWords) words.push_back(samples[(words.size() - 2) % samples.size()]);
  return words;
}

}  // namespace

int PrintValues(const std::string& path, const Streams& streams) {
  std::unique_ptr<LongSignal> signal = PeekLongSignal(path);
  if (signal->Count() <= SampleCount) signal = OpenLongSignal(path);
  const LongSignalDetails& details = signal->Details();
  if (!details.notice.empty()) streams.err << "carvelo : " << details.notice << '\n';
  const std::vector<std::uint16_t> words = FirstWords(*signal);

  StoredSignal settings;
  static_cast<SignalDetails&>(settings) = details;
  settings.table = {details.rangeFactor, details.resolutionFactor};
  for (const std::string& line : SettingsLines(settings, 0)) {
    if (line.starts_with("samples:")) {
      streams.out << "samples: " << signal->Count() << '\n';
    } else if (line.starts_with("gaps:")) {
      streams.out << "gaps:";
      const LongTimes& times = signal->Times();
      for (std::uint64_t from = 0; from <= signal->Count(); from += SamplesPerStretch) {
        for (const PacingGap& gap : times.GapsAmong(from, from + SamplesPerStretch)) {
          streams.out << ' ' << gap.index << ':' << gap.periods;
        }
      }
      streams.out << '\n';
    } else {
      streams.out << line << '\n';
    }
  }
  streams.out << '\n';
  for (const std::string& line : ListedValueLines(words)) streams.out << line << '\n';
  return ExitDone;
}

}  // namespace carvelo
