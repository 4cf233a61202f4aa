#include "analysis/signal_meter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "signal/operation_report.h"

namespace carvelo {

namespace {

// Times are compared to a millionth of a period: 0.1 s at 25000 Hz is
// sample 2500 although 0.1 × 25000 comes out a hair above it.
constexpr double PeriodTolerance = 1e-6;

// Seconds as the user reads them in a message: nine significant digits, a
// decimal comma.
std::string FrenchSeconds(double seconds) {
  std::array<char, 64> text{};
  const auto [end, error] =
      std::to_chars(text.data(), text.data() + text.size(), seconds, std::chars_format::general, 9);
  std::string written(text.data(), end);
  std::replace(written.begin(), written.end(), '.', ',');
  return written + " s";
}

}  // namespace

MeasuredSignal SignalToMeasure(std::span<const std::uint16_t> table, const SignalDetails& details) {
  MeasuredSignal signal;
  signal.samples = table.subspan(FirstSampleIndex, SampleCount);
  signal.scale = ScaleOf(table[RangeFactorIndex], table[ResolutionFactorIndex]);
  signal.frequency = details.frequency;
  signal.times =
      TrueTimes(details.frequency, details.report ? std::span<const PacingGap>(details.report->gaps)
                                                  : std::span<const PacingGap>());
  if (details.trigger) signal.triggerIndex = details.trigger->index;
  if (details.report) signal.unplacedPeriods = UnplacedPeriods(*details.report);
  signal.ownSamples = std::clamp<std::size_t>(details.ownSamples, 1, SampleCount);
  return signal;
}

SignalExtent ExtentOf(const MeasuredSignal& signal) {
  const double zero = signal.triggerIndex ? signal.times.At(*signal.triggerIndex) : 0.0;
  SignalExtent extent;
  extent.first = 0.0 - zero;
  extent.last = signal.times.At(signal.ownSamples - 1) - zero;
  extent.end = extent.last + (signal.frequency == 0 ? 0.0 : 1.0 / signal.frequency);
  return extent;
}

const Analysis& SignalMeter::Measure(const MeasuredSignal& signal, TimeRange range) {
  if (signal.frequency == 0) throw std::invalid_argument("fréquence d'échantillonnage nulle");
  const SignalExtent extent = ExtentOf(signal);
  const double tolerance = PeriodTolerance / signal.frequency;
  const std::string stretch =
      "la plage de " + FrenchSeconds(range.from) + " à " + FrenchSeconds(range.to) + " ";
  if (!(range.from >= extent.first - tolerance && range.from <= extent.last + tolerance &&
        range.to <= extent.end + tolerance)) {
    throw RangeError(stretch + "sort du signal, dont les échantillons vont de " +
                     FrenchSeconds(extent.first) + " à " + FrenchSeconds(extent.last));
  }
  const TrueTimes& times = signal.times;
  const double zero = -extent.first;
  // The first sample at or after a time.
  const auto from = [&](double seconds) {
    std::size_t low = 0;
    std::size_t high = signal.ownSamples;
    while (low < high) {
      const std::size_t middle = low + (high - low) / 2;
      if (times.At(middle) - zero < seconds - tolerance) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  };
  const std::size_t first = from(range.from);
  const std::size_t end = from(range.to);
  if (end <= first) throw RangeError(stretch + "ne contient aucun échantillon");
  const std::size_t last = end - 1;

  // Each sample's slot on the pacing grid from the first, when periods were
  // lost between them.
  slots_.clear();
  const std::span<const PacingGap> gaps = times.Gaps();
  if (times.PeriodsBefore(last) != times.PeriodsBefore(first)) {
    auto gap = std::upper_bound(gaps.begin(), gaps.end(), first,
                                [](std::size_t i, const PacingGap& g) { return i < g.index; });
    std::int64_t lost = 0;
    slots_.resize(end - first);
    for (std::size_t i = first; i < end; ++i) {
      for (; gap != gaps.end() && gap->index <= i; ++gap) lost += gap->periods;
      slots_[i - first] = static_cast<std::int64_t>(i - first) + lost;
    }
  }
  // Periods lost without a place lie somewhere after the last gap placed.
  const std::size_t placedThrough = gaps.empty() ? 0 : gaps.back().index;
  const bool timesKnown = signal.unplacedPeriods <= 0 || last <= placedThrough;
  return analyzer_.Analyze(signal.samples.subspan(first, end - first), signal.scale,
                           SampleTimes(signal.frequency, slots_), timesKnown);
}

}  // namespace carvelo
