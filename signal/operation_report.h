#pragma once

#include <chrono>
#include <cstdint>

namespace carvelo {

// How well one paced loop kept its pace: how long SampleCount periods should
// have taken, how long the loop took from just before its first conversion (or
// code) to its last pacing edge, and the whole periods it ran over.
struct OperationReport {
  std::chrono::nanoseconds nominal{};
  std::chrono::nanoseconds measured{};
  // round((measured - nominal) × f), never negative.
  std::int64_t lostPeriods = 0;
  bool operator==(const OperationReport&) const = default;
};

// The report of a loop of SampleCount periods at `frequency` hertz that took
// `measured` from its first conversion or code to its last edge.
OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured);

}  // namespace carvelo
