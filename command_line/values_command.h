#pragma once

#include <string>

#include "command_line/command_line.h"

namespace carvelo {

// `carvelo valeurs FILE`: the file's settings, its count of samples and every
// gap included, then the values window's 31 lines of its first samples. Of a
// recording longer than the stored table, only the start is read; a
// snapshot is read whole, checked as when it is opened. Throws
// SignalFileError.
int PrintValues(const std::string& path, const Streams& streams);

}  // namespace carvelo
