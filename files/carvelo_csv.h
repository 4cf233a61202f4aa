#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "files/text_lines.h"
#include "signal/signal_table.h"

// Carvelo's own CSV: the settings as "# key: value" lines, then one row per
// sample, "index,time_s,code,volts". Read back, it gives exactly the table it
// was written from.
//
// Edited elsewhere: a row whose volts no longer match its code (by more than
// half a step) gives the code of its volts, at the file's range and
// resolution, clipped as the converter clips; rows added, removed or
// renumbered make the file a foreign one, read from its time_s and volts
// columns. The notice says which, and why.
namespace carvelo {

// Whether a file's first line is that of a Carvelo CSV.
bool IsCarveloCsv(std::string_view firstLine);

// The whole file's text, made in one buffer.
struct CsvText {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view View() const { return {bytes.get(), size}; }
};
CsvText CarveloCsvText(const StoredSignal& signal);
void WriteCarveloCsv(const std::string& path, const StoredSignal& signal);

// Reads the lines from the first.
StoredSignal ParseCarveloCsv(std::string_view path, TextLines& lines);

}  // namespace carvelo
