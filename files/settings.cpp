/*
 * Turns the "key: value" settings of a stored signal, found in a CSV header, Carvelo's WAV chunk
 * or a comment, into Settings, and turns a StoredSignal back into such lines. Text is split into
 * numbered lines by SettingTexts, SettingsOfText or SettingLine, then ParseSettings checks each
 * value against its range and against the Ranges and Resolutions tables. BitsOf, RangeVoltsOf and
 * CheckedBits use the same tables, so a factor that parses here also writes back. Each failure
 * throws SignalFileError, naming the file and, when it has one, the line.
 */
#include "files/settings.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <map>
#include <span>

#include "files/file_error.h"
#include "files/text.h"

namespace carvelo {
namespace {

// One measuring range: the volts are 10 divided by the factor (factor 4 gives "2.5"), and the text
// must match range_v exactly, so "2.50" is refused.
struct RangeEntry {
  std::uint16_t factor;
  std::string_view volts;
};
constexpr std::array<RangeEntry, 4> Ranges{{{1, "10"}, {2, "5"}, {4, "2.5"}, {8, "1.25"}}};

// One resolution: the factor 16 reads codes of 8 bits.
struct ResolutionEntry {
  std::uint16_t factor;
  int bits;
};
constexpr std::array<ResolutionEntry, 3> Resolutions{{{1, 12}, {16, 8}, {64, 6}}};

}  // namespace

// Returns 0 for a factor not in the table, which CheckedBits takes as no signal.
int BitsOf(std::uint16_t resolutionFactor) {
  for (const ResolutionEntry& entry : Resolutions) {
    if (entry.factor == resolutionFactor) return entry.bits;
  }
  return 0;
}

// Returns an empty view for a factor not in the table, which CheckedBits also refuses.
std::string_view RangeVoltsOf(std::uint16_t rangeFactor) {
  for (const RangeEntry& entry : Ranges) {
    if (entry.factor == rangeFactor) return entry.volts;
  }
  return {};
}

namespace {

// "« s.csv », ligne 3 : ", "« s.wav », ligne 3 des réglages de Carvelo : " or
// "« s.wav », ligne 3 du commentaire : ".
[[noreturn]] void FailAtSetting(std::string_view path, SettingsPlace place, std::size_t line,
                                const std::string& why) {
  // CSV lines get their message from FailAtLine; the WAV chunk and the comment are worded here.
  if (place == SettingsPlace::CsvLines) FailAtLine(path, line, why);
  throw SignalFileError(
      Quoted(path) + ", ligne " + std::to_string(line) +
      (place == SettingsPlace::WavChunk ? " des réglages de Carvelo : " : " du commentaire : ") +
      why);
}

// The wording depends on where the settings were read from.
std::string Absent(std::string_view key, SettingsPlace place) {
  return "réglage " + Quoted(key) +
         (place == SettingsPlace::CsvLines   ? " absent de l'en-tête"
          : place == SettingsPlace::WavChunk ? " absent des réglages de Carvelo"
                                             : " absent du commentaire");
}

// "INDEX:PERIODS INDEX:PERIODS ...", each gap at the sample after it, in
// order: every one between 1 and SampleCount, after the one before, of at
// least one period, all of them together no more than the `lost` periods.
// Each count is compared with what is left of `lost` before it is added, so
// that no sum can overflow.
std::vector<PacingGap> ParseGaps(std::string_view path, SettingsPlace place, const Setting& setting,
                                 std::int64_t lost) {
  std::vector<PacingGap> gaps;
  std::int64_t placed = 0;
  const std::string_view value = setting.value;
  for (std::size_t start = 0; start < value.size();) {
    // With no space left, `end` becomes the value's size, and `start` then passes it, which ends
    // the loop.
    const std::size_t end = std::min(value.find(' ', start), value.size());
    const std::string_view item = value.substr(start, end - start);
    start = end + 1;
    // Leading or doubled spaces give empty items, so "3:4  7:2" reads as two gaps.
    if (item.empty()) continue;
    const auto wrong = [&](std::string_view why) {
      FailAtSetting(path, place, setting.line,
                    "réglage « gaps » incorrect : " + Quoted(item) + " (" + std::string(why) + ")");
    };
    const std::size_t colon = item.find(':');
    if (colon == std::string_view::npos) wrong("INDICE:PÉRIODES attendu");
    const auto index = ParseNumber<std::size_t>(item.substr(0, colon));
    const auto periods = ParseNumber<std::int64_t>(item.substr(colon + 1));
    // `wrong` always throws, so the dereferences below see parsed numbers only.
    if (!index || !periods) wrong("INDICE:PÉRIODES attendu");
    if (*index < 1 || *index > SampleCount) wrong("indice de 1 à " + std::to_string(SampleCount));
    if (!gaps.empty() && *index <= gaps.back().index) wrong("indices croissants");
    if (*periods < 1) wrong("au moins une période");
    // With lost 10, "3:4 7:7" fails at the second item: 7 is more than the 10 - 4 = 6 periods
    // left.
    if (*periods > lost - placed) {
      FailAtSetting(path, place, setting.line,
                    "réglage « gaps » incorrect : ses trous comptent plus de périodes que "
                    "lost_periods");
    }
    // Checked before the push, so the list never holds more than GapListCapacity gaps.
    if (gaps.size() == GapListCapacity) {
      wrong("au plus " + std::to_string(GapListCapacity) + " trous");
    }
    placed += *periods;
    gaps.push_back({*index, *periods});
  }
  return gaps;
}

// Each item comes with a leading space, so "gaps:" followed by this reads "gaps: 3:4 7:6". An
// empty list leaves "gaps:" alone, which ParseGaps reads back as no gaps.
std::string GapsText(std::span<const PacingGap> gaps) {
  std::string text;
  for (const PacingGap& gap : gaps) {
    text += ' ' + NumberText(gap.index) + ':' + NumberText(gap.periods);
  }
  return text;
}

}  // namespace

Settings ParseSettings(std::string_view path, SettingsPlace place,
                       const std::vector<Setting>& lines) {
  // `std::less<>` lets the map be searched with a string_view. For a repeated key, the last line
  // wins. The pointers point into `lines`, which must outlive this call.
  std::map<std::string, const Setting*, std::less<>> values;
  for (const Setting& setting : lines) values.insert_or_assign(setting.key, &setting);
  // Throws the place's "absent" message for a missing key.
  const auto field = [&](std::string_view key) -> const std::string& {
    const auto found = values.find(key);
    if (found == values.end()) Fail(path, Absent(key, place));
    return found->second->value;
  };
  // Only called after `field` has found the key, so the find here succeeds.
  const auto outOfRange = [&](std::string_view key, std::string_view allowed) {
    FailAtSetting(path, place, values.find(key)->second->line,
                  "réglage " + Quoted(key) + " incorrect : " + Quoted(field(key)) + " (" +
                      std::string(allowed) + ")");
  };

  Settings settings;
  StoredSignal& signal = settings.signal;
  // Only the two factor words are set here; every other word of the table stays 0.
  signal.table.assign(TableWords, 0);

  const auto rate = ParseNumber<std::int64_t>(field("rate_hz"));
  if (!rate || *rate < 1 || *rate > HighestRate) outOfRange("rate_hz", "de 1 à 1000000 Hz");
  signal.frequency = static_cast<std::uint32_t>(*rate);

  // Both range_v and bits are compared as exact text: "08" is not a valid bits value.
  const auto range = std::find_if(Ranges.begin(), Ranges.end(),
                                  [&](const RangeEntry& e) { return e.volts == field("range_v"); });
  if (range == Ranges.end()) outOfRange("range_v", "10, 5, 2.5 ou 1.25");
  const auto bits = std::find_if(Resolutions.begin(), Resolutions.end(), [&](const auto& e) {
    return std::to_string(e.bits) == field("bits");
  });
  if (bits == Resolutions.end()) outOfRange("bits", "12, 8 ou 6");
  // A missing or badly written number compares unequal too. range_v 2.5 needs range_factor 4.
  if (ParseNumber<std::uint16_t>(field("range_factor")) != range->factor) {
    outOfRange("range_factor",
               std::to_string(range->factor) + " pour range_v " + std::string(range->volts));
  }
  if (ParseNumber<std::uint16_t>(field("resolution_factor")) != bits->factor) {
    outOfRange("resolution_factor",
               std::to_string(bits->factor) + " pour bits " + std::to_string(bits->bits));
  }
  signal.table[RangeFactorIndex] = range->factor;
  signal.table[ResolutionFactorIndex] = bits->factor;
  settings.bits = bits->bits;

  // Only one sample count is accepted, the one this program uses.
  if (ParseNumber<std::uint64_t>(field("samples")) != SampleCount) {
    outOfRange("samples", "toujours " + std::to_string(SampleCount));
  }
  signal.origin = field("card");
  if (signal.origin.empty()) outOfRange("card", "simulated SIGNAL ou real");

  const std::string& time = field("acquired_at");
  // Each character is checked for its shape by position, as in 2026-12-15T09:30:00Z: digits, '-'
  // at 4 and 7, 'T' at 10, ':' at 13 and 16, 'Z' at 19.
  bool timeWellFormed = time.size() == 20;
  for (std::size_t i = 0; timeWellFormed && i < time.size(); ++i) {
    const char c = time[i];
    if (i == 4 || i == 7) {
      timeWellFormed = c == '-';
    } else if (i == 10) {
      timeWellFormed = c == 'T';
    } else if (i == 13 || i == 16) {
      timeWellFormed = c == ':';
    } else if (i == 19) {
      timeWellFormed = c == 'Z';
    } else {
      timeWellFormed = c >= '0' && c <= '9';
    }
  }
  if (!timeWellFormed) outOfRange("acquired_at", "date ISO 8601 en UTC, 2026-12-15T09:30:00Z");
  signal.acquiredAt = time;

  // duration_s and lost_periods are given together or not at all; the message names the one that
  // is missing.
  const bool hasDuration = values.contains("duration_s");
  if (hasDuration != values.contains("lost_periods")) {
    Fail(path, Absent(hasDuration ? "lost_periods" : "duration_s", place));
  }
  if (hasDuration) {
    // Kept to the nanosecond, as the writer writes it: a duration that rounds
    // to none would be written back as 0, which no reader takes.
    const auto seconds = ParseNumber<double>(field("duration_s"));
    // The negated comparison also refuses NaN. 4e-10 s is 0.4 ns and would round to 0, so it is
    // refused; 6e-10 s rounds to 1 ns and is accepted.
    if (!seconds || !(*seconds * 1e9 >= 0.5) || *seconds > LongestDurationSeconds) {
      outOfRange("duration_s",
                 "secondes, de 0.000000001 à " + std::to_string(LongestDurationSeconds));
    }
    const auto lost = ParseNumber<std::int64_t>(field("lost_periods"));
    if (!lost || *lost < 0 || *lost > MostLostPeriods) {
      outOfRange("lost_periods", "de 0 à " + std::to_string(MostLostPeriods));
    }
    OperationReport report = MakeOperationReport(
        signal.frequency, std::chrono::nanoseconds(std::llround(*seconds * 1e9)));
    report.lostPeriods = *lost;
    // A missing gaps line is accepted unless the format is FormatValue, which is one of the two
    // formats CheckFormat allows.
    if (const auto gaps = values.find("gaps"); gaps != values.end()) {
      report.gaps = ParseGaps(path, place, *gaps->second, *lost);
      // Older Carvelos listed the periods missed after the last sample, which
      // moved none, as a gap before a sample that does not exist.
      if (!report.gaps.empty() && report.gaps.back().index == SampleCount) {
        report.lostPeriods -= report.gaps.back().periods;
        report.gaps.pop_back();
      }
    } else if (field(FormatKey) == FormatValue) {
      Fail(path, Absent("gaps", place));
    }
    if (values.contains("clock_ppm")) {
      const auto ppm = ParseNumber<double>(field("clock_ppm"));
      // Any value outside ±1e6 ppm is refused.
      if (!ppm || *ppm < -1e6 || *ppm > 1e6) outOfRange("clock_ppm", "millionièmes");
      report.clockPpm = *ppm;
    }
    signal.report = report;
  }

  // Files from before triggers say nothing of one.
  const bool hasIndex = values.contains("trigger_index");
  // A missing trigger key is treated as "none".
  const std::string none = "none";
  const std::string& trigger = values.contains("trigger") ? field("trigger") : none;
  if (trigger == none) {
    if (hasIndex) {
      FailAtSetting(path, place, values.find("trigger_index")->second->line,
                    "réglage « trigger_index » sans déclenchement (trigger: none)");
    }
    return settings;
  }
  // "rising 2.5" or "falling -1.25".
  const std::size_t blank = trigger.find(' ');
  // The slope is what comes before the first space and the level what comes after it. Without a
  // space, the level is parsed from an empty text.
  const std::string_view slope = std::string_view(trigger).substr(0, blank);
  const std::optional<double> level =
      ParseNumber<double>(blank == std::string::npos ? std::string_view()
                                                     : std::string_view(trigger).substr(blank + 1));
  // Factor 8 gives 1.25 V, so levels from -1.25 to 1.25 are accepted.
  const double rangeVolts = 10.0 / range->factor;
  if ((slope != "rising" && slope != "falling") || !level || std::abs(*level) > rangeVolts) {
    outOfRange("trigger", "none, ou rising ou falling suivi du niveau en volts dans le calibre");
  }
  if (!hasIndex) Fail(path, Absent("trigger_index", place));
  const auto index = ParseNumber<std::size_t>(field("trigger_index"));
  // The trigger index must name an existing sample: from 0 to SampleCount - 1.
  if (!index || *index >= SampleCount) {
    outOfRange("trigger_index", "de 0 à " + std::to_string(SampleCount - 1));
  }
  signal.trigger =
      TriggerMark{slope == "rising" ? Slope::Rising : Slope::Falling, *level + 0.0, *index};
  return settings;
}

// Every line ends with '\n', the last one too.
std::string SettingsText(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + '\n';
  return text;
}

// Numbers count every line, including skipped lines that have no colon, so they match the file's
// own lines. Only the first colon splits a line, so acquired_at keeps the colons of its time. The
// views point into `text`.
std::vector<SettingText> SettingTexts(std::string_view text) {
  std::vector<SettingText> settings;
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    std::string_view line = text.substr(0, end);
    // A last line with no '\n' empties the text instead of stepping past its end.
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (line.ends_with('\r')) line.remove_suffix(1);
    const std::size_t colon = line.find(':');
    if (colon == std::string_view::npos) continue;
    settings.push_back({Trimmed(line.substr(0, colon)), Trimmed(line.substr(colon + 1)), number});
  }
  return settings;
}

std::vector<Setting> SettingsOfText(std::string_view text) {
  std::vector<Setting> settings;
  for (const SettingText& line : SettingTexts(text)) {
    settings.push_back({std::string(line.key), std::string(line.value), line.line});
  }
  return settings;
}

// The same split as SettingTexts, for a single line: nothing is returned when the line has no
// colon.
std::optional<Setting> SettingLine(std::string_view line, std::size_t number) {
  const std::size_t colon = line.find(':');
  if (colon == std::string_view::npos) return {};
  return Setting{std::string(Trimmed(line.substr(0, colon))),
                 std::string(Trimmed(line.substr(colon + 1))), number};
}

// Both formats are read, but the message names only FormatValue.
void CheckFormat(std::string_view path, SettingsPlace place, const Setting& format) {
  if (format.value != FormatValue && format.value != FormatValueWithoutGaps) {
    FailAtSetting(
        path, place, format.line,
        "format inconnu " + Quoted(format.value) + " ; ce Carvelo lit " + Quoted(FormatValue));
  }
}

// e.g. at 8 bits the highest code is 255, so a code of 300 fails; the reported index counts from
// FirstSampleIndex.
int CheckedBits(std::string_view path, const StoredSignal& signal) {
  const int bits = BitsOf(signal.table.at(ResolutionFactorIndex));
  if (bits == 0 || RangeVoltsOf(signal.table[RangeFactorIndex]).empty()) {
    Fail(path, "aucun signal enregistré à écrire");
  }
  const std::uint16_t highest = static_cast<std::uint16_t>((1u << bits) - 1);
  const auto samples = signal.table.begin() + FirstSampleIndex;
  const auto wide = std::find_if(samples, signal.table.end(),
                                 [highest](std::uint16_t code) { return code > highest; });
  if (wide != signal.table.end()) {
    Fail(path, "l'échantillon " + std::to_string(wide - samples) + " vaut " +
                   std::to_string(*wide) + ", plus que " + std::to_string(bits) +
                   " bits n'en contiennent");
  }
  return bits;
}

// `gapsListed` caps how many gaps are written; 0 gives a bare "gaps:" line.
std::vector<std::string> SettingsLines(const StoredSignal& signal, std::size_t gapsListed) {
  const std::uint16_t range = signal.table.at(RangeFactorIndex);
  const std::uint16_t resolution = signal.table.at(ResolutionFactorIndex);
  std::vector<std::string> lines{
      std::string(FormatKey) + ": " + std::string(FormatValue),
      "rate_hz: " + NumberText(signal.frequency),
      "range_v: " + std::string(RangeVoltsOf(range)),
      "bits: " + NumberText(BitsOf(resolution)),
      "range_factor: " + NumberText(range),
      "resolution_factor: " + NumberText(resolution),
      "samples: " + NumberText(SampleCount),
      "card: " + PrintableText(signal.origin),
      "acquired_at: " + PrintableText(signal.acquiredAt),
  };
  if (signal.report) {
    lines.push_back("duration_s: " +
                    FixedText(static_cast<double>(signal.report->measured.count()) / 1e9));
    lines.push_back("lost_periods: " + NumberText(signal.report->lostPeriods));
    const std::span<const PacingGap> gaps = signal.report->gaps;
    // `first` is given no more than the list holds.
    lines.push_back("gaps:" + GapsText(gaps.first(std::min(gapsListed, gaps.size()))));
    if (signal.report->clockPpm) {
      lines.push_back("clock_ppm: " + FixedText(*signal.report->clockPpm));
    }
  }
  if (signal.trigger) {
    // As in the parse, adding 0.0 writes a level of -0.0 as 0.
    lines.push_back(std::string("trigger: ") +
                    (signal.trigger->slope == Slope::Rising ? "rising " : "falling ") +
                    FixedText(signal.trigger->levelVolts + 0.0));
    lines.push_back("trigger_index: " + NumberText(signal.trigger->index));
  } else {
    lines.push_back("trigger: none");
  }
  return lines;
}

}  // namespace carvelo
