#pragma once

#include <chrono>
#include <cstdint>
#include <string>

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

// SampleCount periods (or `periods`) at `frequency` hertz, to the nanosecond
// below; zero for a frequency of zero.
std::chrono::nanoseconds NominalDuration(std::uint32_t frequency);
std::chrono::nanoseconds NominalDuration(std::uint32_t frequency, std::uint64_t periods);

// The report of a loop of SampleCount periods (or `periods`, for a loop that
// waited for a trigger) at `frequency` hertz that took `measured` from its
// first conversion or code to its last edge.
OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured);
OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured,
                                    std::uint64_t periods);

// The report in the user's words, in French: the periods lost out of
// SampleCount and what that means, or the measured duration of a loop that
// kept its pace.
std::string DescribeOperationReport(const OperationReport& report);

}  // namespace carvelo
