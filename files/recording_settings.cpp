/*
 * Writes and reads the "key: value" lines a recording keeps at its start and at its end. The start
 * lines are read back by keeping only the keys StartKeys lists and handing them to ParseSettings
 * as those of a stored signal of SampleCount samples. The end lines are checked one by one into
 * RecordingTotals. EndNames ties each way a recording ends to the word written for it, in both
 * directions.
 */
#include "files/recording_settings.h"

#include <array>
#include <cmath>
#include <map>

#include "files/file_error.h"
#include "files/text.h"

namespace carvelo {
namespace {

struct EndName {
  RecordingEnd end;
  std::string_view name;
};
// Each end that is written, with its word; Running has none, so an unknown word read back means
// the recording did not end.
constexpr std::array<EndName, 5> EndNames{{{RecordingEnd::DurationReached, "duration"},
                                           {RecordingEnd::Stopped, "stopped"},
                                           {RecordingEnd::RingFull, "ring_full"},
                                           {RecordingEnd::WriterFailed, "write_failed"},
                                           {RecordingEnd::CardFailed, "card_failed"}}};

// The only start keys ParseRecordingStart passes on; any other setting is dropped.
constexpr std::array<std::string_view, 10> StartKeys{
    "format", "rate_hz",     "range_v", "bits",         "range_factor", "resolution_factor",
    "card",   "acquired_at", "trigger", "trigger_index"};

}  // namespace

std::vector<std::string> RecordingStartLines(const RecordingStart& start,
                                             const std::string& origin) {
  // Format first, as ReadRecordingWav requires of the start lines.
  std::vector<std::string> lines{
      std::string(FormatKey) + ": " + std::string(RecordingFormatValue),
      "rate_hz: " + NumberText(start.frequency),
      "range_v: " + std::string(RangeVoltsOf(start.rangeFactor)),
      "bits: " + NumberText(BitsOf(start.resolutionFactor)),
      "range_factor: " + NumberText(start.rangeFactor),
      "resolution_factor: " + NumberText(start.resolutionFactor),
      "card: " + PrintableText(origin),
      "acquired_at: " + PrintableText(start.startedAt),
  };
  if (start.trigger) {
    // Adding 0.0 turns a level of -0.0 into 0.0, so no "-0" is written; the trigger is always at
    // sample 0 of the file.
    lines.push_back(std::string("trigger: ") +
                    (start.trigger->slope == Slope::Rising ? "rising " : "falling ") +
                    FixedText(start.trigger->levelVolts + 0.0));
    lines.push_back("trigger_index: 0");
  } else {
    lines.push_back("trigger: none");
  }
  return lines;
}

std::vector<std::string> RecordingEndLines(const RecordingTotals& totals) {
  // The end line goes last: it is the only one a cut can leave half written, and without a known
  // end word the whole end is ignored.
  std::vector<std::string> lines{
      "samples: " + NumberText(totals.samples),
      "duration_s: " + FixedText(static_cast<double>(totals.measured.count()) / 1e9),
      "lost_periods: " + NumberText(totals.lostPeriods),
      "gap_count: " + NumberText(totals.gaps),
  };
  if (totals.clockPpm) lines.push_back("clock_ppm: " + FixedText(*totals.clockPpm));
  lines.push_back("ended_at: " + PrintableText(totals.endedAt));
  // An end the table lacks, such as Running, is written as stopped.
  std::string_view why = "stopped";
  for (const EndName& name : EndNames) {
    if (name.end == totals.end) why = name.name;
  }
  lines.push_back("end: " + std::string(why));
  return lines;
}

std::optional<RecordingTotals> ParseRecordingEnd(std::string_view path, SettingsPlace place,
                                                 const std::vector<Setting>& lines) {
  std::map<std::string, const Setting*, std::less<>> values;
  // When a key is repeated, the last line wins.
  for (const Setting& setting : lines) values.insert_or_assign(setting.key, &setting);
  if (!values.contains("end")) return {};
  // Called only for keys that `field` has found. A CSV error names its line in the file, and a WAV
  // chunk's error names its line within the chunk.
  const auto wrong = [&](std::string_view key, std::string_view allowed) {
    const auto found = values.find(key);
    const std::string why = "réglage " + Quoted(key) +
                            " incorrect : " + Quoted(found->second->value) + " (" +
                            std::string(allowed) + ")";
    if (place == SettingsPlace::CsvLines) FailAtLine(path, found->second->line, why);
    throw SignalFileError(
        Quoted(path) + ", ligne " + std::to_string(found->second->line) +
        (place == SettingsPlace::WavChunk ? " des réglages de Carvelo : " : " du commentaire : ") +
        why);
  };
  const auto field = [&](std::string_view key) -> const std::string& {
    const auto found = values.find(key);
    if (found == values.end()) Fail(path, "réglage " + Quoted(key) + " absent de la fin");
    return found->second->value;
  };
  RecordingTotals totals;
  totals.end = RecordingEnd::Running;
  // An unknown or half-written word leaves Running.
  for (const EndName& name : EndNames) {
    if (name.name == field("end")) totals.end = name.end;
  }
  // The last line, and the only one a file cut there can leave half
  // written: the file reads as cut short.
  if (totals.end == RecordingEnd::Running) return {};
  const auto samples = ParseNumber<std::uint64_t>(field("samples"));
  if (!samples) wrong("samples", "entier positif ou nul");
  totals.samples = *samples;
  const auto seconds = ParseNumber<double>(field("duration_s"));
  // Up to a year.
  if (!seconds || *seconds < 0 || *seconds > 3.2e7) wrong("duration_s", "secondes");
  // Kept as rounded nanoseconds: 1.5 s gives 1500000000 ns.
  totals.measured = std::chrono::nanoseconds(std::llround(*seconds * 1e9));
  const auto lost = ParseNumber<std::int64_t>(field("lost_periods"));
  if (!lost || *lost < 0) wrong("lost_periods", "entier positif ou nul");
  totals.lostPeriods = *lost;
  const auto gaps = ParseNumber<std::uint64_t>(field("gap_count"));
  // The gap count cannot exceed the lost periods, each gap losing at least one.
  if (!gaps || static_cast<std::int64_t>(*gaps) > *lost) {
    wrong("gap_count", "entier positif ou nul, au plus lost_periods");
  }
  totals.gaps = *gaps;
  if (values.contains("clock_ppm")) {
    const auto ppm = ParseNumber<double>(field("clock_ppm"));
    if (!ppm || *ppm < -1e6 || *ppm > 1e6) wrong("clock_ppm", "millionièmes");
    totals.clockPpm = *ppm;
  }
  // Optional, like clock_ppm; both stay unset when absent.
  if (values.contains("ended_at")) totals.endedAt = field("ended_at");
  return totals;
}

Settings ParseRecordingStart(std::string_view path, SettingsPlace place,
                             std::vector<Setting> lines) {
  // Read as a stored signal's settings, those of the excerpt a stored signal
  // keeps, always SampleCount samples long; the end's lines are read apart.
  std::vector<Setting> start;
  // Lines are taken by value so that settings can be moved out; the format value is rewritten to a
  // stored signal's so the settings read as one.
  for (Setting& setting : lines) {
    if (setting.key == FormatKey) setting.value = FormatValue;
    for (const std::string_view key : StartKeys) {
      if (setting.key == key) start.push_back(std::move(setting));
    }
  }
  // The sample count that no file line gives, with 0 as its line.
  start.push_back({"samples", std::to_string(SampleCount), 0});
  return ParseSettings(path, place, start);
}

}  // namespace carvelo
