/*
 * Works out how another tool's CSV is to be read by following every separator and decimal-mark
 * reading through the same rows at once. JudgeColumns builds one Candidate per Reading, keeping
 * only those with a separator a "sep=" line named, and hands each non-blank line to every live
 * candidate that still needs rows. A candidate that meets a bad row records why and at which line,
 * then drops out. At the end the surviving readings must agree value for value; otherwise the file
 * is refused at the first row where they differ. If none survive, the failure reported is the one
 * that got furthest.
 */
#include "files/column_judgement.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <optional>

#include "files/csv_fields.h"
#include "files/file_error.h"
#include "files/text.h"
#include "signal/signal_table.h"

namespace carvelo {
namespace {

struct Reading {
  char separator;
  char decimal;
};

// Every reading tried, the plainest first: when none fits, the one that went
// furthest speaks, and on a tie the plainer one.
constexpr std::array<Reading, 5> Readings{
    {{',', '.'}, {';', '.'}, {';', ','}, {'\t', '.'}, {'\t', ','}}};

// One reading followed through the rows.
struct Candidate {
  // Holds nothing once Fail has run; lineOf runs parallel to volts, giving each kept row's line in
  // the file.
  CsvColumns columns;
  std::vector<std::uint32_t> lineOf;
  // Only the first non-blank row may fail to parse as numbers, and is then skipped as a line of
  // names.
  bool namesAllowed = true;
  bool failed = false;
  // Zero when the failure belongs to no line, such as a file with no values; candidates are ranked
  // by this line when none fits.
  std::size_t failLine = 0;
  std::string failure;

  void Fail(std::size_t line, std::string why) {
    failed = true;
    failLine = line;
    failure = std::move(why);
    columns.times = {};
    columns.volts = {};
    lineOf = {};
  }
};

// A number as the messages write it, with a decimal comma.
std::string French(double value) {
  // Every '.' that NumberText writes becomes ','.
  std::string text = NumberText(value);
  for (char& c : text) {
    if (c == '.') c = ',';
  }
  return text;
}

std::string SeparatorName(char separator) {
  switch (separator) {
    case ';':
      return "des points-virgules";
    case '\t':
      return "des tabulations";
    default:
      return "des virgules";
  }
}

// Parses up to three fields, keeping the first two; a non-number in the third also fails the row
// or makes it the names line.
void TakeRow(Candidate& candidate, std::string_view line, std::size_t number) {
  CsvColumns& columns = candidate.columns;
  const CsvFields row = SplitFields(line, columns.separator);
  // Nothing but separators: an empty row of a spreadsheet.
  if (row.count == 0) return;
  std::array<double, 2> values{};
  const std::size_t kept = std::min<std::size_t>(row.count, 2);
  for (std::size_t i = 0; i < std::min<std::size_t>(row.count, 3); ++i) {
    const std::optional<double> value = ParseReal(row.field[i], columns.decimal);
    // The first time only, the whole row is skipped and no column count is fixed.
    if (!value) {
      // The first line may name the columns.
      if (candidate.namesAllowed) {
        candidate.namesAllowed = false;
        return;
      }
      return candidate.Fail(number, Quoted(row.field[i]) + " n'est pas un nombre");
    }
    if (std::isnan(*value)) {
      return candidate.Fail(number, "valeur non numérique " + Quoted(row.field[i]));
    }
    if (i < kept) values[i] = *value;
  }
  // Any numeric row ends the chance of a names line, even when it is a later row that fails.
  candidate.namesAllowed = false;
  const auto count = static_cast<int>(row.count);
  // The first numeric row fixes the column count for all that follow.
  if (columns.columns == 0) {
    if (count > 2) {
      return candidate.Fail(number, "format inconnu : " + std::to_string(count) +
                                        " colonnes, un CSV de tensions en a une (volts) ou "
                                        "deux (temps, volts)");
    }
    columns.columns = count;
  } else if (count != columns.columns) {
    return candidate.Fail(number, Quoted(Trimmed(line)) + " donne " + std::to_string(count) +
                                      (count == 1 ? " colonne" : " colonnes") +
                                      ", les lignes d'avant " + std::to_string(columns.columns));
  }
  if (columns.columns == 2) {
    const double time = values[0];
    if (!std::isfinite(time))
      return candidate.Fail(number, "temps incorrect " + Quoted(row.field[0]));
    // Times must rise strictly: an equal time is "n'avance pas", a smaller one "recule".
    if (!columns.times.empty() && time <= columns.times.back()) {
      return candidate.Fail(number,
                            std::string(time < columns.times.back() ? "le temps recule : "
                                                                    : "le temps n'avance pas : ") +
                                French(time) + " s après " + French(columns.times.back()) + " s");
    }
    columns.times.push_back(time);
  }
  // The volts are the last column: values[0] with one column, values[1] with two.
  columns.volts.push_back(values[columns.columns - 1]);
  candidate.lineOf.push_back(static_cast<std::uint32_t>(number));
}

// The times of a reading give a frequency the card's files can carry.
void CheckRate(Candidate& candidate) {
  const CsvColumns& columns = candidate.columns;
  // Needs two times; as they strictly rise, span is positive.
  if (columns.columns != 2 || columns.times.size() < 2) return;
  const double span = columns.times.back() - columns.times.front();
  // Rows per second over the whole span, e.g. 1001 times from 0 to 0.1 s give round(1000 / 0.1) =
  // 10000; a result outside 1 to 1e6 fails at the last row kept.
  const double rate = std::round(static_cast<double>(columns.times.size() - 1) / span);
  if (!(rate >= 1 && rate <= 1e6)) {
    candidate.Fail(candidate.lineOf.back(),
                   "pas de temps moyen de " +
                       French(span / static_cast<double>(columns.times.size() - 1)) +
                       " s ; de 0,000001 à 1 s attendu");
  }
}

std::string DescribeRow(const CsvColumns& columns, std::size_t row) {
  if (columns.columns == 1) return French(columns.volts[row]) + " V";
  return French(columns.volts[row]) + " V à " + French(columns.times[row]) + " s";
}

// Separator and decimal are not compared, only what they read.
bool SameValues(const CsvColumns& a, const CsvColumns& b) {
  return a.columns == b.columns && a.times == b.times && a.volts == b.volts;
}

}  // namespace

std::string DescribeReading(const CsvColumns& columns) {
  const std::string decimal = columns.decimal == ',' ? "à virgule décimale" : "à point décimal";
  if (columns.columns == 1) return "une colonne de volts " + decimal;
  return "deux colonnes (temps, volts) séparées par " + SeparatorName(columns.separator) + ", " +
         decimal;
}

CsvColumns JudgeColumns(std::string_view path, TextLines& lines, std::optional<char> named) {
  std::vector<Candidate> candidates;
  std::optional<std::string_view> line = lines.Next();
  while (line && Trimmed(*line).empty()) line = lines.Next();
  if (!named && line) {
    named = NamedSeparator(path, *line, lines.LineNumber());
    if (named) line = lines.Next();
  }
  for (const Reading& reading : Readings) {
    // A named ';' keeps both semicolon readings, one per decimal mark.
    if (named && reading.separator != *named) continue;
    Candidate candidate;
    candidate.columns.separator = reading.separator;
    candidate.columns.decimal = reading.decimal;
    candidates.push_back(std::move(candidate));
  }

  for (; line; line = lines.Next()) {
    if (Trimmed(*line).empty()) continue;
    bool needed = false;
    bool alive = false;
    for (Candidate& candidate : candidates) {
      if (candidate.failed) continue;
      alive = true;
      // A candidate that already holds SampleCount rows takes no more.
      if (candidate.columns.volts.size() == SampleCount) continue;
      needed = true;
      TakeRow(candidate, *line, lines.LineNumber());
    }
    // Every reading has failed, so nothing more can be learned.
    if (!alive) break;
    // All live candidates are full, and this extra row only sets `more`.
    if (!needed) {
      // A row past those kept: only its being there counts.
      for (Candidate& candidate : candidates) candidate.columns.more = true;
      break;
    }
  }

  std::vector<Candidate*> fitting;
  for (Candidate& candidate : candidates) {
    if (!candidate.failed && candidate.columns.volts.empty()) {
      candidate.Fail(0, "le fichier ne contient aucune valeur");
    }
    if (!candidate.failed) CheckRate(candidate);
    if (!candidate.failed) fitting.push_back(&candidate);
  }
  if (fitting.empty()) {
    const Candidate* best = &candidates.front();
    for (const Candidate& candidate : candidates) {
      // The strict > keeps the earlier reading on a tie, which is the plainer one given the order
      // of Readings.
      if (candidate.failLine > best->failLine) best = &candidate;
    }
    if (best->failLine == 0) Fail(path, best->failure);
    FailAtLine(path, best->failLine, best->failure);
  }
  const Candidate& first = *fitting.front();
  for (const Candidate* other : fitting) {
    if (SameValues(first.columns, other->columns)) continue;
    std::size_t row = 0;
    // When column counts differ the readings part at the first row (row stays 0); otherwise this
    // finds the first row whose volts or times differ.
    if (first.columns.columns == other->columns.columns) {
      while (
          row < first.columns.volts.size() && row < other->columns.volts.size() &&
          first.columns.volts[row] == other->columns.volts[row] &&
          (first.columns.columns == 1 || first.columns.times[row] == other->columns.times[row])) {
        ++row;
      }
    }
    // Kept within both candidates' rows, so a reading that ran out early is reported at its last
    // row.
    row = std::min<std::size_t>({row, first.lineOf.size() - 1, other->lineOf.size() - 1});
    FailAtLine(path, std::min(first.lineOf[row], other->lineOf[row]),
               "se lit de deux façons : " + DescribeRow(first.columns, row) + " (" +
                   DescribeReading(first.columns) + "), ou " + DescribeRow(other->columns, row) +
                   " (" + DescribeReading(other->columns) +
                   ") ; une première ligne « sep=; » ou « sep=, » dit laquelle");
  }
  // Every fitting reading gave the same values, so the plainest one is returned.
  return std::move(fitting.front()->columns);
}

}  // namespace carvelo
