#include "files/carvelo_csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "files/atomic_write.h"
#include "files/csv_rows.h"
#include "files/file_error.h"
#include "files/foreign_csv.h"
#include "files/foreign_signal.h"
#include "files/settings.h"
#include "files/text.h"
#include "signal/signal_scale.h"
#include "signal/true_times.h"

namespace carvelo {
namespace {

constexpr std::string_view CsvColumns = "index,time_s,code,volts";
// The four fields of a row, or fewer when it has not four.
struct RowFields {
  std::array<std::string_view, 4> field;
  bool four = false;
};

RowFields SplitRow(std::string_view line) {
  RowFields row;
  for (std::size_t i = 0; i < 3; ++i) {
    const std::size_t comma = line.find(',');
    if (comma == std::string_view::npos) return row;
    row.field[i] = line.substr(0, comma);
    line.remove_prefix(comma + 1);
  }
  row.field[3] = line;
  row.four = line.find(',') == std::string_view::npos;
  return row;
}

std::span<const PacingGap> GapsOf(const StoredSignal& signal) {
  return signal.report ? std::span<const PacingGap>(signal.report->gaps)
                       : std::span<const PacingGap>();
}

// Where a sample stands, in periods from the first: its index and the periods
// lost before it.
std::int64_t TruePosition(const StoredSignal& signal, std::size_t index) {
  return static_cast<std::int64_t>(index) +
         TrueTimes(signal.frequency, GapsOf(signal)).PeriodsBefore(index);
}

// Where the sample times count from: the trigger sample, or the first.
std::int64_t TimeOrigin(const StoredSignal& signal) {
  return signal.trigger ? TruePosition(signal, signal.trigger->index) : 0;
}

}  // namespace

bool IsCarveloCsv(std::string_view firstLine) {
  return firstLine.starts_with("# " + std::string(FormatKey) + ":");
}

CsvText CarveloCsvText(const StoredSignal& signal) {
  std::string header;
  for (const std::string& line : SettingsLines(signal)) header += "# " + line + '\n';
  header += CsvColumns;
  header += '\n';
  const std::vector<std::string> codeTexts =
      CodeTexts(ScaleOf(signal.table[RangeFactorIndex], signal.table[ResolutionFactorIndex]));
  const TimeWriter times(signal.frequency);
  const std::int64_t origin = TimeOrigin(signal);
  // Each sample at its true time: k and the periods lost before it.
  const std::span<const PacingGap> gaps = GapsOf(signal);
  auto gap = gaps.begin();
  std::int64_t lost = 0;
  // Room for the longest rows, left unset: each byte is written once.
  CsvText text;
  text.bytes = std::make_unique_for_overwrite<char[]>(header.size() + SampleCount * RowRoom);
  char* at = std::copy(header.begin(), header.end(), text.bytes.get());
  for (std::size_t k = 0; k < SampleCount; ++k) {
    for (; gap != gaps.end() && gap->index <= k; ++gap) lost += gap->periods;
    at = PutIndex(at, k);
    *at++ = ',';
    at = times.Put(at, static_cast<std::int64_t>(k) + lost - origin);
    const std::string& code = codeTexts.at(signal.table[FirstSampleIndex + k]);
    at = std::copy(code.begin(), code.end(), at);
    *at++ = '\n';
  }
  text.size = static_cast<std::size_t>(at - text.bytes.get());
  return text;
}

void WriteCarveloCsv(const std::string& path, const StoredSignal& signal) {
  const CsvText text = CarveloCsvText(signal);
  TemporaryFile file(path);
  file.Write(text.View());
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
  const std::vector<std::string> codeTexts = CodeTexts(scale);
  const TimeWriter timeWriter(parsed.signal.frequency);
  const std::int64_t origin = TimeOrigin(parsed.signal);
  const TrueTimes sampleTimes(parsed.signal.frequency, GapsOf(parsed.signal));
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
    const RowFields row = SplitRow(*line);
    if (!row.four) FailAtLine(path, number, "4 colonnes attendues");
    const auto& fields = row.field;
    const auto index = ParseNumber<std::uint64_t>(fields[0]);
    if (!index) FailAtLine(path, number, "index incorrect " + Quoted(fields[0]));
    // As written, the time is the index's: no need to parse it. Only an
    // index of the table has one: any other could overflow the sum.
    std::optional<double> time;
    if (*index < SampleCount) {
      char written[48];
      const std::int64_t fromOrigin =
          sampleTimes.PeriodsBefore(*index) + static_cast<std::int64_t>(*index) - origin;
      if (std::string_view(written, timeWriter.Put(written, fromOrigin)) == fields[1]) {
        time = static_cast<double>(fromOrigin) / parsed.signal.frequency;
      }
    }
    if (!time) time = ParseNumber<double>(fields[1]);
    if (!time) FailAtLine(path, number, "temps incorrect " + Quoted(fields[1]));
    const auto code = ParseNumber<std::uint32_t>(fields[2]);
    if (!code) FailAtLine(path, number, "code incorrect " + Quoted(fields[2]));
    if (*code > highest) {
      FailAtLine(path, number,
                 "le code " + std::string(fields[2]) + " ne tient pas sur " +
                     std::to_string(parsed.bits) + " bits (0 à " + std::to_string(highest) + ")");
    }
    // As written, the volts are the code's own: no need to parse them.
    const std::string_view codeText = codeTexts[*code];
    const bool asWritten = codeText.substr(codeText.rfind(',') + 1) == fields[3];
    const auto value = asWritten
                           ? std::optional<double>(scale.Volts(static_cast<std::uint16_t>(*code)))
                           : ParseReal(Trimmed(fields[3]));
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

  if (rows == 0) Fail(path, "le fichier ne contient aucun échantillon après ses réglages");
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
    foreign.frequency = times.size() < 2 ? parsed.signal.frequency : RateOfTimes(times);
    if (foreign.frequency == 0) {
      Fail(path, "les temps de la colonne time_s ne donnent pas une fréquence de 1 à " +
                     std::to_string(HighestRate) + " Hz");
    }
    foreign.remarks = {"ses lignes ne sont plus les " + std::to_string(SampleCount) +
                           " échantillons que dit son en-tête (" + why + ")",
                       "lu comme un CSV de tensions quelconque, ses colonnes time_s et volts en "
                       "signal de 12 bits sur ±10 V à " +
                           std::to_string(foreign.frequency) + " Hz"};
    return ForeignSignal(path, foreign);
  }
  if (edited > 0) {
    // The range as the user reads it, with a decimal comma.
    std::string rangeText(RangeVoltsOf(parsed.signal.table[RangeFactorIndex]));
    std::replace(rangeText.begin(), rangeText.end(), '.', ',');
    parsed.signal.notice = Quoted(PrintableText(FileName(path))) + " : " + std::to_string(edited) +
                           (edited == 1 ? " tension ne correspond plus à son code"
                                        : " tensions ne correspondent plus à leur code") +
                           " (ligne " + std::to_string(firstEdited) +
                           (edited == 1 ? "" : " la première") +
                           ") : les tensions sont gardées, au calibre ±" + rangeText + " V sur " +
                           std::to_string(parsed.bits) + " bits";
  }
  return std::move(parsed.signal);
}

}  // namespace carvelo
