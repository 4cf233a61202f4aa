/*
 * Holds what every long signal shares and a signal kept in memory. Scan runs the subclass's Pass
 * and only then marks the signal scanned. Time lookups go through times_. MemorySignal's pass
 * feeds its codes to a PyramidBuilder in steps of 2^20 samples, reporting progress between steps.
 * TableSignal copies the table's samples, moves its report's gaps into a LongTimes and scans the
 * new signal before returning it.
 */
#include "signal/long_signal.h"

#include <algorithm>
#include <cmath>

namespace carvelo {

void LongSignal::Scan(const PassProgress& progress) {
  Pass(progress);
  // Set only once Pass returns, so a PassCancelled or a read error leaves Scanned() false.
  scanned_ = true;
}

double LongSignal::Duration() const {
  // PeriodOf(count_) counts one period past the last sample plus every lost period: 100 samples at
  // 50 Hz with 3 lost periods give 103 / 50 = 2.06 s.
  return static_cast<double>(times_.PeriodOf(count_)) / times_.Frequency();
}

std::uint64_t LongSignal::Nearest(double seconds) const {
  if (count_ == 0) return 0;
  // Capping at count_ - 1 keeps both `after` and `after - 1` within the signal.
  const std::uint64_t after = std::min(count_ - 1, times_.FirstFrom(seconds * times_.Frequency()));
  if (after == 0) return 0;
  // On a tie, the earlier sample wins.
  return std::abs(times_.At(after) - seconds) < std::abs(times_.At(after - 1) - seconds)
             ? after
             : after - 1;
}

void LongSignal::Report(const PassProgress& progress, std::uint64_t done, std::uint64_t total) {
  // An empty progress never cancels.
  if (progress && !progress(done, total)) throw PassCancelled();
}

MemorySignal::MemorySignal(std::vector<std::uint16_t> codes, LongSignalDetails details,
                           LongTimes times)
    : codes_(std::move(codes)) {
  count_ = codes_.size();
  details_ = std::move(details);
  times_ = std::move(times);
}

void MemorySignal::Read(std::uint64_t first, std::span<std::uint16_t> codes) const {
  // Comparing with count_ - first, once first is known to be within count_, avoids overflow in
  // first + size.
  if (first > count_ || codes.size() > count_ - first) {
    throw std::out_of_range("échantillons hors du signal");
  }
  std::copy_n(codes_.begin() + static_cast<std::ptrdiff_t>(first), codes.size(), codes.begin());
}

void MemorySignal::Pass(const PassProgress& progress) {
  constexpr std::size_t Step = 1 << 20;
  PyramidBuilder builder(count_);
  const std::span<const std::uint16_t> all = codes_;
  for (std::size_t at = 0; at < all.size(); at += Step) {
    // Progress is reported before each step, then once with done equal to total.
    Report(progress, at, all.size());
    builder.Add(all.subspan(at, std::min(Step, all.size() - at)));
  }
  Report(progress, all.size(), all.size());
  pyramid_ = builder.Finish();
  // Counts over every code, with the scale taken from the details set by the constructor.
  clipped_ = carvelo::ClippedCount(codes_, Scale());
}

std::unique_ptr<MemorySignal> TableSignal(std::span<const std::uint16_t> table,
                                          const SignalDetails& details) {
  const std::span<const std::uint16_t> samples = table.subspan(FirstSampleIndex, SampleCount);
  LongSignalDetails long_;
  static_cast<SignalDetails&>(long_) = details;
  long_.source.reset();
  long_.rangeFactor = table[RangeFactorIndex];
  long_.resolutionFactor = table[ResolutionFactorIndex];
  // The gaps are read from the report here, before it is cleared below.
  LongTimes times(details.frequency == 0 ? 1 : details.frequency,
                  details.report ? std::span<const PacingGap>(details.report->gaps)
                                 : std::span<const PacingGap>());
  if (long_.report) long_.report->gaps.clear();
  auto signal =
      std::make_unique<MemorySignal>(std::vector<std::uint16_t>(samples.begin(), samples.end()),
                                     std::move(long_), std::move(times));
  // The signal is scanned before it is returned, so its Pyramid() and ClippedCount() are ready.
  signal->Scan();
  return signal;
}

}  // namespace carvelo
