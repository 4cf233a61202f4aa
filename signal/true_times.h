#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "card/pacing_gaps.h"

namespace carvelo {

// When each stored sample was taken, from the first one: sample i at
// (i + the periods lost before it) / f, the acquisition's gaps placed. The
// stored samples' indices stay as they are; only their times move.
class TrueTimes {
 public:
  TrueTimes() = default;
  // Gaps in order of their index, as the report lists them.
  TrueTimes(std::uint32_t frequency, std::span<const PacingGap> gaps);

  // Seconds from the first sample.
  double At(std::size_t index) const;
  // Where a time falls among the samples, as a sample position: a time inside
  // a gap falls on the last sample before it.
  double Position(double seconds) const;
  // The time of a sample position: between two samples, as far past the
  // first as the position is, at one period per sample.
  double AtPosition(double position) const;
  // The sample nearest to a time, 0 to SampleCount - 1.
  std::size_t Nearest(double seconds) const;
  // From the first sample to a period after the last, the gaps included.
  double Duration() const;
  // Periods lost before a sample, by the gaps placed.
  std::int64_t PeriodsBefore(std::size_t index) const;
  std::span<const PacingGap> Gaps() const { return gaps_; }

 private:
  double rate_ = 1.0;
  std::vector<PacingGap> gaps_;
  // Periods lost up to and including each gap.
  std::vector<std::int64_t> lostThrough_;
};

}  // namespace carvelo
