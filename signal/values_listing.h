#pragma once

#include <string>
#include <vector>

namespace carvelo {

// The values excerpt of the stored signal: 31 lines of ten table words from
// word 500 on (samples 498 to 807), each number followed by two blanks.
std::vector<std::string> ListedValueLines();

}  // namespace carvelo
