/*
 * Turns recording figures into the French texts shown to the user, and parses the duration a user
 * types. DurationPeriods accepts seconds or H:MM:SS up to 9999:59:59 and gives a count of sampling
 * periods. The other functions format the status during a recording, the summary after it and the
 * messages when it stops.
 */
#include "files/recording_texts.h"

#include <array>
#include <cmath>
#include <cstdio>

#include "files/option_numbers.h"
#include "files/recording_output.h"

namespace carvelo {
namespace {

// 9999:59:59 in seconds, which is 35999999.
constexpr std::uint64_t LongestSeconds = 9999ull * 3600 + 59 * 60 + 59;

// Accepts only 1 to 12 decimal digits, few enough that the value fits in 64 bits; signs, blanks
// and an empty text give nothing.
std::optional<std::uint64_t> Digits(std::string_view text) {
  if (text.empty() || text.size() > 12) return {};
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

std::string Periods(std::int64_t count) {
  // Singular for 0 and 1, as French has it.
  return std::to_string(count) + (count > 1 ? " périodes perdues" : " période perdue");
}

std::string Gaps(std::uint64_t count) {
  return std::to_string(count) + (count > 1 ? " trous" : " trou");
}

std::string PpmText(double ppm) {
  // Rounded to tenths first, with the sign kept apart so the digits stay positive: -12.34 gives
  // "-12,3 ppm", and 0.04 gives "0,0 ppm" with no sign.
  const auto tenths = static_cast<std::int64_t>(std::llround(ppm * 10.0));
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  const std::string sign = tenths > 0 ? "+" : tenths < 0 ? "-" : "";
  return sign + std::to_string(magnitude / 10) + "," + std::to_string(magnitude % 10) + " ppm";
}

}  // namespace

std::string SecondsText(std::chrono::nanoseconds duration) {
  std::array<char, 32> text{};
  // Four decimals with a decimal comma: 1.5 s gives "1,5000".
  std::snprintf(text.data(), text.size(), "%.4f", std::chrono::duration<double>(duration).count());
  std::string seconds(text.data());
  if (const std::size_t dot = seconds.find('.'); dot != std::string::npos) seconds[dot] = ',';
  return seconds;
}

std::optional<std::uint64_t> DurationPeriods(std::string_view text, std::uint32_t frequency) {
  double seconds = 0;
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    const std::size_t second = text.find(':', colon + 1);
    // Minutes and seconds must each be exactly two characters and the hours 1 to 12 digits:
    // "1:30:00" is 5400 s, while "1:5:00" is refused.
    if (second == std::string_view::npos || second - colon != 3 || text.size() - second != 3) {
      return {};
    }
    const auto hours = Digits(text.substr(0, colon));
    const auto minutes = Digits(text.substr(colon + 1, 2));
    const auto rest = Digits(text.substr(second + 1));
    if (!hours || !minutes || !rest || *minutes > 59 || *rest > 59 || *hours > 9999) return {};
    seconds = static_cast<double>(*hours * 3600 + *minutes * 60 + *rest);
  } else {
    const std::optional<double> value = ParseDecimalOption(text);
    if (!value) return {};
    seconds = *value;
  }
  // Written as a negated test, this also refuses a NaN.
  if (!(seconds >= 0 && seconds <= static_cast<double>(LongestSeconds))) return {};
  // Exact to far less than a period: 9999:59:59 at 50000 Hz is under 2^41.
  const double periods = std::round(seconds * frequency);
  // A duration that rounds to no period is refused: 0.0004 s at 1000 Hz gives 0.4, which rounds to
  // 0.
  if (periods < 1) return {};
  return static_cast<std::uint64_t>(periods);
}

std::string DurationProblem(std::string_view text) {
  return "durée « " + std::string(text) +
         " » incorrecte ; en secondes (90, 1,5) ou en H:MM:SS (1:30:00), d'une période à "
         "9999:59:59";
}

std::string ElapsedText(std::chrono::nanoseconds elapsed) {
  // Whole seconds, with hours not wrapped: 3725 s gives "01:02:05", and 100 hours give
  // "100:00:00".
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%02lld:%02lld:%02lld",
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return text.data();
}

std::string LostPeriodsText(std::int64_t periods, std::uint64_t gaps) {
  std::string text = Periods(periods);
  // The gap count is shown only when periods were lost.
  if (periods > 0) text += " en " + Gaps(gaps);
  return text;
}

std::string TimeLeftText(std::chrono::seconds left) {
  const auto seconds = left.count();
  // Truncated to the largest units: 3725 s gives "1 h 2 min", and 125 s gives "2 min".
  if (seconds >= 3600) {
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
  }
  if (seconds >= 60) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds) + " s";
}

std::string RecordStatusText(const RecordingStatus& status) {
  // Nothing else is shown before the trigger.
  if (status.waitingForTrigger) return "en attente du déclenchement…";
  std::string text = ElapsedText(status.elapsed) + "  " + std::to_string(status.samples) +
                     " échantillons, " + LostPeriodsText(status.lostPeriods, status.gaps) + ", " +
                     BytesText(status.fileBytes);
  if (status.timeLeft) text += ", disque : " + TimeLeftText(*status.timeLeft);
  return text;
}

std::string RecordSummaryText(std::uint32_t frequency, const std::string& file,
                              const RecordingSummary& summary, std::uint64_t fileBytes) {
  const RecordingTotals& totals = summary.totals;
  std::string text = std::to_string(totals.samples) + " échantillons à " +
                     std::to_string(frequency) + " Hz en " + SecondsText(totals.measured) + " s, " +
                     LostPeriodsText(totals.lostPeriods, totals.gaps);
  // The longest gap is named only when periods were lost; an index at or past the sample count
  // means it came after the last sample.
  if (totals.lostPeriods > 0 && totals.longestGap.periods > 0) {
    const PacingGap& longest = totals.longestGap;
    const std::string where = longest.index >= totals.samples
                                  ? "après le dernier échantillon"
                                  : "avant l'échantillon " + std::to_string(longest.index);
    text += " ; le plus long : " + std::to_string(longest.periods) +
            (longest.periods > 1 ? " périodes " : " période ") + where;
  }
  if (totals.clockPpm) text += " ; horloge de la carte : " + PpmText(*totals.clockPpm);
  return text + " ; « " + file + " », " + BytesText(fileBytes);
}

std::string KeptText(const std::string& file) {
  return "« " + file + " » garde ce qui a été enregistré jusque-là";
}

std::string NothingRecordedText() {
  return "arrêté avant le déclenchement, aucun échantillon n'a été enregistré et aucun fichier "
         "écrit";
}

}  // namespace carvelo
