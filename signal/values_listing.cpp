/*
 * Formats a fixed window of table words as text lines, ten words a line, for the stored signal
 * table or for any table given.
 */
#include "signal/values_listing.h"

#include <cstddef>

#include "signal/decimal.h"
#include "signal/signal_table.h"

namespace carvelo {

namespace {

constexpr std::size_t FirstListedWord = 500;
constexpr std::size_t ListedLines = 31;
constexpr std::size_t WordsPerLine = 10;
// 500 + 31 × 10 = 810: the window ends on the last word a table must have.
static_assert(FirstListedWord + ListedLines * WordsPerLine == ListedWords);

}  // namespace

std::vector<std::string> ListedValueLines() {
  return ListedValueLines(SignalTable);
}

std::vector<std::string> ListedValueLines(std::span<const std::uint16_t> table) {
  std::vector<std::string> lines;
  for (std::size_t line = 0; line < ListedLines; ++line) {
    std::string text;
    for (std::size_t column = 0; column < WordsPerLine; ++column) {
      text += IntegerToText(table[FirstListedWord + WordsPerLine * line + column]);
      text += "  ";
    }
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace carvelo
