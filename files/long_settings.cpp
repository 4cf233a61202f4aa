/*
 * Turns the "# key: value" settings of a long signal, from CSV lines or another place, into
 * LongSettings and the LongTimes of its gaps. ParseLongSettings gives the shared ParseSettings
 * snapshot values for samples and trigger_index, then checks the real ones itself; ReadLongGaps
 * must follow it, because it reads the gaps it set aside. ParseLongRecording splits a recording's
 * settings into its start and its end totals. SetRecordingCount rebuilds the report from those
 * totals or from counted samples.
 */
#include "files/long_settings.h"

#include <optional>
#include <string>

#include "files/file_error.h"
#include "files/recording_settings.h"
#include "files/text.h"

namespace carvelo {
namespace {

[[noreturn]] void FailAt(std::string_view path, SettingsPlace place, std::size_t line,
                         const std::string& why) {
  // Settings from CSV lines are reported at their file line; any other place names the line within
  // the comment.
  if (place == SettingsPlace::CsvLines) FailAtLine(path, line, why);
  throw SignalFileError(Quoted(path) + ", ligne " + std::to_string(line) +
                        " du commentaire : " + why);
}

// "INDEX:PERIODS INDEX:PERIODS ...", each gap at the sample after it, in
// order, every one between 1 and the count, after the one before, of at
// least one period. Millions of them: read a character at a time.
void ReadGaps(std::string_view path, SettingsPlace place, const SettingText& setting,
              std::uint64_t samples, LongTimes& times) {
  const char* at = setting.value.data();
  const char* const end = at + setting.value.size();
  // More digits than this are no count of samples or periods.
  constexpr std::ptrdiff_t MostDigits = 18;
  std::uint64_t last = 0;
  while (at < end) {
    if (*at == ' ') {
      ++at;
      continue;
    }
    const char* const item = at;
    std::uint64_t index = 0;
    // The unsigned cast makes characters below '0' wrap to large values, so one compare tests for
    // a digit. The 18-digit limit checked below keeps the sum under 10^18, within 64 bits.
    while (at < end && static_cast<unsigned>(*at - '0') < 10) {
      index = index * 10 + static_cast<unsigned>(*at++ - '0');
    }
    const char* const colon = at;
    std::uint64_t periods = 0;
    if (at < end && *at == ':') {
      ++at;
      while (at < end && static_cast<unsigned>(*at - '0') < 10) {
        periods = periods * 10 + static_cast<unsigned>(*at++ - '0');
      }
    }
    // Both sides need one to 18 digits, followed by the end or a space. For "12:3", colon - item
    // is 2 and at - colon - 1 is 1. A bare "12" leaves at equal to colon, so it fails.
    const bool wellFormed = colon > item && colon - item <= MostDigits && at > colon + 1 &&
                            at - colon - 1 <= MostDigits && (at == end || *at == ' ');
    // last starts at 0, so this also demands an index of at least 1 and strictly increasing
    // indices.
    if (wellFormed && index > last && index <= samples && periods >= 1) {
      times.Append(index, static_cast<std::int64_t>(periods));
      last = index;
      continue;
    }
    // The quoted item runs to the next space, so "12:3x" is shown whole rather than cut at the bad
    // character.
    const char* itemEnd = item;
    while (itemEnd < end && *itemEnd != ' ') ++itemEnd;
    // The reasons are tried in order: shape first, then range, then order, and only then periods.
    // So "5:0" after a gap at 3 reports "au moins une période".
    const std::string why = !wellFormed ? "INDICE:PÉRIODES attendu"
                            : index < 1 || index > samples
                                ? "indice de 1 à " + std::to_string(samples)
                            : index <= last ? "indices croissants"
                                            : "au moins une période";
    FailAt(path, place, setting.line,
           "réglage « gaps » incorrect : " +
               Quoted(std::string_view(item, static_cast<std::size_t>(itemEnd - item))) + " (" +
               why + ")");
  }
}

}  // namespace

LongTimes ReadLongGaps(std::string_view path, SettingsPlace place, const LongSettings& settings) {
  LongTimes times(settings.details.frequency);
  if (!settings.gaps) return times;
  ReadGaps(path, place, *settings.gaps, settings.samples, times);
  // ParseLongSettings sets gaps only when the signal has a report, so the report read here exists
  // for its settings.
  if (times.LostPeriods() > settings.details.report->lostPeriods) {
    FailAt(path, place, settings.gaps->line,
           "réglage « gaps » incorrect : ses trous comptent plus de périodes que lost_periods");
  }
  return times;
}

LongSettings ParseLongSettings(std::string_view path, SettingsPlace place,
                               std::span<const SettingText> lines) {
  // A snapshot's stand-ins for what is checked here.
  const std::string snapshotCount = std::to_string(SampleCount);
  std::vector<Setting> common;
  const SettingText* samples = nullptr;
  const SettingText* gaps = nullptr;
  const SettingText* triggerIndex = nullptr;
  for (const SettingText& line : lines) {
    Setting setting{std::string(line.key), {}, line.line};
    if (line.key == "samples") {
      samples = &line;
      setting.value = snapshotCount;
    } else if (line.key == "gaps") {
      gaps = &line;
    } else if (line.key == "trigger_index") {
      triggerIndex = &line;
      setting.value = "0";
    } else {
      setting.value = line.value;
    }
    common.push_back(std::move(setting));
  }
  if (common.empty()) Fail(path, "aucun réglage");
  // The format setting must be the first line.
  CheckFormat(path, place, common.front());
  Settings parsed = ParseSettings(path, place, common);

  LongSettings settings;
  settings.bits = parsed.bits;
  const auto count = ParseNumber<std::uint64_t>(samples->value);
  if (!count || *count < 1) {
    FailAt(path, place, samples->line,
           "réglage « samples » incorrect : " + Quoted(samples->value) +
               " (nombre d'échantillons, au moins 1)");
  }
  settings.samples = *count;

  StoredSignal& signal = parsed.signal;
  if (signal.trigger) {
    const auto index = ParseNumber<std::uint64_t>(triggerIndex->value);
    // A trigger must fall on a sample: with 1000 samples, 0 to 999.
    if (!index || *index >= *count) {
      FailAt(path, place, triggerIndex->line,
             "réglage « trigger_index » incorrect : " + Quoted(triggerIndex->value) + " (de 0 à " +
                 std::to_string(*count - 1) + ")");
    }
    signal.trigger->index = static_cast<std::size_t>(*index);
  }
  if (gaps != nullptr && signal.report) settings.gaps = *gaps;

  LongSignalDetails& details = settings.details;
  details.rangeFactor = signal.table[RangeFactorIndex];
  details.resolutionFactor = signal.table[ResolutionFactorIndex];
  // The range and resolution factors are read from the table first, because this moves the
  // signal's SignalDetails part into the details.
  static_cast<SignalDetails&>(details) = static_cast<SignalDetails&&>(std::move(signal));
  return settings;
}

LongSettings ParseLongRecording(std::string_view path, SettingsPlace place,
                                std::span<const SettingText> lines,
                                std::optional<RecordingTotals>& totals) {
  std::vector<Setting> written;
  const SettingText* gaps = nullptr;
  for (const SettingText& line : lines) {
    if (line.key == "gaps") {
      gaps = &line;
      continue;
    }
    written.push_back({std::string(line.key), std::string(line.value), line.line});
  }
  if (written.empty()) Fail(path, "aucun réglage");
  // The end totals are parsed before the start, which takes written by move.
  totals = ParseRecordingEnd(path, place, written);
  Settings start = ParseRecordingStart(path, place, std::move(written));

  LongSettings settings;
  settings.bits = start.bits;
  StoredSignal& signal = start.signal;
  // The report is rebuilt by SetRecordingCount, either here or after the pass counts the rows.
  signal.report.reset();
  signal.notice.clear();
  LongSignalDetails& details = settings.details;
  details.rangeFactor = signal.table[RangeFactorIndex];
  details.resolutionFactor = signal.table[ResolutionFactorIndex];
  static_cast<SignalDetails&>(details) = static_cast<SignalDetails&&>(std::move(signal));
  // Without totals the recording was cut short: its count is unknown until its rows are read, and
  // its gaps setting is ignored.
  if (totals) {
    SetRecordingCount(settings, totals, totals->samples, totals->lostPeriods);
    if (gaps != nullptr) settings.gaps = *gaps;
  }
  return settings;
}

void SetRecordingCount(LongSettings& settings, const std::optional<RecordingTotals>& totals,
                       std::uint64_t samples, std::int64_t lostPeriods) {
  settings.samples = samples;
  const std::uint32_t frequency = settings.details.frequency;
  OperationReport report;
  report.nominal = NominalDuration(frequency, samples);
  report.lostPeriods = totals ? totals->lostPeriods : lostPeriods;
  // A measured duration of zero falls back to the nominal one of the samples plus lost periods.
  // For example, 1000 samples and 24 lost periods give that of 1024.
  report.measured =
      totals && totals->measured.count() > 0
          ? totals->measured
          : NominalDuration(frequency, samples + static_cast<std::uint64_t>(report.lostPeriods));
  if (totals) report.clockPpm = totals->clockPpm;
  settings.details.report = std::move(report);
}

}  // namespace carvelo
