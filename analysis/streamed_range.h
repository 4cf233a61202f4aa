#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "analysis/measurements.h"
#include "signal/long_signal.h"
#include "signal/signal_range.h"

// The figures of a range too long to hold at once (an hour at 50000 Hz is
// 180 million samples, 1,4 GB as volts), in one pass over its samples, a
// part of PartSamples at a time:
//
// - the amplitudes of every sample, from exact sums of their codes;
// - the crossings of each part against that part's own state levels: the
//   frequency from all the cycles timed in all of them, the duty cycle and
//   the transition times averaged over all their edges; a part whose
//   crossings are irregular, or whose period strays from the others', leaves
//   the range without a period;
// - the spectrum as the average of the power spectra of its whole segments
//   of SegmentSlots pacing periods, each through the flat-top window (a
//   segment whose samples fill less than an eighth of it, or less than half
//   of it end to end, is left out), its peak placed between bins in each
//   segment and averaged over those whose peak is the average's.
//
// The sine fit and the converter's figures need the whole range at once and
// are left empty.
namespace carvelo {

class StreamedMeter {
 public:
  static constexpr std::uint64_t PartSamples = 1 << 18;
  static constexpr std::size_t SegmentSlots = 1 << 16;

  // The samples of `span`, read from `signal` in order; `timesKnown` false
  // when periods were lost among them without a record of where. Calls
  // `progress` with the samples done of the span's; throws PassCancelled
  // when it says stop. Valid until the next call.
  const Analysis& Measure(const LongSignal& signal, SampleSpan span, bool timesKnown,
                          const PassProgress& progress);

 private:
  // Adds the segment gathered so far to the average, if it is whole enough.
  void CloseSegment(double samplingHz);

  SpectrumTransform transform_;
  PulseMeter pulses_;
  Analysis analysis_;
  std::vector<std::uint16_t> codes_;
  std::vector<std::int64_t> slots_;
  std::vector<double> volts_;
  // The segment being gathered: its samples and their slots from its start.
  std::vector<double> segmentVolts_;
  std::vector<std::int64_t> segmentSlots_;
  std::int64_t segment_ = 0;
  // Over the segments averaged: each bin's power, and each one's peak.
  std::vector<double> power_;
  std::size_t segments_ = 0;
  std::vector<SpectrumPeak> peaks_;
  bool imagesHigh_ = false;
};

}  // namespace carvelo
