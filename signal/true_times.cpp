/*
 * Maps stored sample indices to the times they were taken, given the periods lost in pacing gaps.
 * The constructor keeps the gaps and a running total of lost periods; At and PeriodsBefore search
 * by sample index, Position searches by time, and Nearest and AtPosition build on both.
 */
#include "signal/true_times.h"

#include <algorithm>
#include <cmath>

#include "signal/signal_table.h"

namespace carvelo {

TrueTimes::TrueTimes(std::uint32_t frequency, std::span<const PacingGap> gaps)
    : rate_(frequency == 0 ? 1.0 : frequency), gaps_(gaps.begin(), gaps.end()) {
  std::int64_t lost = 0;
  lostThrough_.reserve(gaps_.size());
  for (const PacingGap& gap : gaps_) lostThrough_.push_back(lost += gap.periods);
}

std::int64_t TrueTimes::PeriodsBefore(std::size_t index) const {
  // A gap counts for a sample when the gap's index is at or below the sample's, its index being
  // the first sample after it.
  const auto after =
      std::upper_bound(gaps_.begin(), gaps_.end(), index,
                       [](std::size_t i, const PacingGap& gap) { return i < gap.index; });
  return after == gaps_.begin() ? 0 : lostThrough_[after - gaps_.begin() - 1];
}

double TrueTimes::At(std::size_t index) const {
  return static_cast<double>(static_cast<std::int64_t>(index) + PeriodsBefore(index)) / rate_;
}

double TrueTimes::Position(double seconds) const {
  const double periods = seconds * rate_;
  // The gaps whose first sample after them comes at or before the time.
  std::size_t passed = 0;
  std::size_t after = gaps_.size();
  while (passed < after) {
    const std::size_t middle = passed + (after - passed) / 2;
    // The period at which that gap's first sample came.
    const double firstAfter =
        static_cast<double>(gaps_[middle].index) + static_cast<double>(lostThrough_[middle]);
    if (firstAfter <= periods) {
      passed = middle + 1;
    } else {
      after = middle;
    }
  }
  const double lost = passed == 0 ? 0.0 : static_cast<double>(lostThrough_[passed - 1]);
  double position = periods - lost;
  if (passed < gaps_.size()) {
    // At 1000 Hz with 5 periods lost at sample 100: 0.102 s is 102 periods, before sample 100's
    // 105, so it falls on 99; 0.107 s gives 107 - 5 = 102.
    position = std::min(position, static_cast<double>(gaps_[passed].index) - 1.0);
  }
  return position;
}

double TrueTimes::AtPosition(double position) const {
  // Negative or NaN positions lie before any gap: plain periods.
  if (!(position >= 0.0)) return position / rate_;
  const double whole = std::floor(position);
  return At(static_cast<std::size_t>(whole)) + (position - whole) / rate_;
}

std::size_t TrueTimes::Nearest(double seconds) const {
  const double last = static_cast<double>(SampleCount - 1);
  const auto below = static_cast<std::size_t>(std::clamp(std::floor(Position(seconds)), 0.0, last));
  const std::size_t above = std::min(below + 1, SampleCount - 1);
  // A tie goes to the lower sample.
  return std::abs(At(above) - seconds) < std::abs(At(below) - seconds) ? above : below;
}

double TrueTimes::Duration() const {
  const std::int64_t lost = lostThrough_.empty() ? 0 : lostThrough_.back();
  return static_cast<double>(static_cast<std::int64_t>(SampleCount) + lost) / rate_;
}

}  // namespace carvelo
