/*
 * Splits a CSV line into at most four trimmed, unquoted fields, ignoring separators inside double
 * quotes, and counts fields only up to the last non-empty one, so trailing padding disappears.
 * SingleCell recovers one cell from a line a spreadsheet saved, and NamedSeparator reads a "sep="
 * line.
 */
#include "files/csv_fields.h"

#include <algorithm>

#include "files/file_error.h"
#include "files/text.h"

namespace carvelo {

CsvFields SplitFields(std::string_view line, char separator) {
  CsvFields row;
  bool quoted = false;
  std::size_t start = 0;
  std::size_t fields = 0;
  const auto add = [&](std::size_t end) {
    std::string_view field = Trimmed(line.substr(start, end - start));
    // Quotes are removed only when the trimmed field starts and ends with them; doubled quotes
    // inside are left as they are.
    if (field.size() >= 2 && field.front() == '"' && field.back() == '"') {
      field = Trimmed(field.substr(1, field.size() - 2));
    }
    if (fields < row.field.size()) row.field[fields] = field;
    ++fields;
    // Empty fields count once a field after them is not.
    if (!field.empty()) row.count = fields;
  };
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] == '"') {
      quoted = !quoted;
    } else if (line[i] == separator && !quoted) {
      add(i);
      start = i + 1;
    }
  }
  // The text after the last separator is a field too: "1;2;;" split on ';' gives count 2.
  add(line.size());
  return row;
}

std::string SingleCell(std::string_view line) {
  line = Trimmed(line);
  const auto padding = [](std::string_view rest) {
    return rest.find_first_not_of(",;\t ") == std::string_view::npos;
  };
  if (line.starts_with('"')) {
    std::string cell;
    for (std::size_t i = 1; i < line.size(); ++i) {
      if (line[i] != '"') {
        cell += line[i];
      } else if (i + 1 < line.size() && line[i + 1] == '"') {
        cell += '"';
        ++i;
      } else {
        // A closing quote followed by anything but padding returns the whole trimmed line, quotes
        // included.
        if (padding(line.substr(i + 1))) return cell;
        break;
      }
    }
    return std::string(line);
  }
  // A line of nothing but padding gives an empty cell.
  const std::size_t end = line.find_last_not_of(",;\t ");
  return std::string(line.substr(0, end == std::string_view::npos ? 0 : end + 1));
}

std::optional<char> NamedSeparator(std::string_view path, std::string_view line,
                                   std::size_t number) {
  // Blanks around, but a tab after "sep=" is the separator it names.
  line.remove_prefix(std::min(line.find_first_not_of(" \t"), line.size()));
  if (!line.starts_with("sep=")) return {};
  std::string_view value = line.substr(4);
  // Only spaces and '\r' are trimmed, so "sep=\t" keeps its tab; a value of spaces alone becomes
  // empty and is refused.
  value.remove_suffix(value.size() - (value.find_last_not_of(" \r") + 1));
  if (value.size() != 1 || (value[0] != ',' && value[0] != ';' && value[0] != '\t')) {
    FailAtLine(path, number,
               "séparateur " + Quoted(value) + " inconnu ; « , », « ; » ou tabulation");
  }
  return value[0];
}

}  // namespace carvelo
