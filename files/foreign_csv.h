#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/foreign_signal.h"
#include "files/text_lines.h"
#include "signal/signal_table.h"

// Other tools' columns of volts, as files/column_judgement.h reads them, made
// a 12-bit ±10 V signal.
namespace carvelo {

// Reads the lines from where they stand, with the separator a "sep=" line
// named, if one did before. `remarks` says why the file is read as a foreign
// one, when it is not for want of Carvelo's settings.
StoredSignal ParseForeignCsv(std::string_view path, TextLines& lines,
                             std::optional<char> named = {}, std::vector<std::string> remarks = {});
// The values read, and what is said of them, before they become a table.
ForeignValues ForeignCsvValues(std::string_view path, TextLines& lines,
                               std::optional<char> named = {},
                               std::vector<std::string> remarks = {});

// The sampling frequency that a column of strictly rising times gives, to
// the nearest hertz; 0 with fewer than two times, or when it is not from 1
// to HighestRate Hz.
std::uint32_t RateOfTimes(const std::vector<double>& times);
// The same from the first and last of `count` times.
std::uint32_t RateOfTimes(double first, double last, std::size_t count);

}  // namespace carvelo
