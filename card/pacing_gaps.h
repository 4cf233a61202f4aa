#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace carvelo {

// Room for the gaps one paced loop locates. The list is made, and each of its
// pages written, before the loop, so that placing a gap is one store; a loop
// that meets more gaps still counts their periods, without a place.
inline constexpr std::size_t GapListCapacity = 10'000;

// Pacing periods a loop missed in a row: the sample (or code) at `index` came
// `periods` whole periods later than one period after the one before it.
struct PacingGap {
  std::size_t index = 0;
  std::int64_t periods = 0;
  bool operator==(const PacingGap&) const = default;
};

// What a paced loop's edges tell once it has ended.
struct PacingCount {
  // The gaps the list placed, in order, each counted in periods of the pacing
  // clock as it was measured; none before the edge that ended the loop.
  std::vector<PacingGap> placed;
  // Periods of the gaps beyond the list's room, counted in nominal periods:
  // they came after the placed ones.
  std::int64_t unplacedPeriods = 0;
  // Periods missed before the edge that ended the loop, after its last
  // sample, in nominal periods: they moved no sample and are in neither.
  std::int64_t periodsAfterLast = 0;
  // How fast the pacing clock ran against the clock read at its edges, in
  // millionths (more than 0: it ran fast); nothing when no two edges in a
  // row kept their pace.
  std::optional<double> clockPpm;
};

// Where a paced loop missed pacing edges, from the time read right after each
// edge it catches.
//
// Each interval is judged against the edge before it, never against the
// loop's start, so that a pacing clock a thousand millionths off never adds
// up to a gap: an interval longer than one and a half periods is a gap of the
// whole periods it holds, less one.
//
// A read that comes late (the machine stalled between the edge and the
// clock) lengthens its interval and shortens the next by as much: the edges
// themselves are whole periods apart. So the edge after a gap is judged here
// too, and the late part carried over to it: when that next interval falls
// short of a period, by its shortfall; when the gap's interval was half a
// period or more past its whole periods, by that part. A late read thus makes
// neither a gap nor a negative one, but for the read of the last edge, which
// no edge follows, and for two late reads in a row.
//
// A gap of many periods cannot be counted in nominal periods: a crystal
// 1000 millionths slow makes 10000 missed periods read as 10010. So, at each
// gap, the loop also notes the stretch of edges that kept their pace before it
// (from the edge after a gap's, read an ordinary period after it, to the edge
// before the next gap) and the time from one stretch to the next; after the
// loop, Count() works out the pacing clock's period from those and counts each
// gap with it.
//
// A loop without end hands its gaps on as they settle and drops them from the
// list, which then never fills: each counted in the clock's periods as the
// stretches measured them until then, the joins across the gaps dropped
// taken into that measure first.
class PacingGaps {
 public:
  // The lists are made here, before the card is set up.
  PacingGaps() : list_(GapListCapacity), intervals_(GapListCapacity), joins_(GapListCapacity) {}

  // The loop's first sample or code is taken at `start`; its pacing clock
  // beats every `period`. A loop that keeps only its last `keptLast` samples
  // (a ring) gives the room of the older gaps to later ones when the list is
  // full; otherwise the later ones go without a place.
  void Start(std::chrono::nanoseconds start, std::chrono::nanoseconds period,
             std::size_t keptLast = 0) {
    keptLast_ = keptLast;
    period_ = std::max<std::int64_t>(period.count(), 1);
    longest_ = period_ + period_ / 2;
    start_ = start.count();
    reference_ = JudgeNextEdge;
    checking_ = false;
    placed_ = 0;
    lost_ = 0;
    forgotten_ = 0;
    previous_ = {};
    stretch_ = {};
    stretchOpen_ = false;
    joinFrom_ = {};
    joinOpen_ = false;
    joined_ = 0;
    firstUnplaced_ = 0;
    forgottenBefore_ = 0;
    stretchTime_ = 0;
    stretchPeriods_ = 0;
    stretches_ = 0;
    folded_ = 0;
  }

  // The loop caught an edge at `now`; `next` is the index of the sample or
  // code that follows it (1 for the first edge). One subtraction and one
  // comparison; the rest only after a gap, at the edge after it, and at the
  // first edge.
  [[gnu::always_inline]] void EdgeCaught(std::size_t next, std::chrono::nanoseconds now) {
    if (now.count() - reference_ > longest_) [[unlikely]] {
      Judge(next, now.count());
    } else {
      reference_ = now.count();
    }
  }

  // After the loop, whose last edge was followed by sample (or code)
  // `endEdge`, one past the last: the pacing clock's rate from the stretches
  // that kept their pace, and each gap counted with it. Periods missed before
  // that last edge move no sample: they are left out.
  PacingCount Count(std::size_t endEdge) const;

  // Periods missed so far, each gap counted in nominal periods: what a loop
  // that ends after a number of periods goes by while it runs.
  std::int64_t LostPeriods() const { return lost_; }
  // The first gaps placed, that no later edge can change: all but the last
  // one while the edge after it may still carry a late read over to it.
  std::span<const PacingGap> Settled() const {
    return {list_.data(), placed_ - (checking_ && previous_.placed ? 1 : 0)};
  }
  // Settled gap `i`, counted in the pacing clock's periods as measured so far
  // when that measure counts it beyond doubt, in nominal periods otherwise.
  PacingGap CountedSoFar(std::size_t i) const;
  // Drops the settled gaps once a loop that streams its gaps has handed them
  // on, so that the list never fills: their periods stay counted, and the
  // joins across them go into the clock's measure where it counts them beyond
  // doubt. Out of line: it runs once a block of such a loop.
  [[gnu::noinline]] void DropSettled();

 private:
  // From the last edge of a stretch to the first of the next, across gaps.
  struct Join {
    std::size_t from = 0;
    std::size_t to = 0;
    std::int64_t time = 0;
  };
  // The pacing clock's period as the stretches ended, and the joins folded
  // into them, measure it, and how far that may be off, as a share of it;
  // the nominal period, beyond any doubt, when no stretch has ended.
  struct Rate {
    double period = 0;
    double doubt = 0;
  };
  Rate RateSoFar() const;
  // Whether the list holds every gap a join spans, and the periods it spans,
  // its gaps counted at `period`.
  bool HoldsGapsOf(const Join& join) const;
  std::int64_t PeriodsAcross(const Join& join, double period) const;

  // A reference that no time read can be within 1.5 periods of: the next edge
  // goes through Judge.
  static constexpr std::int64_t JudgeNextEdge = std::numeric_limits<std::int64_t>::min() / 2;

  // How far an interval runs past its nearest whole number of periods, from
  // an eighth of a period short to seven eighths past.
  std::int64_t OffWholePeriods(std::int64_t interval) const {
    return interval - (interval + period_ / 8) / period_ * period_;
  }

  // Whole periods missed in an interval.
  std::int64_t PeriodsMissed(std::int64_t interval) const {
    return interval > longest_ ? (interval + period_ / 2) / period_ - 1 : 0;
  }

  [[gnu::always_inline]] void Judge(std::size_t next, std::int64_t now) {
    std::int64_t interval = 0;
    if (next == 1) {
      interval = now - start_;
    } else if (checking_) {
      interval = now - previousRead_;
      if (interval < period_ - period_ / 8) {
        CarryOver(period_ - interval);
        interval = period_;
      } else if (previous_.index != 1) {
        // The part of the gap's interval past its whole periods (a jitter of
        // the reads taken as on time) was the read's lateness when this
        // interval falls short of whole periods by as much.
        const std::int64_t past = OffWholePeriods(previous_.interval);
        if (past >= period_ / 2 && std::abs(OffWholePeriods(interval + past)) < period_ / 8) {
          CarryOver(past);
          interval += past;
        }
      }
    } else {
      interval = now - reference_;
    }
    const std::int64_t periods = PeriodsMissed(interval);
    bool placed = false;
    if (periods > 0) {
      lost_ += periods;
      if (placed_ == list_.size() && keptLast_ != 0) [[unlikely]] {
        ForgetBefore(next > keptLast_ ? next - keptLast_ : 0);
      }
      if (placed_ < list_.size()) {
        intervals_[placed_] = interval;
        list_[placed_++] = {next, periods};
        placed = true;
      } else if (firstUnplaced_ == 0) {
        firstUnplaced_ = next;
      }
      if (stretchOpen_) {
        EndStretch(next - 1, reference_);
        joinFrom_ = {next - 1, reference_};
        joinOpen_ = true;
      }
    } else if (checking_ && next != 1) {
      if (joinOpen_ && joined_ < joins_.size()) {
        joins_[joined_++] = {joinFrom_.index, next, now - joinFrom_.time};
      }
      joinOpen_ = false;
      stretch_ = {next, now};
      stretchOpen_ = true;
    }
    previous_ = {next, interval, periods, placed};
    checking_ = periods > 0 || next == 1;
    previousRead_ = now;
    reference_ = checking_ ? JudgeNextEdge : now;
  }

  // The previous edge was read `late` after it came: its interval was that
  // much shorter, and so perhaps its gap.
  void CarryOver(std::int64_t late) {
    if (previous_.placed) intervals_[placed_ - 1] = previous_.interval - late;
    const std::int64_t periods = PeriodsMissed(previous_.interval - late);
    const std::int64_t change = periods - previous_.periods;
    if (change == 0) return;
    lost_ += change;
    if (previous_.placed) {
      if (periods == 0) {
        --placed_;
      } else {
        list_[placed_ - 1].periods = periods;
      }
    }
  }

  // The edges from stretch_ on kept their pace up to edge `last`, read at `at`.
  void EndStretch(std::size_t last, std::int64_t at) {
    stretchOpen_ = false;
    if (last <= stretch_.index) return;
    stretchPeriods_ += static_cast<std::int64_t>(last - stretch_.index);
    stretchTime_ += at - stretch_.time;
    ++stretches_;
  }

  // Drops the gaps before `index` from the list; their periods stay counted.
  // Out of line and cold: it runs once in ten thousand gaps, and only for a
  // ring.
  [[gnu::noinline, gnu::cold]] void ForgetBefore(std::size_t index) {
    forgottenBefore_ = index;
    const auto kept =
        std::partition_point(list_.begin(), list_.begin() + placed_,
                             [index](const PacingGap& gap) { return gap.index < index; });
    for (auto gap = list_.begin(); gap != kept; ++gap) forgotten_ += gap->periods;
    const auto from = kept - list_.begin();
    std::copy(intervals_.begin() + from, intervals_.begin() + placed_, intervals_.begin());
    const auto end = std::copy(kept, list_.begin() + placed_, list_.begin());
    placed_ = static_cast<std::size_t>(end - list_.begin());
  }

  struct Judged {
    std::size_t index = 0;
    std::int64_t interval = 0;
    std::int64_t periods = 0;
    bool placed = false;
  };

  // An edge and the time it was read.
  struct Edge {
    std::size_t index = 0;
    std::int64_t time = 0;
  };

  std::vector<PacingGap> list_;
  // Each placed gap's interval, its late reads carried over.
  std::vector<std::int64_t> intervals_;
  // The joins, for as many as there is room for.
  std::vector<Join> joins_;
  std::size_t joined_ = 0;
  // The first gap the list had no room for, and the index before which a
  // ring's gaps were dropped: the list does not hold every gap outside them.
  std::size_t firstUnplaced_ = 0;
  std::size_t forgottenBefore_ = 0;
  std::size_t placed_ = 0;
  std::size_t keptLast_ = 0;
  std::int64_t forgotten_ = 0;
  std::int64_t lost_ = 0;
  std::int64_t period_ = 1;
  std::int64_t longest_ = 1;
  std::int64_t start_ = 0;
  // The last edge's time while the edges keep their pace; JudgeNextEdge when
  // the next edge must be judged.
  std::int64_t reference_ = JudgeNextEdge;
  // Whether the next edge checks the read of the one before, previousRead_.
  bool checking_ = false;
  std::int64_t previousRead_ = 0;
  Judged previous_;
  // The first edge of the stretch under way, if one is.
  Edge stretch_;
  bool stretchOpen_ = false;
  // The last edge of the stretch before the gaps under way, if any.
  Edge joinFrom_;
  bool joinOpen_ = false;
  // The stretches ended: their periods, their time and how many.
  std::int64_t stretchTime_ = 0;
  std::int64_t stretchPeriods_ = 0;
  std::int64_t stretches_ = 0;
  // The joins whose time and periods went into the stretches' as their gaps
  // were dropped: the stretches they join are measured as one.
  std::int64_t folded_ = 0;
};

}  // namespace carvelo
