#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// A CSV row's fields as spreadsheets write them back: separated outside double
// quotes, quoted or not, every row padded with empty fields to the width of
// the widest, and sometimes a first line "sep=;" naming the separator.
namespace carvelo {

// The most characters LibreOffice keeps in a cell: it cuts a longer settings
// line there when it saves the file back, the list of gaps of an acquisition
// that lost periods in some 6000 places or more.
inline constexpr std::size_t LongestSpreadsheetCell = 65'535;

// The fields of a row, each without the blanks around it and its quotes;
// the empty fields at its end (a spreadsheet's padding) are not counted. At
// most the first four are kept; `count` says how many there were. A row of
// nothing but separators has none.
struct CsvFields {
  std::array<std::string_view, 4> field;
  std::size_t count = 0;
};
CsvFields SplitFields(std::string_view line, char separator);

// A line that holds one cell only, as a spreadsheet saves it: unquoted (""
// inside quotes being one "), without the separators that pad it. Any other
// line comes back without its blanks at either end.
std::string SingleCell(std::string_view line);

// The separator a "sep=X" line names (a comma, a semicolon or a tab);
// nothing for any other line. Throws SignalFileError for another separator.
std::optional<char> NamedSeparator(std::string_view path, std::string_view line,
                                   std::size_t number);

}  // namespace carvelo
