/*
 * Keeps the runs a roll view draws from a running recording. Refresh takes the newest CodeSpans
 * and then, through TakeNewGaps, only the gaps written since the last call. It places each run at
 * its true time, counting periods lost before it, measured back from the newest run's end. It then
 * trims the runs and gaps to what a view may need. Nearest, TimeOf, VoltsAt and Columns read only
 * the spans_ and times_ left by the last Refresh.
 */
#include "windows/live_curve.h"

#include <algorithm>
#include <cmath>

namespace carvelo {

namespace {

// The longest stretch a roll view shows; the gaps are kept that far back
// whatever it shows now, so that a longer choice draws at once.
constexpr double LongestSeconds = 60.0;
// New gaps looked for at each refresh, more only when more came.
constexpr std::size_t GapsAtOnce = 4096;

}  // namespace

void LiveCurve::Use(std::uint32_t frequency, const SignalScale& scale, double seconds) {
  // A frequency of zero is taken as 1, so times and Rate never divide by zero.
  frequency_ = std::max<std::uint32_t>(frequency, 1);
  scale_ = scale;
  seconds_ = seconds;
  // A new recording: earlier gaps and runs are dropped, and the gap list counts as complete, as
  // nothing has been written yet.
  gaps_.clear();
  gapsSeen_ = 0;
  gapsComplete_ = true;
  spans_.clear();
  times_.clear();
}

void LiveCurve::ShowSeconds(double seconds) {
  seconds_ = seconds;
}

double LiveCurve::Rate() const {
  return static_cast<double>(frequency_) / LiveSpanSamples;
}

void LiveCurve::TakeNewGaps(const Recording& recording) {
  fetchedGaps_.resize(GapsAtOnce);
  std::uint64_t first = 0;
  std::size_t count = recording.RecentGaps(fetchedGaps_, first);
  // The oldest gap handed back is newer than any seen, so some were missed. The call is made again
  // with room for LiveGaps.
  if (first > gapsSeen_) {
    fetchedGaps_.resize(LiveGaps);
    count = recording.RecentGaps(fetchedGaps_, first);
  }
  if (first > gapsSeen_) {
    // More came than the recording keeps: what came before them is lost.
    gaps_.clear();
    gapsComplete_ = false;
  }
  for (std::size_t i = 0; i < count; ++i) {
    // Gaps already taken are skipped: with gapsSeen_ 10, first 8 and count 5, gaps 10 to 12 are
    // appended and gapsSeen_ becomes 13.
    if (first + i >= gapsSeen_) gaps_.push_back(fetchedGaps_[i]);
  }
  gapsSeen_ = std::max(gapsSeen_, first + count);
}

std::optional<std::int64_t> LiveCurve::LostBefore(std::uint64_t index) const {
  // The last gap at or before `index` holds the periods lost through it. With none, the answer is
  // 0 only if the list reaches the recording's start.
  const auto after =
      std::upper_bound(gaps_.begin(), gaps_.end(), index,
                       [](std::uint64_t sample, const LiveGap& gap) { return sample < gap.index; });
  if (after != gaps_.begin()) return std::prev(after)->lostThrough;
  if (gapsComplete_) return 0;
  return {};
}

void LiveCurve::Refresh(const Recording& recording) {
  // The longest stretch's runs, plus two for the run before the view and a partial one: 10 s at
  // 100 runs a second asks for 1002.
  const auto wanted =
      static_cast<std::size_t>(std::ceil(std::min(seconds_, LongestSeconds) * Rate())) + 2;
  fetched_.resize(wanted);
  std::uint64_t first = 0;
  const std::size_t count = recording.RecentSpans(fetched_, first);
  // After the spans: every gap before their samples is written by then.
  TakeNewGaps(recording);
  spans_.clear();
  times_.clear();
  if (count == 0) return;

  const std::uint64_t end = (first + count) * LiveSpanSamples;
  const double rate = frequency_;
  const std::optional<std::int64_t> lostAtEnd = LostBefore(end - 1);
  // When the newest run's lost periods are unknown, no time can be placed, and nothing is drawn
  // this refresh.
  if (!lostAtEnd) return;
  const double newest = static_cast<double>(end + static_cast<std::uint64_t>(*lostAtEnd)) / rate;
  // The runs and the gaps both in order: one walk along the two.
  const std::uint64_t firstSample = first * LiveSpanSamples;
  auto after =
      std::upper_bound(gaps_.begin(), gaps_.end(), firstSample,
                       [](std::uint64_t sample, const LiveGap& gap) { return sample < gap.index; });
  for (std::size_t run = 0; run < count; ++run) {
    const std::uint64_t sample = (first + run) * LiveSpanSamples;
    while (after != gaps_.end() && after->index <= sample) ++after;
    // A run older than every known gap, with the list incomplete, has an unknown time and is left
    // out.
    if (after == gaps_.begin() && !gapsComplete_) continue;
    const std::int64_t lost = after == gaps_.begin() ? 0 : std::prev(after)->lostThrough;
    spans_.push_back(fetched_[run]);
    times_.push_back(static_cast<double>(sample + static_cast<std::uint64_t>(lost)) / rate -
                     newest);
  }
  // The runs in view, and the last one before it, which the line starts from.
  const auto inView = std::lower_bound(times_.begin(), times_.end(), -seconds_);
  const auto dropped = std::max<std::ptrdiff_t>(0, (inView - times_.begin()) - 1);
  spans_.erase(spans_.begin(), spans_.begin() + dropped);
  times_.erase(times_.begin(), times_.begin() + dropped);

  // The gaps of the longest stretch, and the one before it.
  const auto horizon = static_cast<std::uint64_t>(LongestSeconds * rate);
  // The last gap before the longest stretch is kept, so LostBefore still answers for its oldest
  // sample. Dropping older gaps makes the list incomplete.
  if (end > horizon) {
    const auto base = std::upper_bound(
        gaps_.begin(), gaps_.end(), end - horizon,
        [](std::uint64_t sample, const LiveGap& gap) { return sample < gap.index; });
    if (base - gaps_.begin() > 1) {
      gaps_.erase(gaps_.begin(), std::prev(base));
      gapsComplete_ = false;
    }
  }
}

std::size_t LiveCurve::Nearest(double seconds) const {
  if (times_.empty()) return 0;
  const auto after = std::lower_bound(times_.begin(), times_.end(), seconds);
  if (after == times_.end()) return times_.size() - 1;
  if (after == times_.begin()) return 0;
  const auto before = std::prev(after);
  // On a tie the earlier run wins.
  return static_cast<std::size_t>((seconds - *before <= *after - seconds ? before : after) -
                                  times_.begin());
}

double LiveCurve::TimeOf(std::size_t index) const {
  return index < times_.size() ? times_[index] : 0.0;
}

double LiveCurve::VoltsAt(std::size_t index) const {
  if (index >= spans_.size()) return 0.0;
  return (scale_.Volts(spans_[index].low) + scale_.Volts(spans_[index].high)) / 2.0;
}

void LiveCurve::PushRun(std::size_t run, std::vector<CurvePoint>& points) const {
  const CodeSpan span = spans_[run];
  points.push_back({times_[run], scale_.Volts(span.low), scale_.Clipped(span.low)});
  // A flat run gives a single point.
  if (span.high != span.low) {
    points.push_back({times_[run], scale_.Volts(span.high), scale_.Clipped(span.high)});
  }
}

void LiveCurve::Columns(double low, double high, std::size_t columns,
                        std::vector<CurvePoint>& points) const {
  points.clear();
  if (times_.empty() || columns == 0 || !(high > low)) return;
  const auto from = static_cast<std::size_t>(std::lower_bound(times_.begin(), times_.end(), low) -
                                             times_.begin());
  const auto to = static_cast<std::size_t>(std::upper_bound(times_.begin(), times_.end(), high) -
                                           times_.begin());
  // The runs just outside both edges are added, so the line runs off the sides of the view.
  if (from > 0) PushRun(from - 1, points);
  if (to - from <= columns) {
    for (std::size_t run = from; run < to; ++run) PushRun(run, points);
  } else {
    const double width = (high - low) / static_cast<double>(columns);
    std::size_t run = from;
    for (std::size_t column = 0; column < columns && run < to; ++column) {
      const double columnEnd = low + width * static_cast<double>(column + 1);
      std::uint16_t smallest = 0xFFFF;
      std::uint16_t largest = 0;
      const std::size_t begin = run;
      // The last column takes every remaining run, so rounding in columnEnd never leaves one out.
      for (; run < to && (column + 1 == columns || times_[run] < columnEnd); ++run) {
        smallest = std::min(smallest, spans_[run].low);
        largest = std::max(largest, spans_[run].high);
      }
      // An empty column adds no point, and the line joins its neighbours across it.
      if (run == begin) continue;
      const double middle = columnEnd - width / 2.0;
      points.push_back({middle, scale_.Volts(smallest), scale_.Clipped(smallest)});
      if (largest != smallest) {
        points.push_back({middle, scale_.Volts(largest), scale_.Clipped(largest)});
      }
    }
  }
  if (to < times_.size()) PushRun(to, points);
}

}  // namespace carvelo
