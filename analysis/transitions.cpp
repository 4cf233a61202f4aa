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
// Periods whose standard deviation exceeds this part of their mean come from
// noise, not from a period.
constexpr double MostJitter = 0.1;

using Edge = PulseMeter::Edge;
using Cycle = PulseMeter::Cycle;

class Crossings {
 public:
  Crossings(std::span<const double> volts, const SampleTimes& times)
      : volts_(volts), times_(times) {}

  // When the signal passes `level` between samples k and k + 1, interpolated.
  double At(std::size_t k, double level) const {
    const double x0 = volts_[k];
    const double x1 = volts_[k + 1];
    const double t0 = times_.At(k);
    return t0 + (level - x0) / (x1 - x0) * (times_.At(k + 1) - t0);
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
  // lies outside.
  std::optional<double> Transition(std::size_t k, bool rising, double from, double to,
                                   std::size_t first, std::size_t last) const {
    const auto before = [&](double v, double level) { return rising ? v < level : v > level; };
    std::optional<double> start;
    for (std::size_t j = k + 1; j-- > first;) {
      if (before(volts_[j], from)) {
        start = At(j, from);
        break;
      }
    }
    if (!start) return {};
    for (std::size_t j = k + 1; j <= last; ++j) {
      if (!before(volts_[j], to)) return At(j - 1, to) - *start;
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
  const double step = levels.high - levels.low;
  if (!(step > 0)) return {};
  const Crossings crossings(volts, times);
  const double middle = (levels.low + levels.high) / 2;
  crossings.Edges(middle, Hysteresis * step, edges_);
  const std::vector<Edge>& edges = edges_;

  // Cycles from one rising edge to the next, or from falling edges when the
  // range holds a single rising one.
  std::size_t risingCount = 0;
  for (const Edge& edge : edges) risingCount += edge.rising ? 1 : 0;
  const bool fromRising = risingCount >= 2;
  std::vector<Cycle>& cycles = cycles_;
  std::vector<double>& lengths = lengths_;
  cycles.clear();
  lengths.clear();
  for (std::size_t p = 0; p + 2 < edges.size(); ++p) {
    if (edges[p].rising != fromRising) continue;
    const double above = fromRising ? edges[p + 1].seconds - edges[p].seconds
                                    : edges[p + 2].seconds - edges[p + 1].seconds;
    cycles.push_back({edges[p + 2].seconds - edges[p].seconds, above});
    lengths.push_back(cycles.back().seconds);
  }
  if (cycles.empty()) return {};
  const auto half = lengths.begin() + static_cast<std::ptrdiff_t>(lengths.size() / 2);
  std::nth_element(lengths.begin(), half, lengths.end());
  const double typical = *half;
  if (!(typical > 0)) return {};

  // Samples whose times skip lost periods may hide whole periods, edges and
  // all: a cycle as long as several typical ones counts as that many.
  const auto periodsIn = [typical](const Cycle& cycle) {
    return std::max(1.0, std::round(cycle.seconds / typical));
  };
  double periods = 0;
  double total = 0;
  double single = 0;
  double above = 0;
  for (const Cycle& cycle : cycles) {
    periods += periodsIn(cycle);
    total += cycle.seconds;
    if (periodsIn(cycle) == 1) {
      single += cycle.seconds;
      above += cycle.above;
    }
  }
  const double period = total / periods;
  double spread = 0;
  for (const Cycle& cycle : cycles) {
    const double off = cycle.seconds - periodsIn(cycle) * period;
    spread += off * off;
  }
  if (std::sqrt(spread / static_cast<double>(cycles.size())) > MostJitter * period) return {};

  PulseFigures figures;
  figures.periodSeconds = period;
  figures.frequencyHz = 1 / period;
  figures.dutyCycle = above / single;

  const double low = levels.low + 0.1 * step;
  const double high = levels.low + 0.9 * step;
  Average rise;
  Average fall;
  for (std::size_t p = 0; p < edges.size(); ++p) {
    const std::size_t first = p > 0 ? edges[p - 1].index + 1 : 0;
    const std::size_t last = p + 1 < edges.size() ? edges[p + 1].index : volts.size() - 1;
    const Edge& edge = edges[p];
    if (const auto duration =
            edge.rising ? crossings.Transition(edge.index, true, low, high, first, last)
                        : crossings.Transition(edge.index, false, high, low, first, last)) {
      (edge.rising ? rise : fall).Add(*duration);
    }
  }
  figures.riseSeconds = rise.Value();
  figures.fallSeconds = fall.Value();
  return figures;
}

}  // namespace carvelo
