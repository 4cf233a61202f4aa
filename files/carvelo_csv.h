#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "files/csv_rows.h"
#include "files/text_lines.h"
#include "signal/signal_table.h"

// Carvelo's own CSV: the settings as "# key: value" lines, then one row per
// sample, "index,time_s,code,volts", time_s the sample's true time, the
// periods lost before it counted. Read back, it gives exactly the table it
// was written from.
//
// Edited elsewhere: a row whose volts no longer match its code (by more than
// half a step) gives the code of its volts, at the file's range and
// resolution, clipped as the converter clips; rows added, removed or
// renumbered make the file a foreign one, read from its time_s and volts
// columns. The notice says which, and why.
namespace carvelo {

// Whether a file's first line (after a "sep=" line) is that of a Carvelo
// CSV, in a cell of its own once a spreadsheet saved it.
bool IsCarveloCsv(std::string_view firstLine);

// The separator the line of column names, "index,time_s,code,volts", is
// written with, or nothing when it is not that line: the one `named` by a
// "sep=" line, or else a comma, a semicolon or a tab, its names quoted or not.
std::optional<char> ColumnsSeparator(std::string_view line, std::optional<char> named);

CsvText CarveloCsvText(const StoredSignal& signal);
void WriteCarveloCsv(const std::string& path, const StoredSignal& signal);

// Reads the lines from the first setting's. As a spreadsheet saves it back,
// the settings may be quoted and padded with separators, the rows separated
// by semicolons or tabs (`named` by a "sep=" line, or else told by the line
// of column names), their numbers quoted, with decimal commas and U+2212 as
// their minus sign: the file gives back the same table.
StoredSignal ParseCarveloCsv(std::string_view path, TextLines& lines,
                             std::optional<char> named = {});

// The notice of rows whose volts were edited away from their code: "3
// tensions ne correspondent plus à leur code (ligne 12 la première) : les
// tensions sont gardées, au calibre ±10 V sur 12 bits".
std::string EditedVoltsNotice(std::uint64_t edited, std::uint64_t firstLine,
                              std::uint16_t rangeFactor, int bits);

}  // namespace carvelo
