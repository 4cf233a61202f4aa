#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/text_lines.h"

// How another tool's CSV is read: one column (volts) or two (time, volts),
// separated by commas, semicolons or tabs, with a decimal point or a decimal
// comma, numbers in quotes or with a leading '+', a first line of names, a
// "sep=;" line and trailing separators allowed, as French spreadsheets export
// them, an empty row or the empty fields that pad a row being nothing. Every way of reading the
// file is tried on every row read; a file that reads two ways with different values is refused,
// naming the first line where they part and both readings, rather than guessed.
namespace carvelo {

struct CsvColumns {
  char separator = ',';
  char decimal = '.';
  // 1: volts; 2: time in seconds, then volts.
  int columns = 0;
  // At most SampleCount rows; times only with two columns, strictly rising.
  std::vector<double> times;
  std::vector<double> volts;
  // More rows followed the SampleCount read.
  bool more = false;
};

// Reads the rows the signal keeps, from the lines' current place on, with
// the separator a "sep=" line named, if one did before. Throws
// SignalFileError with the line at fault.
CsvColumns JudgeColumns(std::string_view path, TextLines& lines, std::optional<char> named = {});

// The reading in the user's words: "deux colonnes séparées par « ; », à
// virgule décimale".
std::string DescribeReading(const CsvColumns& columns);

}  // namespace carvelo
