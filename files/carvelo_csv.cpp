/*
 * Writes and reads Carvelo's own CSV: "# key: value" setting lines, the column line
 * "index,time_s,code,volts", then one row per sample. Writing builds the whole text and commits it
 * through a TemporaryFile. Reading parses the settings, finds the column separator, then fills the
 * signal's table from the rows, with the fast row reader over buffered whole lines and the
 * per-line reader for anything else. A file whose rows no longer match its header is read again as
 * a foreign voltage CSV; otherwise edited volts and a cut gaps line become notices on the signal.
 */
#include "files/carvelo_csv.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "files/atomic_write.h"
#include "files/csv_fields.h"
#include "files/file_error.h"
#include "files/foreign_csv.h"
#include "files/foreign_signal.h"
#include "files/settings.h"
#include "files/text.h"
#include "signal/signal_scale.h"

namespace carvelo {
namespace {

constexpr std::string_view CsvColumns = "index,time_s,code,volts";

}  // namespace

// A spreadsheet may have put the line in one cell; it is a Carvelo CSV when that cell starts with
// "# ", the format key and a colon.
bool IsCarveloCsv(std::string_view firstLine) {
  return SingleCell(firstLine).starts_with("# " + std::string(FormatKey) + ":");
}

// Comma, semicolon and tab are tried in that order; a named separator limits the search to it.
// Nothing is returned unless the line splits into exactly the four column names.
std::optional<char> ColumnsSeparator(std::string_view line, std::optional<char> named) {
  for (const char separator : {',', ';', '\t'}) {
    if (named && separator != *named) continue;
    const CsvFields fields = SplitFields(line, separator);
    if (fields.count == 4 && fields.field[0] == "index" && fields.field[1] == "time_s" &&
        fields.field[2] == "code" && fields.field[3] == "volts") {
      return separator;
    }
  }
  return {};
}

CsvText CarveloCsvText(const StoredSignal& signal) {
  std::string header;
  for (const std::string& line : SettingsLines(signal)) header += "# " + line + '\n';
  header += CsvColumns;
  header += '\n';
  return SignalCsvText(signal, header, PlainCsv);
}

void WriteCarveloCsv(const std::string& path, const StoredSignal& signal) {
  const CsvText text = CarveloCsvText(signal);
  TemporaryFile file(path);
  file.Write(text.View());
  file.Commit();
}

StoredSignal ParseCarveloCsv(std::string_view path, TextLines& lines, std::optional<char> named) {
  std::vector<Setting> settings;
  std::optional<std::string_view> line = lines.Next();
  std::size_t gapsKept = 0;
  bool gapsCut = false;
  // Each setting's line, in a cell of its own once a spreadsheet saved it.
  for (; line; line = lines.Next()) {
    const std::string cell = SingleCell(*line);
    // The first line not starting with '#' ends the settings and stays in `line` for the column
    // check.
    if (!cell.starts_with('#')) break;
    auto setting = SettingLine(std::string_view(cell).substr(1), lines.LineNumber());
    if (!setting) {
      FailAtLine(path, lines.LineNumber(), "réglage illisible, « # clé: valeur » attendu");
    }
    if (setting->key == "gaps" && cell.size() == LongestSpreadsheetCell) {
      // Cut by a spreadsheet, the last gap perhaps in the middle of its
      // periods: the gaps before it keep their places, the periods of the
      // others stay counted in lost_periods, without a place.
      const std::size_t last = setting->value.rfind(' ');
      // From "3:1 70:2 140:" the cut to the last space leaves "3:1 70:2", and its colons give 2
      // gaps kept; a value with no space keeps none.
      setting->value.resize(last == std::string::npos ? 0 : last);
      gapsKept =
          static_cast<std::size_t>(std::count(setting->value.begin(), setting->value.end(), ':'));
      gapsCut = true;
    }
    settings.push_back(std::move(*setting));
  }
  // The first setting read must be the format line.
  CheckFormat(path, SettingsPlace::CsvLines, settings.front());
  Settings parsed = ParseSettings(path, SettingsPlace::CsvLines, settings);
  const std::optional<char> separator = line ? ColumnsSeparator(*line, named) : std::nullopt;
  if (!separator) {
    // When the file ends after its settings, the column line expected is the one after the last,
    // hence the added 1.
    FailAtLine(path, lines.LineNumber() + (line ? 0 : 1),
               "ligne des colonnes " + Quoted(CsvColumns) + " attendue");
  }

  CsvRowReader rowReader(parsed.signal, *separator);
  const SignalScale& scale = rowReader.Scale();
  const double step = scale.StepVolts();
  const std::uint32_t highest = scale.TopCode();
  auto sample = parsed.signal.table.begin() + FirstSampleIndex;
  // For a file whose rows are no longer its header's, what a foreign reader
  // takes of it: the first and last times, and each row's volts, which are
  // its code's but where they were edited.
  double firstTime = 0;
  double lastTime = 0;
  std::vector<std::pair<std::size_t, double>> otherVolts;
  std::string renumbered;
  std::size_t backwardsLine = 0;
  std::size_t edited = 0;
  std::size_t firstEdited = 0;
  std::size_t rows = 0;
  bool more = false;
  const auto take = [&](const CsvRow& row, std::size_t number) {
    // Only the first index out of order is kept, for the message.
    if (row.index != rows && renumbered.empty()) {
      renumbered = "ligne " + std::to_string(number) + ", index " + std::to_string(row.index) +
                   " au lieu de " + std::to_string(rows);
    }
    if (rows == 0) firstTime = row.time;
    // The line of the first row whose time does not grow, kept for a failure if the rows turn out
    // not to match the header.
    if (rows > 0 && row.time <= lastTime && backwardsLine == 0) backwardsLine = number;
    lastTime = row.time;
    std::uint16_t kept = row.code;
    // Volts not exactly their code's are kept aside, for a read as a foreign file.
    if (!row.asWritten && row.volts != scale.Volts(row.code)) {
      otherVolts.emplace_back(rows, row.volts);
    }
    // Volts within half a step still read as their code. Beyond that the code is recomputed: with
    // 12 bits, volts of three steps below zero give 2048 − 3 = 2045, clamped to 0 up to the top
    // code.
    if (!row.asWritten && !(std::abs(row.volts - scale.Volts(kept)) <= step / 2)) {
      // The volts were edited: the code they read as, clipped as the
      // converter clips.
      const double nearest =
          std::round(row.volts / step) + static_cast<double>(1u << (parsed.bits - 1));
      kept = static_cast<std::uint16_t>(std::clamp(nearest, 0.0, static_cast<double>(highest)));
      if (edited++ == 0) firstEdited = number;
    }
    *sample++ = kept;
    ++rows;
  };
  for (;;) {
    // The rows as Carvelo writes them, straight from the text read so far.
    const std::string_view ahead = lines.Buffered();
    const char* at = ahead.data();
    // The whole lines only.
    const char* const end = at + (ahead.rfind('\n') + 1);
    std::size_t taken = 0;
    CsvRow row;
    for (const char* next;
         rows < SampleCount && at < end && (next = rowReader.ReadWritten(at, end, rows, row));
         at = next) {
      take(row, lines.LineNumber() + ++taken);
    }
    // Moves past the bytes taken and counts their lines, so the line numbers that follow stay
    // right.
    lines.Skip(static_cast<std::size_t>(at - ahead.data()), taken);
    // Any other line, or the next block of the file.
    line = lines.Next();
    if (!line) break;
    // Blank lines, and a spreadsheet's empty rows, are nothing.
    if (line->find_first_not_of(" \t\r,;") == std::string_view::npos) continue;
    const std::size_t number = lines.LineNumber();
    // A non-blank line once the table is full means more rows than the header holds.
    if (rows == SampleCount) {
      more = true;
      break;
    }
    take(rowReader.Read(path, *line, number), number);
  }

  if (rows == 0) Fail(path, "le fichier ne contient aucun échantillon après ses réglages");
  // A count other than the header's, more rows, or an index out of order makes the file foreign,
  // unless time goes backwards, which fails.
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
    foreign.values.reserve(rows);
    auto other = otherVolts.begin();
    for (std::size_t row = 0; row < rows; ++row) {
      const std::uint16_t code = parsed.signal.table[FirstSampleIndex + row];
      const bool edited = other != otherVolts.end() && other->first == row;
      // Volts are divided by 10, so the ±10 V of the remark map to ±1.
      foreign.values.push_back((edited ? (other++)->second : scale.Volts(code)) / 10);
    }
    foreign.total = rows;
    foreign.atLeast = more;
    // Fewer than two rows give no rate from times, so the header's frequency stands; a rate of 0
    // from the times fails.
    foreign.frequency = rows < 2 ? parsed.signal.frequency : RateOfTimes(firstTime, lastTime, rows);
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
  std::vector<std::string> notices;
  if (gapsCut) {
    notices.push_back("sa liste des trous a été coupée à " +
                      std::to_string(LongestSpreadsheetCell) +
                      " caractères (par un tableur) : les " + std::to_string(gapsKept) +
                      " premiers gardent leur place, les périodes des autres restent comptées "
                      "sans place");
  }
  if (edited > 0) {
    notices.push_back(
        EditedVoltsNotice(edited, firstEdited, parsed.signal.table[RangeFactorIndex], parsed.bits));
  }
  for (const std::string& notice : notices) {
    // The first notice is prefixed with the quoted file name and " : ", the others with " ; ".
    parsed.signal.notice +=
        (parsed.signal.notice.empty() ? Quoted(PrintableText(FileName(path))) + " : "
                                      : std::string(" ; ")) +
        notice;
  }
  return std::move(parsed.signal);
}

// With 1 edited the message is singular; with 3 it is plural and names the line of "la première".
std::string EditedVoltsNotice(std::uint64_t edited, std::uint64_t firstLine,
                              std::uint16_t rangeFactor, int bits) {
  // The range as the user reads it, with a decimal comma.
  std::string range(RangeVoltsOf(rangeFactor));
  // The range text takes a decimal comma, as a French reader writes it.
  std::replace(range.begin(), range.end(), '.', ',');
  return std::to_string(edited) +
         (edited == 1 ? " tension ne correspond plus à son code"
                      : " tensions ne correspondent plus à leur code") +
         " (ligne " + std::to_string(firstLine) + (edited == 1 ? "" : " la première") +
         ") : les tensions sont gardées, au calibre ±" + range + " V sur " + std::to_string(bits) +
         " bits";
}

}  // namespace carvelo
