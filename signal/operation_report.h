#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "card/pacing_gaps.h"

namespace carvelo {

// How well one paced loop kept its pace: how long SampleCount periods should
// have taken, how long the loop took from just before its first conversion (or
// code) to its last pacing edge, and where it missed pacing edges.
struct OperationReport {
  std::chrono::nanoseconds nominal{};
  std::chrono::nanoseconds measured{};
  // The whole periods missed: those of the gaps, and of any gaps beyond the
  // list's room, counted without a place.
  std::int64_t lostPeriods = 0;
  // Each gap at the first sample (or code) after it, in order.
  std::vector<PacingGap> gaps;
  // How fast the card's pacing clock ran against the computer's, in
  // millionths (more than 0: fast), worked out from the edges; nothing when
  // not known.
  std::optional<double> clockPpm;
  bool operator==(const OperationReport&) const = default;
};

// SampleCount periods (or `periods`) at `frequency` hertz, to the nanosecond
// below; zero for a frequency of zero.
std::chrono::nanoseconds NominalDuration(std::uint32_t frequency);
std::chrono::nanoseconds NominalDuration(std::uint32_t frequency, std::uint64_t periods);

// One pacing period at `frequency` hertz, to the nanosecond below, at least 1 ns.
std::chrono::nanoseconds PacingPeriod(std::uint32_t frequency);

// The report of a loop of SampleCount periods (or `periods`, for a loop that
// waited for a trigger) at `frequency` hertz that took `measured` from its
// first conversion or code to its last edge, counting the periods from that
// duration alone: round((measured - nominal) × f), never negative.
OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured);
OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured,
                                    std::uint64_t periods);

// The report of a loop that timed each of its `periods` edges, for the
// SampleCount samples it kept from its sample `firstKept` on (counted from its
// first, 0): the gaps among them, placed among them and counted in periods of
// the card's clock as measured between them, and that clock's rate. A gap
// before the first sample kept, or after the last one (before the edge that
// ends the loop), moved none of them and is not counted: the measured
// duration alone holds it.
OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured,
                                    const PacingGaps& gaps, std::uint64_t periods,
                                    std::uint64_t firstKept);
// The same for a loop of SampleCount periods that kept every sample.
OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured,
                                    const PacingGaps& gaps);

// The periods lost that no gap places.
std::int64_t UnplacedPeriods(const OperationReport& report);

// The lost periods in the user's words, in French: how many, in how many
// gaps, and the longest one ("12 périodes perdues en 3 trous ; le plus long :
// 8 périodes avant l'échantillon 120345"), or "0 période perdue".
std::string DescribeLostPeriods(const OperationReport& report);

// One gap of a signal of `samples` samples in the user's words, in French:
// "3 périodes perdues avant l'échantillon 120345".
std::string DescribeGap(const PacingGap& gap, std::uint64_t samples);

// The card's clock against the computer's ("+12,3 ppm"), empty when not known.
std::string DescribeClockPpm(const OperationReport& report);

// The report in the user's words, in French: the periods lost out of
// SampleCount, where, and what that means, or the measured duration of a loop
// that kept its pace.
std::string DescribeOperationReport(const OperationReport& report);

}  // namespace carvelo
