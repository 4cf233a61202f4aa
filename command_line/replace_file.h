#pragma once

#include <string>
#include <string_view>

namespace carvelo {

// Writes `text` to a temporary file beside `path` and renames it into place:
// the file at `path` is either left as it was or whole. Throws
// SignalFileError, naming the file and why in French.
void ReplaceFile(const std::string& path, std::string_view text);

}  // namespace carvelo
