#include "windows/range_measurer.h"

#include <algorithm>
#include <utility>

namespace carvelo {

RangeMeasurer::RangeMeasurer() : meter_(std::make_unique<SignalMeter>()) {}

RangeMeasurer::~RangeMeasurer() = default;

void RangeMeasurer::Use(MeasuredSignal signal) {
  signal_ = std::move(signal);
}

const Analysis* RangeMeasurer::Measure(double low, double high, const PassProgress& progress) {
  if (!signal_.signal || signal_.signal->Details().frequency == 0) return nullptr;
  // The view may reach past the samples that are the signal's own: those of
  // a short file's repetition are drawn, not measured.
  const SignalExtent extent = ExtentOf(signal_);
  try {
    return &meter_->Measure(signal_, {std::max(low, extent.first), std::min(high, extent.end)},
                            progress);
  } catch (const RangeError&) {
    return nullptr;
  }
}

}  // namespace carvelo
