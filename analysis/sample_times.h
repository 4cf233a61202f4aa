#pragma once

#include <cstddef>
#include <span>

namespace carvelo {

// When each sample of a range was taken, in seconds from the range's first
// sample or on any clock of the caller's: evenly at a sampling frequency, or
// at times of their own (a run that lost pacing periods has holes in its
// times).
struct SampleTimes {
  SampleTimes() = default;
  // Not explicit: {hz} and {hz, seconds} say all there is to say.
  SampleTimes(double hz, std::span<const double> times = {}) : samplingHz(hz), seconds(times) {}

  // Samples per second: the spacing of even samples, and the one the
  // spectrum takes for all samples.
  double samplingHz = 0;
  // One time per sample, increasing; empty when the samples are evenly spaced.
  std::span<const double> seconds;

  bool Even() const { return seconds.empty(); }
  double At(std::size_t n) const {
    return Even() ? static_cast<double>(n) / samplingHz : seconds[n];
  }
};

}  // namespace carvelo
