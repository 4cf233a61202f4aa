/*
 * Picks the samples that a time range covers and measures them. SignalToMeasure wraps a signal
 * with its trigger index, its own sample count and the periods lost without a placed gap. ExtentOf
 * gives sample times relative to the trigger. Stretch turns a range into a half-open sample span
 * by binary search, throwing RangeError with a French message when the range falls outside.
 * Measure streams long spans; for the others it reads the codes, builds the slots from the gaps
 * and hands them to the Analyzer.
 */
#include "analysis/signal_meter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <string>

#include "signal/long_times.h"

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

// Periods lost beyond those the gaps place.
std::int64_t Unplaced(const SignalDetails& details, const LongTimes& times) {
  // If the report lost 10 periods and the gaps place 7, then 3 are unplaced; the result never goes
  // below 0.
  return details.report
             ? std::max<std::int64_t>(0, details.report->lostPeriods - times.LostPeriods())
             : 0;
}

}  // namespace

MeasuredSignal SignalToMeasure(std::span<const std::uint16_t> table, const SignalDetails& details) {
  MeasuredSignal signal = SignalToMeasure(TableSignal(table, details));
  // At least one sample counts, and never more than SampleCount.
  signal.ownSamples = std::clamp<std::size_t>(details.ownSamples, 1, SampleCount);
  return signal;
}

MeasuredSignal SignalToMeasure(std::shared_ptr<const LongSignal> signal) {
  MeasuredSignal measured;
  const LongSignalDetails& details = signal->Details();
  measured.unplacedPeriods = Unplaced(details, signal->Times());
  // A trigger index beyond the samples is ignored, so times then start at the first sample.
  if (details.trigger && details.trigger->index < signal->Count()) {
    measured.triggerIndex = details.trigger->index;
  }
  measured.ownSamples = signal->Count();
  measured.signal = std::move(signal);
  return measured;
}

SignalExtent ExtentOf(const MeasuredSignal& signal) {
  const LongTimes& times = signal.signal->Times();
  const std::uint32_t frequency = signal.signal->Details().frequency;
  // Times count from the trigger, so the first sample's time is negative when the trigger comes
  // later.
  const double zero = signal.triggerIndex ? times.At(*signal.triggerIndex) : 0.0;
  SignalExtent extent;
  extent.first = 0.0 - zero;
  extent.last = times.At(signal.ownSamples - 1) - zero;
  // The extent ends one period after the last sample; at frequency 0 it ends at the last sample.
  extent.end = extent.last + (frequency == 0 ? 0.0 : 1.0 / frequency);
  return extent;
}

SampleSpan SignalMeter::Stretch(const MeasuredSignal& signal, TimeRange range) {
  const std::uint32_t frequency = signal.signal->Details().frequency;
  if (frequency == 0) throw std::invalid_argument("fréquence d'échantillonnage nulle");
  const SignalExtent extent = ExtentOf(signal);
  // A millionth of a period in seconds: 4e-11 s at 25000 Hz.
  const double tolerance = PeriodTolerance / frequency;
  const std::string stretch =
      "la plage de " + FrenchSeconds(range.from) + " à " + FrenchSeconds(range.to) + " ";
  // The start must lie between the first and last samples and the end no later than the extent's
  // end; the negated form also rejects NaN.
  if (!(range.from >= extent.first - tolerance && range.from <= extent.last + tolerance &&
        range.to <= extent.end + tolerance)) {
    throw RangeError(stretch + "sort du signal, dont les échantillons vont de " +
                     FrenchSeconds(extent.first) + " à " + FrenchSeconds(extent.last));
  }
  const LongTimes& times = signal.signal->Times();
  const double zero = -extent.first;
  // The first sample at or after a time.
  const auto from = [&](double seconds) {
    std::uint64_t low = 0;
    std::uint64_t high = signal.ownSamples;
    while (low < high) {
      const std::uint64_t middle = low + (high - low) / 2;
      // Finds the first sample whose time is not below seconds − tolerance.
      if (times.At(middle) - zero < seconds - tolerance) {
        low = middle + 1;
      } else {
        high = middle;
      }
    }
    return low;
  };
  // Half-open span: the sample at range.to is excluded. From 0 to 0.1 s at 25000 Hz with no
  // trigger, the span covers samples 0 to 2499.
  const SampleSpan span{from(range.from), from(range.to)};
  // A range that lies between two samples yields an empty span, which is refused.
  if (span.end <= span.first) throw RangeError(stretch + "ne contient aucun échantillon");
  return span;
}

const Analysis& SignalMeter::Measure(const MeasuredSignal& signal, TimeRange range,
                                     const PassProgress& progress) {
  const SampleSpan span = Stretch(signal, range);
  const LongSignal& source = *signal.signal;
  const LongTimes& times = source.Times();
  // Periods lost without a place lie somewhere after the last gap placed.
  const bool timesKnown = signal.unplacedPeriods <= 0 || span.end - 1 <= times.LastGapIndex();
  // Spans longer than LongestWhole are measured by streamed_ instead of being read whole.
  if (span.Count() > LongestWhole) return streamed_.Measure(source, span, timesKnown, progress);

  const auto count = static_cast<std::size_t>(span.Count());
  codes_.resize(count);
  source.Read(span.first, codes_);
  // Each sample's slot on the pacing grid from the first, when periods were
  // lost between them.
  slots_.clear();
  // Only gaps after the span's first sample shift slots within it.
  const std::vector<PacingGap> gaps = times.GapsAmong(span.first + 1, span.end);
  if (!gaps.empty()) {
    slots_.resize(count);
    auto gap = gaps.begin();
    std::int64_t lost = 0;
    for (std::size_t k = 0; k < count; ++k) {
      // Slot is index plus the periods lost in gaps up to this sample. A gap losing 2 periods at
      // sample 3 gives slots 0, 1, 2, 5, 6.
      for (; gap != gaps.end() && gap->index <= span.first + k; ++gap) lost += gap->periods;
      slots_[k] = static_cast<std::int64_t>(k) + lost;
    }
  }
  // Empty slots_ means the range is even.
  return analyzer_.Analyze(codes_, source.Scale(), SampleTimes(source.Details().frequency, slots_),
                           timesKnown);
}

}  // namespace carvelo
