#include "signal/operation_report.h"

#include <algorithm>
#include <cmath>
#include <numeric>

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

// "1 période", "8 périodes".
std::string Periods(std::int64_t count) {
  return std::to_string(count) + (count > 1 ? " périodes" : " période");
}

// Where a gap stands: before its sample, or after the last one.
std::string Before(const PacingGap& gap, std::uint64_t samples = SampleCount) {
  if (gap.index >= samples) return "après le dernier échantillon";
  return "avant l'échantillon " + std::to_string(gap.index);
}

// Where the periods were lost: " en 3 trous ; le plus long : 8 périodes avant
// l'échantillon 120345", " en 1 trou, avant l'échantillon 120345", or nothing
// when no gap says.
std::string Where(const OperationReport& report) {
  if (report.gaps.empty()) return {};
  const std::int64_t unplaced = UnplacedPeriods(report);
  const std::size_t count = report.gaps.size();
  if (count == 1 && unplaced == 0) return " en 1 trou, " + Before(report.gaps.front());
  std::string text = " en " + std::to_string(count) + (count > 1 ? " trous" : " trou");
  if (unplaced > 0)
    text += ", plus " + Periods(unplaced) + (unplaced > 1 ? " non placées" : " non placée");
  const auto longest = std::max_element(
      report.gaps.begin(), report.gaps.end(),
      [](const PacingGap& a, const PacingGap& b) { return a.periods < b.periods; });
  return text + " ; le plus long : " + Periods(longest->periods) + " " + Before(*longest);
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

std::chrono::nanoseconds PacingPeriod(std::uint32_t frequency) {
  if (frequency == 0) return std::chrono::nanoseconds(1);
  return std::chrono::nanoseconds(std::max<std::int64_t>(NanosecondsPerSecond / frequency, 1));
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

OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured,
                                    const PacingGaps& gaps, std::uint64_t periods,
                                    std::uint64_t firstKept) {
  OperationReport report;
  report.nominal = NominalDuration(frequency, periods);
  report.measured = measured;
  // The loop's last edge came after the last sample kept.
  const PacingCount count = gaps.Count(static_cast<std::size_t>(firstKept) + SampleCount);
  for (const PacingGap& gap : count.placed) {
    if (gap.index > firstKept) {
      report.gaps.push_back({static_cast<std::size_t>(gap.index - firstKept), gap.periods});
    }
  }
  // Gaps the list had no room for came after those it holds: among the
  // samples kept.
  report.lostPeriods = count.unplacedPeriods;
  for (const PacingGap& gap : report.gaps) report.lostPeriods += gap.periods;
  // To the hundredth, finer than the reading of the edges tells it.
  if (count.clockPpm) {
    const double hundredths = std::round(*count.clockPpm * 100.0);
    report.clockPpm = hundredths == 0.0 ? 0.0 : hundredths / 100.0;
  }
  return report;
}

OperationReport MakeOperationReport(std::uint32_t frequency, std::chrono::nanoseconds measured,
                                    const PacingGaps& gaps) {
  return MakeOperationReport(frequency, measured, gaps, SampleCount, 0);
}

std::int64_t UnplacedPeriods(const OperationReport& report) {
  return report.lostPeriods -
         std::accumulate(report.gaps.begin(), report.gaps.end(), std::int64_t{0},
                         [](std::int64_t sum, const PacingGap& gap) { return sum + gap.periods; });
}

std::string DescribeLostPeriods(const OperationReport& report) {
  const std::string lost =
      Periods(report.lostPeriods) + (report.lostPeriods > 1 ? " perdues" : " perdue");
  if (report.lostPeriods == 0) return lost;
  if (report.gaps.empty())
    return lost + (report.lostPeriods > 1 ? ", non placées" : ", non placée");
  return lost + Where(report);
}

std::string DescribeGap(const PacingGap& gap, std::uint64_t samples) {
  return Periods(gap.periods) + (gap.periods > 1 ? " perdues " : " perdue ") + Before(gap, samples);
}

std::string DescribeClockPpm(const OperationReport& report) {
  if (!report.clockPpm) return {};
  const auto tenths = static_cast<std::int64_t>(std::llround(*report.clockPpm * 10.0));
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  const std::string sign = tenths > 0 ? "+" : tenths < 0 ? "-" : "";
  return sign + std::to_string(magnitude / 10) + "," + std::to_string(magnitude % 10) + " ppm";
}

std::string DescribeOperationReport(const OperationReport& report) {
  const std::string durations =
      "durée mesurée " + SecondsText(report.measured) + " pour " + SecondsText(report.nominal);
  std::string text;
  if (report.lostPeriods == 0) {
    text = "Cadence tenue : " + durations + " prévues.";
  } else {
    // More periods lost than there are samples would count something no one
    // can picture: how late the loop ended says it better.
    const std::string lost =
        report.lostPeriods > static_cast<std::int64_t>(SampleCount)
            ? "Durée dépassée de " + SecondsText(report.measured - report.nominal) + Where(report)
            : DescribeLostPeriods(report);
    text = lost + ". L'ordinateur n'a pas tenu la cadence de la carte (" + durations + " prévues).";
  }
  if (report.clockPpm) {
    text += " Horloge de la carte : " + DescribeClockPpm(report) + " par rapport à l'ordinateur.";
  }
  return text;
}

}  // namespace carvelo
