#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <vector>

#include "analysis/measurements.h"
#include "analysis/streamed_range.h"
#include "signal/long_signal.h"
#include "signal/signal_range.h"
#include "signal/signal_table.h"

// The figures of a stretch of the stored signal, chosen in the signal's own
// times: the one way the plot window and "carvelo mesures" measure, so that
// the same stretch of the same signal gives the same figures in both.
namespace carvelo {

// A signal as its measurements see it: its samples, read where they lie (a
// long file) or from a copy of the stored table, and what its times count
// from.
struct MeasuredSignal {
  std::shared_ptr<const LongSignal> signal;
  // The sample from which the signal's times count; nothing for a signal
  // taken at once, whose times count from its first sample.
  std::optional<std::uint64_t> triggerIndex;
  // Periods lost that no gap places: they lie after the last gap placed, and
  // the times of the samples there are not known.
  std::int64_t unplacedPeriods = 0;
  // The samples that are the source's own, from the first: fewer than the
  // table's for another tool's short file, which repeats them.
  std::uint64_t ownSamples = 0;
};

// The signal of `table` (the two factor words, then the samples, as
// SignalTable) and `details`, its samples copied.
MeasuredSignal SignalToMeasure(std::span<const std::uint16_t> table, const SignalDetails& details);
// A signal of any length, all of its samples its own.
MeasuredSignal SignalToMeasure(std::shared_ptr<const LongSignal> signal);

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
  // Stretches of up to this many samples are measured whole, every figure
  // from all of them at once; longer ones in one pass (StreamedMeter).
  static constexpr std::uint64_t LongestWhole = 1 << 18;

  // The figures and spectrum of the samples of `signal` in `range`, each at
  // its true time, reading only those samples. Valid until the next call.
  // Throws RangeError; the range is checked before anything is read. A long
  // stretch calls `progress` with its samples done of its count, and throws
  // PassCancelled when it says stop.
  const Analysis& Measure(const MeasuredSignal& signal, TimeRange range,
                          const PassProgress& progress = {});
  // The samples `Measure` would measure: throws RangeError as it does.
  static SampleSpan Stretch(const MeasuredSignal& signal, TimeRange range);

 private:
  Analyzer analyzer_;
  StreamedMeter streamed_;
  std::vector<std::uint16_t> codes_;
  std::vector<std::int64_t> slots_;
};

}  // namespace carvelo
