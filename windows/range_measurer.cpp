#include "windows/range_measurer.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "analysis/measurements.h"

namespace carvelo {

RangeMeasurer::RangeMeasurer() : analyzer_(std::make_unique<Analyzer>()) {}

RangeMeasurer::~RangeMeasurer() = default;

void RangeMeasurer::Use(std::span<const std::uint16_t> samples, const SignalScale& scale,
                        const TrueTimes& times, double start, double rate) {
  samples_ = samples;
  scale_ = scale;
  times_ = &times;
  start_ = start;
  rate_ = rate;
}

const Analysis& RangeMeasurer::Measure(double low, double high) {
  if (samples_.empty()) throw std::invalid_argument("no samples to measure");
  const double from = low - start_;
  const double to = high - start_;
  const auto first = static_cast<std::size_t>(std::clamp(
      std::ceil(times_->Position(from) - 1e-9), 0.0, static_cast<double>(samples_.size() - 1)));
  const auto last = static_cast<std::size_t>(std::clamp(std::floor(times_->Position(to) + 1e-9),
                                                        static_cast<double>(first),
                                                        static_cast<double>(samples_.size() - 1)));
  // Across a gap, each sample at its true time.
  seconds_.clear();
  if (times_->PeriodsBefore(last) != times_->PeriodsBefore(first)) {
    for (std::size_t i = first; i <= last; ++i)
      seconds_.push_back(times_->At(i) - times_->At(first));
  }
  return analyzer_->Analyze(samples_.subspan(first, last - first + 1), scale_,
                            SampleTimes(rate_, seconds_));
}

}  // namespace carvelo
