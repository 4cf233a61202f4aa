#include "signal/operation_report.h"

#include "signal/signal_table.h"

namespace carvelo {

OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured) {
  constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;
  OperationReport report;
  report.measured = measured;
  if (frequency == 0) return report;
  report.nominal = std::chrono::nanoseconds(static_cast<std::int64_t>(SampleCount) *
                                            NanosecondsPerSecond / frequency);
  const std::int64_t over = (measured - report.nominal).count();
  // Whole periods, rounded to the nearest: (over × f + ½ s) div 1 s.
  if (over > 0)
    report.lostPeriods = (over * frequency + NanosecondsPerSecond / 2) / NanosecondsPerSecond;
  return report;
}

}  // namespace carvelo
