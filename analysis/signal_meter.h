#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "analysis/measurements.h"
#include "signal/signal_scale.h"
#include "signal/signal_table.h"
#include "signal/true_times.h"

// The figures of a stretch of the stored signal, chosen in the signal's own
// times: the one way the plot window and "carvelo mesures" measure, so that
// the same stretch of the same signal gives the same figures in both.
namespace carvelo {

// The stored signal as its measurements see it.
struct MeasuredSignal {
  // The table's SampleCount samples.
  std::span<const std::uint16_t> samples;
  SignalScale scale;
  std::uint32_t frequency = 0;
  // Each sample's true time, its gaps placed.
  TrueTimes times;
  // The sample from which the signal's times count; nothing for a signal
  // taken at once, whose times count from its first sample.
  std::optional<std::size_t> triggerIndex;
  // Periods lost that no gap places: they lie after the last gap placed, and
  // the times of the samples there are not known.
  std::int64_t unplacedPeriods = 0;
  // The samples that are the source's own, from the first.
  std::size_t ownSamples = SampleCount;
};

// The signal of `table` (the two factor words, then the samples, as
// SignalTable) and `details`. The result refers to `table`.
MeasuredSignal SignalToMeasure(std::span<const std::uint16_t> table, const SignalDetails& details);

// Where a signal's own samples lie in its own times, in seconds: its first
// sample's time, its last's, and its end, a period after the last.
struct SignalExtent {
  double first = 0;
  double last = 0;
  double end = 0;
};
SignalExtent ExtentOf(const MeasuredSignal& signal);

// A stretch of a signal in its own times: the samples at or after `from`
// and before `to`.
struct TimeRange {
  double from = 0;
  double to = 0;
};

// A stretch that reaches beyond the signal's samples, or holds none of them.
// Its message, in French, names the stretch and, when it goes beyond, the
// signal's first and last times.
class RangeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Measures stretch after stretch, keeping its memory between them. Not to be
// shared between threads.
class SignalMeter {
 public:
  // The figures and spectrum of the samples of `signal` in `range`, each at
  // its true time. Valid until the next call. Throws RangeError; the range is
  // checked before anything is worked out from it.
  const Analysis& Measure(const MeasuredSignal& signal, TimeRange range);

 private:
  Analyzer analyzer_;
  std::vector<std::int64_t> slots_;
};

}  // namespace carvelo
