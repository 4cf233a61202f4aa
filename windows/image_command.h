#pragma once

#include <span>
#include <string_view>

namespace carvelo {

// "carvelo image FICHIER SORTIE.png|svg|pdf [--spectre]": the plot window's
// picture of a signal file, or of its spectrum, drawn without a display at
// the window's first size. Exit status 0 done, 1 a file that cannot be read
// or written, 2 a usage error.
bool IsImageCommand(std::string_view word);
int RunImageCommand(const char* programName, std::span<const char* const> arguments);

}  // namespace carvelo
