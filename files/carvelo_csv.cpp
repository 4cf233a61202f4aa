#include "files/carvelo_csv.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <vector>

#include "files/atomic_write.h"
#include "files/file_error.h"
#include "files/foreign_csv.h"
#include "files/foreign_signal.h"
#include "files/settings.h"
#include "files/text.h"
#include "signal/signal_scale.h"

namespace carvelo {
namespace {

constexpr std::string_view CsvColumns = "index,time_s,code,volts";
// More than the longest row: four numbers, the times and volts in their
// shortest exact form.
constexpr std::size_t RowRoom = 128;

template <class Number>
char* Put(char* at, Number value) {
  return std::to_chars(at, at + 64, value).ptr;
}

char* PutFixed(char* at, double value) {
  return std::to_chars(at, at + 48, value, std::chars_format::fixed).ptr;
}

// One volts field as the writer writes it, or as an editor may leave it.
std::optional<double> VoltsField(std::string_view text) {
  return ParseReal(Trimmed(text));
}

}  // namespace

bool IsCarveloCsv(std::string_view firstLine) {
  return firstLine.starts_with("# " + std::string(FormatKey) + ":");
}

std::string CarveloCsvText(const StoredSignal& signal) {
  std::string text;
  for (const std::string& line : SettingsLines(signal)) text += "# " + line + '\n';
  text += CsvColumns;
  text += '\n';
  const SignalScale scale =
      ScaleOf(signal.table[RangeFactorIndex], signal.table[ResolutionFactorIndex]);
  std::size_t used = text.size();
  text.resize(used + SampleCount * 48);
  const double frequency = signal.frequency;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    if (text.size() - used < RowRoom) text.resize(text.size() * 3 / 2);
    char* const start = text.data() + used;
    char* at = start;
    const std::uint16_t code = signal.table[FirstSampleIndex + k];
    at = Put(at, k);
    *at++ = ',';
    at = PutFixed(at, static_cast<double>(k) / frequency);
    *at++ = ',';
    at = Put(at, code);
    *at++ = ',';
    at = PutFixed(at, scale.Volts(code));
    *at++ = '\n';
    used += static_cast<std::size_t>(at - start);
  }
  text.resize(used);
  return text;
}

void WriteCarveloCsv(const std::string& path, const StoredSignal& signal) {
  const std::string text = CarveloCsvText(signal);
  TemporaryFile file(path);
  file.Write(text);
  file.Commit();
}

StoredSignal ParseCarveloCsv(std::string_view path, TextLines& lines) {
  std::vector<Setting> settings;
  std::optional<std::string_view> line = lines.Next();
  for (; line && line->starts_with('#'); line = lines.Next()) {
    auto setting = SettingLine(line->substr(1), lines.LineNumber());
    if (!setting) {
      FailAtLine(path, lines.LineNumber(), "réglage illisible, « # clé: valeur » attendu");
    }
    settings.push_back(std::move(*setting));
  }
  CheckFormat(path, SettingsPlace::CsvLines, settings.front());
  Settings parsed = ParseSettings(path, SettingsPlace::CsvLines, settings);
  if (!line || *line != CsvColumns) {
    FailAtLine(path, lines.LineNumber() + (line ? 0 : 1),
               "ligne des colonnes " + Quoted(CsvColumns) + " attendue");
  }

  const SignalScale scale =
      ScaleOf(parsed.signal.table[RangeFactorIndex], parsed.signal.table[ResolutionFactorIndex]);
  const std::uint32_t highest = scale.TopCode();
  const double step = scale.StepVolts();
  auto sample = parsed.signal.table.begin() + FirstSampleIndex;
  // For a file whose rows are no longer its header's: what a foreign reader
  // takes of it.
  std::vector<double> times;
  std::vector<double> volts;
  times.reserve(SampleCount);
  volts.reserve(SampleCount);
  std::string renumbered;
  std::size_t backwardsLine = 0;
  std::size_t edited = 0;
  std::size_t firstEdited = 0;
  std::size_t rows = 0;
  bool more = false;
  while ((line = lines.Next())) {
    if (Trimmed(*line).empty()) continue;
    const std::size_t number = lines.LineNumber();
    if (rows == SampleCount) {
      more = true;
      break;
    }
    const std::vector<std::string_view> fields = Fields(*line, ',');
    if (fields.size() != 4) FailAtLine(path, number, "4 colonnes attendues");
    const auto index = ParseNumber<std::uint64_t>(fields[0]);
    if (!index) FailAtLine(path, number, "index incorrect " + Quoted(fields[0]));
    const auto time = ParseNumber<double>(fields[1]);
    if (!time) FailAtLine(path, number, "temps incorrect " + Quoted(fields[1]));
    const auto code = ParseNumber<std::uint32_t>(fields[2]);
    if (!code) FailAtLine(path, number, "code incorrect " + Quoted(fields[2]));
    if (*code > highest) {
      FailAtLine(path, number,
                 "le code " + std::string(fields[2]) + " ne tient pas sur " +
                     std::to_string(parsed.bits) + " bits (0 à " + std::to_string(highest) + ")");
    }
    const auto value = VoltsField(fields[3]);
    if (!value || std::isnan(*value)) {
      FailAtLine(path, number, "tension incorrecte " + Quoted(fields[3]));
    }
    if (*index != rows && renumbered.empty()) {
      renumbered = "ligne " + std::to_string(number) + ", index " + std::string(fields[0]) +
                   " au lieu de " + std::to_string(rows);
    }
    if (!times.empty() && *time <= times.back() && backwardsLine == 0) backwardsLine = number;
    times.push_back(*time);
    volts.push_back(*value);

    std::uint16_t kept = static_cast<std::uint16_t>(*code);
    if (!(std::abs(*value - scale.Volts(kept)) <= step / 2)) {
      // The volts were edited: the code they read as, clipped as the
      // converter clips.
      const double nearest =
          std::round(*value / step) + static_cast<double>(1u << (parsed.bits - 1));
      kept = static_cast<std::uint16_t>(std::clamp(nearest, 0.0, static_cast<double>(highest)));
      if (edited++ == 0) firstEdited = number;
    }
    *sample++ = kept;
    ++rows;
  }

  if (rows != SampleCount || more || !renumbered.empty()) {
    std::string why = more                  ? "plus de " + std::to_string(SampleCount) + " lignes"
                      : rows != SampleCount ? std::to_string(rows) + " lignes"
                                            : renumbered;
    if (backwardsLine != 0) {
      FailAtLine(path, backwardsLine,
                 "le temps recule ou n'avance pas, et les lignes ne sont plus les " +
                     std::to_string(SampleCount) + " échantillons que dit l'en-tête (" + why + ")");
    }
    ForeignValues foreign;
    foreign.values.reserve(volts.size());
    for (const double v : volts) foreign.values.push_back(v / 10);
    foreign.total = volts.size();
    foreign.atLeast = more;
    foreign.frequency = RateOfTimes(times);
    if (foreign.frequency == 0) foreign.frequency = parsed.signal.frequency;
    if (foreign.frequency < 1 || foreign.frequency > HighestRate) {
      Fail(path, "les temps de la colonne time_s ne donnent pas une fréquence de 1 à 1000000 Hz");
    }
    foreign.remarks = {"ses lignes ne sont plus les " + std::to_string(SampleCount) +
                           " échantillons que dit son en-tête (" + why + ")",
                       "lu comme un CSV de tensions quelconque, ses colonnes time_s et volts en "
                       "signal de 12 bits sur ±10 V à " +
                           std::to_string(foreign.frequency) + " Hz"};
    return ForeignSignal(path, foreign);
  }
  if (edited > 0) {
    parsed.signal.notice = Quoted(PrintableText(FileName(path))) + " : " + std::to_string(edited) +
                           (edited == 1 ? " tension ne correspond plus à son code"
                                        : " tensions ne correspondent plus à leur code") +
                           " (ligne " + std::to_string(firstEdited) +
                           (edited == 1 ? "" : " la première") +
                           ") : les tensions sont gardées, au calibre ±" +
                           std::string(RangeVoltsOf(parsed.signal.table[RangeFactorIndex])) +
                           " V sur " + std::to_string(parsed.bits) + " bits";
  }
  return std::move(parsed.signal);
}

}  // namespace carvelo
