#pragma once

#include <string_view>

#include "signal/signal_table.h"

// Other tools' columns of volts: one column (volts) or two (time, volts),
// separated by commas, semicolons or tabs, a first line of names allowed.
namespace carvelo {

StoredSignal ParseForeignCsv(std::string_view path, std::string_view text);

}  // namespace carvelo
