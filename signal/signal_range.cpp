/*
 * Turns a stretch of time into sample indices, then reads that stretch's codes from a long signal
 * and rebuilds each sample's true time. SamplesBetween's span is clamped to the signal's count.
 * ReadRange checks it, reads the codes, takes the gaps after the first sample and counts pacing
 * periods through them.
 */
#include "signal/signal_range.h"

#include <algorithm>
#include <stdexcept>

namespace carvelo {
namespace {

// 0.1 s at 25000 Hz is sample 2500, although 0.1 × 25000 comes out a hair
// above it.
constexpr double PeriodTolerance = 1e-6;

}  // namespace

SampleSpan SamplesBetween(const LongSignal& signal, double fromSeconds, double toSeconds) {
  const LongTimes& times = signal.Times();
  const double frequency = times.Frequency();
  const std::uint64_t count = signal.Count();
  const std::uint64_t first =
      std::min(count, times.FirstFrom(fromSeconds * frequency - PeriodTolerance));
  const std::uint64_t end =
      std::min(count, times.FirstFrom(toSeconds * frequency - PeriodTolerance));
  // A reversed or out-of-signal request gives an empty span at `first`, never a negative count.
  return end > first ? SampleSpan{first, end} : SampleSpan{first, first};
}

SignalRange ReadRange(const LongSignal& signal, SampleSpan span) {
  if (span.end < span.first || span.end > signal.Count()) {
    throw std::out_of_range("plage hors du signal");
  }
  SignalRange range;
  range.span = span;
  range.codes.resize(span.Count());
  signal.Read(span.first, range.codes);
  range.gaps = signal.Times().GapsAmong(span.first + 1, span.end);
  range.seconds.resize(span.Count());
  const double frequency = signal.Times().Frequency();
  std::int64_t position = signal.Times().PeriodOf(span.first);
  auto gap = range.gaps.begin();
  for (std::uint64_t k = span.first; k < span.end; ++k, ++position) {
    // A gap at k adds its missing periods before k's time is set: with a 3-period gap at k, k lies
    // 4 periods after k-1.
    if (gap != range.gaps.end() && gap->index == k) position += gap++->periods;
    range.seconds[k - span.first] = static_cast<double>(position) / frequency;
  }
  return range;
}

}  // namespace carvelo
