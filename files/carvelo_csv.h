#pragma once

#include <string>
#include <string_view>

#include "signal/signal_table.h"

// Carvelo's own CSV: the settings as "# key: value" lines, then one row per
// sample, "index,time_s,code,volts", time_s the sample's true time, the
// periods lost before it counted. Read back, it gives exactly the table it
// was written from.
namespace carvelo {

// Whether a file's text starts as a Carvelo CSV does (a byte order mark
// removed).
bool IsCarveloCsv(std::string_view text);

void WriteCarveloCsv(const std::string& path, const StoredSignal& signal);
StoredSignal ParseCarveloCsv(std::string_view path, std::string_view text);

}  // namespace carvelo
