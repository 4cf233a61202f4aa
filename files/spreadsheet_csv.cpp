/*
 * Writes Carvelo's CSV for spreadsheets: each settings line as one "# " cell, then the column
 * names, then SignalCsvText's rows with FrenchCsv, through a temporary file committed at the end.
 */
#include "files/spreadsheet_csv.h"

#include <string_view>

#include "files/atomic_write.h"
#include "files/settings.h"

namespace carvelo {

std::string SpreadsheetCell(std::string_view text) {
  // Text without a separator or quote stays as it is; 'a "b"' becomes '"a ""b"""'.
  if (text.find_first_of(";,\t\"") == std::string_view::npos) return std::string(text);
  std::string quoted = "\"";
  for (const char c : text) {
    quoted += c;
    if (c == '"') quoted += '"';
  }
  return quoted + '"';
}

CsvText SpreadsheetCsvText(const StoredSignal& signal) {
  std::string header;
  for (const std::string& line : SettingsLines(signal))
    header += SpreadsheetCell("# " + line) + '\n';
  header += "index;time_s;code;volts\n";
  return SignalCsvText(signal, header, FrenchCsv);
}

void WriteSpreadsheetCsv(const std::string& path, const StoredSignal& signal) {
  const CsvText text = SpreadsheetCsvText(signal);
  TemporaryFile file(path);
  file.Write(text.View());
  file.Commit();
}

}  // namespace carvelo
