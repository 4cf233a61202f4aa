#include "files/foreign_csv.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "files/file_error.h"
#include "files/foreign_signal.h"
#include "files/settings.h"
#include "files/text.h"

namespace carvelo {
namespace {

// The acquisition's own default, for a column of volts that gives no times.
constexpr std::uint32_t UntimedRate = 25'000;

}  // namespace

StoredSignal ParseForeignCsv(std::string_view path, std::string_view text) {
  const std::vector<std::string_view> lines = Lines(text);
  std::size_t first = 0;
  while (first < lines.size() && Trimmed(lines[first]).empty()) ++first;
  if (first == lines.size()) Fail(path, "le fichier ne contient aucune valeur");
  const std::string_view sample = lines[first];
  const char separator = sample.find(';') != std::string_view::npos    ? ';'
                         : sample.find('\t') != std::string_view::npos ? '\t'
                                                                       : ',';

  std::size_t columns = Fields(sample, separator).size();
  if (columns > 2) {
    FailAtLine(path, first + 1,
               "format inconnu : " + std::to_string(columns) +
                   " colonnes, un CSV de tensions en a une (volts) ou deux (temps, volts)");
  }
  const auto numbers = [&](std::string_view line) {
    std::vector<double> row;
    for (const std::string_view field : Fields(line, separator)) {
      const auto value = ParseNumber<double>(Trimmed(field));
      if (!value) return std::vector<double>{};
      row.push_back(*value);
    }
    return row;
  };
  // A first line that is not all numbers names the columns.
  if (numbers(sample).empty()) ++first;

  std::vector<double> values;
  double firstTime = 0;
  std::uint32_t frequency = UntimedRate;
  std::size_t rows = 0;
  for (std::size_t at = first; at < lines.size(); ++at) {
    if (Trimmed(lines[at]).empty()) continue;
    const std::vector<double> row = numbers(lines[at]);
    if (row.size() != columns) {
      FailAtLine(path, at + 1,
                 std::to_string(columns) +
                     (columns == 1 ? " nombre attendu" : " nombres attendus") +
                     ", avec un point décimal : " + Quoted(lines[at]));
    }
    if (columns == 2 && rows == 0) firstTime = row[0];
    if (columns == 2 && rows == 1) {
      const double step = row[0] - firstTime;
      const double rate = step > 0 ? std::round(1 / step) : 0;
      if (rate < 1 || rate > HighestRate) {
        FailAtLine(path, at + 1, "pas de temps incorrect (de 1 µs à 1 s, croissant)");
      }
      frequency = static_cast<std::uint32_t>(rate);
    }
    if (values.size() < SampleCount) values.push_back(row.back() / 10);
    ++rows;
  }
  if (rows == 0) Fail(path, "le fichier ne contient aucune valeur");
  return ForeignSignal(path, values, rows, frequency);
}

}  // namespace carvelo
