#include "card/pacing_gaps.h"

#include <algorithm>
#include <cmath>
#include <utility>
#include <vector>

namespace carvelo {
namespace {

// How far one stretch's two end reads may be off together, in periods: each
// read comes up to an eighth of a period late without being carried over.
constexpr double EndReadsDoubt = 0.25;

// A join is counted, and its time added to the stretches', only while the
// periods it holds are known to within this much: well inside the half
// period that would make the count wrong.
constexpr double JoinDoubt = 0.125;

// Whole periods missed in an interval, at `period` nanoseconds a period.
std::int64_t PeriodsIn(std::int64_t interval, double period) {
  const double periods = static_cast<double>(interval) / period;
  return periods > 1.5 ? static_cast<std::int64_t>(std::floor(periods + 0.5)) - 1 : 0;
}

}  // namespace

PacingCount PacingGaps::Count(std::size_t endEdge) const {
  // The stretch under way ran to the last edge.
  double time = static_cast<double>(stretchTime_);
  double periods = static_cast<double>(stretchPeriods_);
  double stretches = static_cast<double>(stretches_);
  if (stretchOpen_ && endEdge > stretch_.index) {
    time += static_cast<double>(reference_ - stretch_.time);
    periods += static_cast<double>(endEdge - stretch_.index);
    stretches += 1;
  }

  // The placed gaps a join holds: those after its first edge, up to its last.
  const auto gapsIn = [this](const Join& join) {
    const auto begin = list_.begin();
    const auto end = begin + static_cast<std::ptrdiff_t>(placed_);
    const auto first = std::partition_point(
        begin, end, [&join](const PacingGap& gap) { return gap.index <= join.from; });
    const auto last = std::partition_point(
        first, end, [&join](const PacingGap& gap) { return gap.index <= join.to; });
    return std::pair<std::size_t, std::size_t>(first - begin, last - begin);
  };
  // Joins whose every gap the list holds, the shortest first.
  std::vector<Join> joins;
  for (std::size_t j = 0; j < joined_; ++j) {
    const Join& join = joins_[j];
    if (join.from >= forgottenBefore_ && (firstUnplaced_ == 0 || join.to < firstUnplaced_)) {
      joins.push_back(join);
    }
  }
  std::sort(joins.begin(), joins.end(),
            [](const Join& a, const Join& b) { return a.time < b.time; });

  // The period from the stretches alone, then from the stretches joined
  // across the joins whose periods that period counts beyond doubt: counted
  // from the join's time, and again from its gaps' own intervals (each
  // interval between two edges that kept their pace being one period). A
  // join on whose count the two disagree (a read late by half a period beside
  // the gap) is left out: it would make the period wrong by a whole one.
  // Each join counted makes the next estimate finer, until the edges from the
  // first stretch to the last are one: only their two end reads are left to
  // err.
  double period = static_cast<double>(period_);
  std::optional<double> measured;
  if (periods > 0 && time > 0) {
    std::size_t judged = 0;
    double counted = 0;
    for (;;) {
      const double estimate = time / periods;
      const double parts = std::max(stretches - counted, 1.0);
      const double doubt = std::sqrt(parts) * EndReadsDoubt * static_cast<double>(period_) / time;
      std::size_t next = judged;
      for (; next < joins.size() &&
             static_cast<double>(joins[next].time) / estimate * doubt <= JoinDoubt;
           ++next) {
        const Join& join = joins[next];
        std::int64_t joined = static_cast<std::int64_t>(join.to - join.from);
        const auto [first, last] = gapsIn(join);
        for (std::size_t g = first; g < last; ++g) joined += PeriodsIn(intervals_[g], estimate);
        const double byTime = std::floor(static_cast<double>(join.time) / estimate + 0.5);
        if (byTime != static_cast<double>(joined)) continue;
        time += static_cast<double>(join.time);
        periods += static_cast<double>(joined);
        counted += 1;
      }
      if (next == judged) break;
      judged = next;
    }
    measured = time / periods;
    period = *measured;
  }

  PacingCount count;
  std::int64_t nominal = 0;
  for (std::size_t i = 0; i < placed_; ++i) {
    nominal += list_[i].periods;
    if (list_[i].index >= endEdge) continue;
    const std::int64_t missed = PeriodsIn(intervals_[i], period);
    if (missed > 0) count.placed.push_back({list_[i].index, missed});
  }
  count.unplacedPeriods = lost_ - forgotten_ - nominal;
  if (previous_.index == endEdge && !previous_.placed) count.unplacedPeriods -= previous_.periods;
  if (measured) count.clockPpm = (static_cast<double>(period_) / *measured - 1.0) * 1e6;
  return count;
}

}  // namespace carvelo
