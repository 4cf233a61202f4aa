#include "card/pacing_gaps.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace carvelo {
namespace {

// How far one stretch's two end reads may be off together, in periods: each
// read comes up to an eighth of a period late without being carried over.
constexpr double EndReadsDoubt = 0.25;

// A join is counted, and its time added to the stretches', only while the
// periods it holds are known to within this much: well inside the half
// period that would make the count wrong. So is a gap handed on before the
// loop ends.
constexpr double JoinDoubt = 0.125;

// Whole periods missed in an interval, at `period` nanoseconds a period.
std::int64_t PeriodsIn(std::int64_t interval, double period) {
  const double periods = static_cast<double>(interval) / period;
  return periods > 1.5 ? static_cast<std::int64_t>(std::floor(periods + 0.5)) - 1 : 0;
}

// The doubt on a period measured over `time` nanoseconds by `parts` pieces,
// each with its two end reads, as a share of it.
double Doubt(double parts, double period, double time) {
  return std::sqrt(std::max(parts, 1.0)) * EndReadsDoubt * period / time;
}

}  // namespace

bool PacingGaps::HoldsGapsOf(const Join& join) const {
  return join.from >= forgottenBefore_ && (firstUnplaced_ == 0 || join.to < firstUnplaced_);
}

std::int64_t PacingGaps::PeriodsAcross(const Join& join, double period) const {
  // The placed gaps a join holds: those after its first edge, up to its last.
  const auto begin = list_.begin();
  const auto end = begin + static_cast<std::ptrdiff_t>(placed_);
  const auto first = std::partition_point(
      begin, end, [&join](const PacingGap& gap) { return gap.index <= join.from; });
  const auto last = std::partition_point(
      first, end, [&join](const PacingGap& gap) { return gap.index <= join.to; });
  std::int64_t periods = static_cast<std::int64_t>(join.to - join.from);
  for (auto gap = first; gap != last; ++gap) {
    periods += PeriodsIn(intervals_[static_cast<std::size_t>(gap - begin)], period);
  }
  return periods;
}

PacingGaps::Rate PacingGaps::RateSoFar() const {
  if (stretchPeriods_ <= 0 || stretchTime_ <= 0) {
    return {static_cast<double>(period_), std::numeric_limits<double>::infinity()};
  }
  const double time = static_cast<double>(stretchTime_);
  return {time / static_cast<double>(stretchPeriods_),
          Doubt(static_cast<double>(stretches_ - folded_), static_cast<double>(period_), time)};
}

PacingGap PacingGaps::CountedSoFar(std::size_t i) const {
  const Rate rate = RateSoFar();
  const double periods = static_cast<double>(intervals_[i]) / rate.period;
  if (periods * rate.doubt > JoinDoubt) return list_[i];
  // None, for an interval that held less than one and a half of the
  // clock's own periods.
  return {list_[i].index, PeriodsIn(intervals_[i], rate.period)};
}

void PacingGaps::DropSettled() {
  const std::size_t settled = Settled().size();
  if (settled == 0) return;
  // The joins closed so far span settled gaps only: the edge that closed each
  // kept its pace. Those the list holds whole go into the measure, in order,
  // each with the measure the ones before made.
  for (std::size_t j = 0; j < joined_; ++j) {
    const Join& join = joins_[j];
    if (!HoldsGapsOf(join)) continue;
    const Rate rate = RateSoFar();
    const double byTime = static_cast<double>(join.time) / rate.period;
    if (byTime * rate.doubt > JoinDoubt) continue;
    const std::int64_t periods = PeriodsAcross(join, rate.period);
    if (std::floor(byTime + 0.5) != static_cast<double>(periods)) continue;
    stretchTime_ += join.time;
    stretchPeriods_ += periods;
    ++folded_;
  }
  joined_ = 0;
  const auto begin = list_.begin();
  for (auto gap = begin; gap != begin + static_cast<std::ptrdiff_t>(settled); ++gap) {
    forgotten_ += gap->periods;
  }
  // A join still open across them can no longer be counted.
  forgottenBefore_ = list_[settled - 1].index;
  std::copy(intervals_.begin() + static_cast<std::ptrdiff_t>(settled),
            intervals_.begin() + static_cast<std::ptrdiff_t>(placed_), intervals_.begin());
  std::copy(begin + static_cast<std::ptrdiff_t>(settled),
            begin + static_cast<std::ptrdiff_t>(placed_), begin);
  placed_ -= settled;
}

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

  // Joins whose every gap the list holds, the shortest first.
  std::vector<Join> joins;
  for (std::size_t j = 0; j < joined_; ++j) {
    if (HoldsGapsOf(joins_[j])) joins.push_back(joins_[j]);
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
    double counted = static_cast<double>(folded_);
    for (;;) {
      const double estimate = time / periods;
      const double doubt = Doubt(stretches - counted, static_cast<double>(period_), time);
      std::size_t next = judged;
      for (; next < joins.size() &&
             static_cast<double>(joins[next].time) / estimate * doubt <= JoinDoubt;
           ++next) {
        const Join& join = joins[next];
        const std::int64_t joined = PeriodsAcross(join, estimate);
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
    if (list_[i].index >= endEdge) {
      count.periodsAfterLast += list_[i].periods;
      continue;
    }
    const std::int64_t missed = PeriodsIn(intervals_[i], period);
    if (missed > 0) count.placed.push_back({list_[i].index, missed});
  }
  count.unplacedPeriods = lost_ - forgotten_ - nominal;
  if (previous_.index == endEdge && !previous_.placed) {
    count.unplacedPeriods -= previous_.periods;
    count.periodsAfterLast += previous_.periods;
  }
  if (measured) count.clockPpm = (static_cast<double>(period_) / *measured - 1.0) * 1e6;
  return count;
}

}  // namespace carvelo
