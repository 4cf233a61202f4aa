#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace carvelo {

// The values excerpt of the stored signal: 31 lines of ten table words from
// word 500 on (samples 498 to 807), each number followed by two blanks.
std::vector<std::string> ListedValueLines();
// The same of any table's words, from its word 0: ListedWords of them at
// least.
inline constexpr std::size_t ListedWords = 810;
std::vector<std::string> ListedValueLines(std::span<const std::uint16_t> table);

}  // namespace carvelo
