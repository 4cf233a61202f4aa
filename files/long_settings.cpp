#include "files/long_settings.h"

#include <optional>
#include <string>

#include "files/file_error.h"
#include "files/text.h"

namespace carvelo {
namespace {

[[noreturn]] void FailAt(std::string_view path, SettingsPlace place, std::size_t line,
                         const std::string& why) {
  if (place == SettingsPlace::CsvLines) FailAtLine(path, line, why);
  throw SignalFileError(Quoted(path) + ", ligne " + std::to_string(line) +
                        " du commentaire : " + why);
}

// "INDEX:PERIODS INDEX:PERIODS ...", each gap at the sample after it, in
// order, every one between 1 and the count, after the one before, of at
// least one period.
void ReadGaps(std::string_view path, SettingsPlace place, const SettingText& setting,
              std::uint64_t samples, LongTimes& times) {
  const std::string_view value = setting.value;
  std::uint64_t last = 0;
  for (std::size_t start = 0; start < value.size();) {
    const std::size_t end = std::min(value.find(' ', start), value.size());
    const std::string_view item = value.substr(start, end - start);
    start = end + 1;
    if (item.empty()) continue;
    const auto wrong = [&](const std::string& why) {
      FailAt(path, place, setting.line,
             "réglage « gaps » incorrect : " + Quoted(item) + " (" + why + ")");
    };
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) wrong("INDICE:PÉRIODES attendu");
    const auto index = ParseNumber<std::uint64_t>(item.substr(0, colon));
    const auto periods = ParseNumber<std::int64_t>(item.substr(colon + 1));
    if (!index || !periods) wrong("INDICE:PÉRIODES attendu");
    if (*index < 1 || *index > samples) wrong("indice de 1 à " + std::to_string(samples));
    if (*index <= last) wrong("indices croissants");
    if (*periods < 1) wrong("au moins une période");
    times.Append(*index, *periods);
    last = *index;
  }
}

}  // namespace

std::vector<SettingText> SettingTexts(std::string_view text) {
  std::vector<SettingText> settings;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    settings.push_back({Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)), number});
  }
  return settings;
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
    if (!index || *index >= *count) {
      FailAt(path, place, triggerIndex->line,
             "réglage « trigger_index » incorrect : " + Quoted(triggerIndex->value) + " (de 0 à " +
                 std::to_string(*count - 1) + ")");
    }
    signal.trigger->index = static_cast<std::size_t>(*index);
  }
  settings.times = LongTimes(signal.frequency);
  if (gaps != nullptr && signal.report) {
    ReadGaps(path, place, *gaps, *count, settings.times);
    if (settings.times.LostPeriods() > signal.report->lostPeriods) {
      FailAt(path, place, gaps->line,
             "réglage « gaps » incorrect : ses trous comptent plus de périodes que lost_periods");
    }
  }

  LongSignalDetails& details = settings.details;
  details.rangeFactor = signal.table[RangeFactorIndex];
  details.resolutionFactor = signal.table[ResolutionFactorIndex];
  static_cast<SignalDetails&>(details) = static_cast<SignalDetails&&>(std::move(signal));
  return settings;
}

}  // namespace carvelo
