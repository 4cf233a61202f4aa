#include "windows/range_measurer.h"

#include <algorithm>

namespace carvelo {

RangeMeasurer::RangeMeasurer() : meter_(std::make_unique<SignalMeter>()) {}

RangeMeasurer::~RangeMeasurer() = default;

void RangeMeasurer::Use(std::span<const std::uint16_t> table, const SignalDetails& details) {
  signal_ = SignalToMeasure(table, details);
}

const Analysis* RangeMeasurer::Measure(double low, double high) {
  if (signal_.frequency == 0) return nullptr;
  // The view may reach past the samples that are the signal's own: those of
  // a short file's repetition are drawn, not measured.
  const SignalExtent extent = ExtentOf(signal_);
  try {
    return &meter_->Measure(signal_, {std::max(low, extent.first), std::min(high, extent.end)});
  } catch (const RangeError&) {
    return nullptr;
  }
}

}  // namespace carvelo
