#pragma once

#include <cstdint>
#include <vector>

#include "card/pacing_gaps.h"
#include "signal/long_signal.h"

// A stretch of a long signal read for measuring: only its own samples are
// read from the file, with their true times.
namespace carvelo {

struct SampleSpan {
  std::uint64_t first = 0;
  std::uint64_t end = 0;
  std::uint64_t Count() const { return end - first; }
  bool operator==(const SampleSpan&) const = default;
};

// The samples taken at or after `fromSeconds` and before `toSeconds` (true
// times from the first sample, read to a millionth of a period, as the files
// write them), within the signal; empty when none is.
SampleSpan SamplesBetween(const LongSignal& signal, double fromSeconds, double toSeconds);

// A stretch's codes, each sample's true time in seconds from the signal's
// first sample, and the gaps among them (a gap at `first` lies before the
// stretch and is not among them).
struct SignalRange {
  SampleSpan span;
  std::vector<std::uint16_t> codes;
  std::vector<double> seconds;
  std::vector<PacingGap> gaps;
};
SignalRange ReadRange(const LongSignal& signal, SampleSpan span);

}  // namespace carvelo
