#pragma once

#include <memory>

#include "analysis/signal_meter.h"

namespace carvelo {

// Measures the samples of a signal that lie in a time range of the plot,
// through the SignalMeter that "carvelo mesures" uses, so that the panel and
// the command line read the same figures for the same stretch. One meter for
// its life: it keeps its transforms and memory from one range to the next.
class RangeMeasurer {
 public:
  RangeMeasurer();
  ~RangeMeasurer();

  void Use(MeasuredSignal signal);
  // The signal's own samples from `low` to `high` seconds of the plot's
  // time, `low` included; nothing when none lies there. A long range calls
  // `progress`, and throws PassCancelled when it says stop. Valid until the
  // next call.
  const Analysis* Measure(double low, double high, const PassProgress& progress = {});

 private:
  std::unique_ptr<SignalMeter> meter_;
  MeasuredSignal signal_;
};

}  // namespace carvelo
