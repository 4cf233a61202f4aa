#include "signal/values_listing.h"

#include <cstddef>

#include "signal/decimal.h"
#include "signal/signal_table.h"

namespace carvelo {

namespace {

constexpr std::size_t FirstListedWord = 500;
constexpr std::size_t ListedLines = 31;
constexpr std::size_t WordsPerLine = 10;

}  // namespace

std::vector<std::string> ListedValueLines() {
  std::vector<std::string> lines;
  for (std::size_t line = 0; line < ListedLines; ++line) {
    std::string text;
    for (std::size_t column = 0; column < WordsPerLine; ++column) {
      text += IntegerToText(SignalTable[FirstListedWord + WordsPerLine * line + column]);
      text += "  ";
    }
    lines.push_back(std::move(text));
  }
  return lines;
}

}  // namespace carvelo
