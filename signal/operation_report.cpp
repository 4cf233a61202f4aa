#include "signal/operation_report.h"

#include "signal/signal_table.h"

namespace carvelo {
namespace {

constexpr std::int64_t NanosecondsPerSecond = 1'000'000'000;

// Seconds with a decimal comma, to the microsecond, without trailing zeros.
std::string SecondsText(std::chrono::nanoseconds duration) {
  const std::int64_t microseconds = (duration.count() + 500) / 1000;
  std::string text = std::to_string(microseconds / 1'000'000);
  std::string fraction = std::to_string(1'000'000 + microseconds % 1'000'000).substr(1);
  while (!fraction.empty() && fraction.back() == '0') fraction.pop_back();
  if (!fraction.empty()) text += ',' + fraction;
  return text + " s";
}

}  // namespace

std::chrono::nanoseconds NominalDuration(std::uint32_t frequency) {
  return NominalDuration(frequency, SampleCount);
}

std::chrono::nanoseconds NominalDuration(std::uint32_t frequency, std::uint64_t periods) {
  if (frequency == 0) return {};
  return std::chrono::nanoseconds(static_cast<std::int64_t>(periods) * NanosecondsPerSecond /
                                  frequency);
}

OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured) {
  return MakeOperationReport(frequency, measured, SampleCount);
}

OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured,
                                    std::uint64_t periods) {
  OperationReport report;
  report.measured = measured;
  report.nominal = NominalDuration(frequency, periods);
  const std::int64_t over = (measured - report.nominal).count();
  if (frequency == 0 || over <= 0) return report;
  // Whole periods, rounded to the nearest: over × f / 1 s, with whole seconds
  // and the rest taken apart so that hours of overrun cannot overflow.
  const std::int64_t wholeSeconds = over / NanosecondsPerSecond;
  const std::int64_t rest = over % NanosecondsPerSecond;
  report.lostPeriods = wholeSeconds * frequency +
                       (rest * frequency + NanosecondsPerSecond / 2) / NanosecondsPerSecond;
  return report;
}

std::string DescribeOperationReport(const OperationReport& report) {
  const std::string durations =
      "durée mesurée " + SecondsText(report.measured) + " pour " + SecondsText(report.nominal);
  if (report.lostPeriods == 0) return "Cadence tenue : " + durations + " prévues.";
  const std::string meaning =
      " : l'ordinateur n'a pas tenu la cadence, les points qui suivent chaque retard sont "
      "décalés (" +
      durations + " prévues).";
  // More periods lost than there are samples would count something no one
  // can picture: how late the loop ended says it better.
  if (report.lostPeriods > static_cast<std::int64_t>(SampleCount)) {
    return "Durée dépassée de " + SecondsText(report.measured - report.nominal) + meaning;
  }
  const bool one = report.lostPeriods == 1;
  return std::to_string(report.lostPeriods) + (one ? " période perdue" : " périodes perdues") +
         " sur " + std::to_string(SampleCount) + meaning;
}

}  // namespace carvelo
