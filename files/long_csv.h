#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>

#include "files/input_file.h"
#include "signal/long_signal.h"

// Carvelo's CSV of any length, read where it lies: its settings ("#" lines
// before the columns, and any after the last row), then one row per sample.
// The pass over the rows checks each of them as the snapshot's reader does
// and keeps where every 256th row starts, so that a row is later found
// without reading those before it. The true times come from the settings'
// gaps; the time_s column is not read. The CSV for French spreadsheets reads
// the same way, and so does either as a spreadsheet saves it back in UTF-8:
// a "sep=" line, settings lines quoted and padded, fields quoted, volts with
// either decimal mark, empty rows.
namespace carvelo {

// Nothing (the file left with the caller, for the stored signal's readers)
// when the file is not UTF-8 text whose first line (after a "sep=" line) is
// a Carvelo CSV's, when it is a recording's, or when a spreadsheet cut one
// of its settings lines. Throws SignalFileError for settings in error.
std::unique_ptr<LongSignal> OpenLongCsv(std::unique_ptr<InputFile>& file);

// Thrown by the pass when the rows are no longer those its settings
// announce (renumbered, added, or more of them), with how many there are: the
// file is then another tool's columns, which the snapshot's reader reads.
class CsvRowsDiffer : public std::runtime_error {
 public:
  explicit CsvRowsDiffer(std::uint64_t rows)
      : std::runtime_error("lignes autres que celles de l'en-tête"), rows_(rows) {}
  std::uint64_t Rows() const { return rows_; }

 private:
  std::uint64_t rows_;
};

}  // namespace carvelo
