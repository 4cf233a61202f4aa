#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "analysis/signal_meter.h"

namespace carvelo {

// Measures the stored samples that lie in a time range of the plot, through
// the SignalMeter that "carvelo mesures" uses, so that the panel and the
// command line read the same figures for the same stretch. One meter for its
// life: it keeps its transforms and memory from one range to the next.
class RangeMeasurer {
 public:
  RangeMeasurer();
  ~RangeMeasurer();

  // The stored signal: `table` as SignalTable, and what goes with it; the
  // table is kept by reference.
  void Use(std::span<const std::uint16_t> table, const SignalDetails& details);
  // The signal's own samples from `low` to `high` seconds of the plot's
  // time, `low` included; nothing when none lies there. Valid until the
  // next call.
  const Analysis* Measure(double low, double high);

 private:
  std::unique_ptr<SignalMeter> meter_;
  MeasuredSignal signal_;
};

}  // namespace carvelo
