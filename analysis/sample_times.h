#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace carvelo {

// When each sample of a range was taken. The card takes every sample on a
// pacing edge, so a sample's time is a whole number of pacing periods from
// the range's first sample: its slot. A run that lost periods leaves slots
// without a sample; a range that lost none is even, its sample n in slot n.
struct SampleTimes {
  SampleTimes() = default;
  // Not explicit: {hz} and {hz, slotOfEach} say all there is to say.
  SampleTimes(double hz, std::span<const std::int64_t> slotOfEach = {})
      : samplingHz(hz), sampleSlots(slotOfEach) {}

  // Pacing periods per second.
  double samplingHz = 0;
  // Each sample's slot, from 0 for the first, increasing; empty when the
  // range is even.
  std::span<const std::int64_t> sampleSlots;

  bool Even() const { return sampleSlots.empty(); }
  std::int64_t Slot(std::size_t n) const {
    return Even() ? static_cast<std::int64_t>(n) : sampleSlots[n];
  }
  // Seconds from the range's first sample.
  double At(std::size_t n) const { return static_cast<double>(Slot(n)) / samplingHz; }
  // Whether samples n and n + 1 were taken one period apart: only between
  // those may the signal be interpolated.
  bool Adjacent(std::size_t n) const { return Even() || sampleSlots[n + 1] - sampleSlots[n] == 1; }
  // The slots from the first sample to the last of `count`, both included.
  std::int64_t SlotCount(std::size_t count) const { return count == 0 ? 0 : Slot(count - 1) + 1; }
};

}  // namespace carvelo
