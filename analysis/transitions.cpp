#include "analysis/transitions.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <vector>

namespace carvelo {

namespace {

// A crossing counts once the signal goes this far past the middle level, as
// a part of the step between the levels: noise smaller than that around the
// middle of an edge does not make extra edges.
constexpr double Hysteresis = 0.1;

using Edge = PulseMeter::Edge;

class Crossings {
 public:
  Crossings(std::span<const double> volts, const SampleTimes& times)
      : volts_(volts), times_(times) {}

  // When the signal passes `level` between samples k and k + 1, interpolated;
  // nothing when periods were lost between them.
  std::optional<double> At(std::size_t k, double level) const {
    if (!times_.Adjacent(k)) return {};
    const double x0 = volts_[k];
    const double x1 = volts_[k + 1];
    const double t0 = times_.At(k);
    return t0 + (level - x0) / (x1 - x0) / times_.samplingHz;
  }

  // Every crossing of `middle` that goes on to pass `middle` ± `band`, in
  // time order; rising and falling edges alternate.
  void Edges(double middle, double band, std::vector<Edge>& edges) const {
    enum class State { Unknown, Low, High } state = State::Unknown;
    edges.clear();
    std::size_t lastUp = 0;
    std::size_t lastDown = 0;
    for (std::size_t n = 0; n < volts_.size(); ++n) {
      if (n > 0 && volts_[n - 1] < middle && volts_[n] >= middle) lastUp = n - 1;
      if (n > 0 && volts_[n - 1] >= middle && volts_[n] < middle) lastDown = n - 1;
      if (volts_[n] <= middle - band) {
        if (state == State::High) edges.push_back({false, lastDown, At(lastDown, middle)});
        state = State::Low;
      } else if (volts_[n] >= middle + band) {
        if (state == State::Low) edges.push_back({true, lastUp, At(lastUp, middle)});
        state = State::High;
      }
    }
  }

  // The last crossing of `level` before the edge at sample k and the first
  // after it, from `from` (below or above the level) towards `to`, searched
  // no further than the samples `first` and `last`; nothing when either end
  // lies outside, or falls where periods were lost.
  std::optional<double> Transition(std::size_t k, bool rising, double from, double to,
                                   std::size_t first, std::size_t last) const {
    const auto before = [&](double v, double level) { return rising ? v < level : v > level; };
    std::optional<double> start;
    for (std::size_t j = k + 1; j-- > first;) {
      if (before(volts_[j], from)) {
        start = At(j, from);
        if (!start) return {};
        break;
      }
    }
    if (!start) return {};
    for (std::size_t j = k + 1; j <= last; ++j) {
      if (!before(volts_[j], to)) {
        const std::optional<double> end = At(j - 1, to);
        if (!end) return {};
        return *end - *start;
      }
    }
    return {};
  }

 private:
  std::span<const double> volts_;
  const SampleTimes& times_;
};

struct Average {
  double sum = 0;
  std::size_t count = 0;

  void Add(double value) {
    sum += value;
    ++count;
  }
  std::optional<double> Value() const {
    if (count == 0) return {};
    return sum / static_cast<double>(count);
  }
};

}  // namespace

PulseFigures PulseMeter::Measure(std::span<const double> volts, const SampleTimes& times,
                                 const StateLevels& levels) {
  sums_ = {};
  const double step = levels.high - levels.low;
  if (!(step > 0)) return {};
  const Crossings crossings(volts, times);
  const double middle = (levels.low + levels.high) / 2;
  crossings.Edges(middle, Hysteresis * step, edges_);
  const std::vector<Edge>& edges = edges_;

  // The time from each timed crossing to the next timed one in the same
  // direction: one cycle, or as many as the crossings between them that
  // fell in lost periods, or that a long gap hid whole.
  std::vector<Interval>& intervals = intervals_;
  intervals.clear();
  for (const bool rising : {true, false}) {
    std::optional<double> previous;
    for (const Edge& edge : edges) {
      if (edge.rising != rising || !edge.seconds) continue;
      if (previous) intervals.push_back({*edge.seconds - *previous, 1});
      previous = edge.seconds;
    }
  }
  if (intervals.empty()) return {};
  // The shortest intervals are single cycles, however many crossings lost
  // periods took from the others: counted against the shortest usual one,
  // then again against the mean period they give, which a gap of thousands
  // of cycles needs.
  std::vector<double>& lengths = lengths_;
  lengths.clear();
  for (const Interval& interval : intervals) lengths.push_back(interval.seconds);
  const auto usual = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 20);
  std::nth_element(lengths.begin(), usual, lengths.end());
  double period = *usual;
  if (!(period > 0)) return {};
  for (int pass = 0; pass < 2; ++pass) {
    double total = 0;
    double cycles = 0;
    for (Interval& interval : intervals) {
      interval.cycles = std::max(1.0, std::round(interval.seconds / period));
      total += interval.seconds;
      cycles += interval.cycles;
    }
    period = total / cycles;
  }
  for (const Interval& interval : intervals) {
    sums_.seconds += interval.seconds;
    sums_.cycles += interval.cycles;
  }
  double spread = 0;
  for (const Interval& interval : intervals) {
    const double off = interval.seconds - interval.cycles * period;
    spread += off * off;
  }
  if (std::sqrt(spread / static_cast<double>(intervals.size())) > MostJitter * period) return {};
  sums_.periodic = true;

  PulseFigures figures;
  figures.periodSeconds = period;
  figures.frequencyHz = 1 / period;

  // Above the middle from a timed rising crossing to the timed falling one
  // right after it, within one period.
  Average above;
  for (std::size_t p = 0; p + 1 < edges.size(); ++p) {
    if (!edges[p].rising || !edges[p].seconds || !edges[p + 1].seconds) continue;
    const double high = *edges[p + 1].seconds - *edges[p].seconds;
    if (high < period) above.Add(high);
  }
  if (const auto high = above.Value()) figures.dutyCycle = *high / period;
  sums_.highSeconds = above.sum;
  sums_.highs = above.count;

  // A transition longer than a period ended on a later cycle's edge: lost
  // periods hid the end of its own and the crossings between.
  const double low = levels.low + 0.1 * step;
  const double high = levels.low + 0.9 * step;
  Average rise;
  Average fall;
  for (std::size_t p = 0; p < edges.size(); ++p) {
    const std::size_t first = p > 0 ? edges[p - 1].index + 1 : 0;
    const std::size_t last = p + 1 < edges.size() ? edges[p + 1].index : volts.size() - 1;
    const Edge& edge = edges[p];
    const auto duration = edge.rising
                              ? crossings.Transition(edge.index, true, low, high, first, last)
                              : crossings.Transition(edge.index, false, high, low, first, last);
    if (duration && *duration < period) (edge.rising ? rise : fall).Add(*duration);
  }
  sums_.riseSeconds = rise.sum;
  sums_.rises = rise.count;
  sums_.fallSeconds = fall.sum;
  sums_.falls = fall.count;
  const double shortest = MinimumTransitionPeriods / times.samplingHz;
  if (const auto seconds = rise.Value(); seconds && *seconds >= shortest) {
    figures.riseSeconds = seconds;
  }
  if (const auto seconds = fall.Value(); seconds && *seconds >= shortest) {
    figures.fallSeconds = seconds;
  }
  return figures;
}

}  // namespace carvelo
