#pragma once

#include <string>
#include <string_view>

#include "files/csv_rows.h"
#include "signal/signal_table.h"

// Carvelo's CSV written for French spreadsheets: the same settings and rows,
// with ';' between the fields and decimal commas, the one form that a
// spreadsheet set to French takes as numbers (a decimal point makes its
// times text, or dates). Each settings line stays in a cell of its own, its
// values written as in Carvelo's own CSV. Carvelo reads it back as its own.
namespace carvelo {

// A line that holds one cell: quoted, its quotes doubled, when it has a
// character a spreadsheet could cut it at.
std::string SpreadsheetCell(std::string_view text);

CsvText SpreadsheetCsvText(const StoredSignal& signal);
void WriteSpreadsheetCsv(const std::string& path, const StoredSignal& signal);

}  // namespace carvelo
