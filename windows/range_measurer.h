#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "signal/signal_scale.h"
#include "signal/true_times.h"

namespace carvelo {

struct Analysis;
class Analyzer;

// Measures the stored samples that lie in a time range, each at its true
// time, with one Analyzer for its life: it keeps its transforms and memory
// from one range to the next.
class RangeMeasurer {
 public:
  RangeMeasurer();
  ~RangeMeasurer();

  // `times` is kept by reference; `start` is the first sample's time.
  void Use(std::span<const std::uint16_t> samples, const SignalScale& scale, const TrueTimes& times,
           double start, double rate);
  // The samples from `low` to `high` seconds, both ends included; valid
  // until the next call. Throws std::invalid_argument when there are none.
  const Analysis& Measure(double low, double high);

 private:
  std::unique_ptr<Analyzer> analyzer_;
  std::span<const std::uint16_t> samples_;
  SignalScale scale_;
  const TrueTimes* times_ = nullptr;
  double start_ = 0.0;
  double rate_ = 1.0;
  // The times of the samples measured, when a gap puts them unevenly.
  std::vector<double> seconds_;
};

}  // namespace carvelo
