#pragma once

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "files/written_rows.h"
#include "signal/signal_scale.h"
#include "signal/signal_table.h"
#include "signal/true_times.h"

// The sample rows of Carvelo's CSVs, "index,time_s,code,volts": each
// sample's index, its true time from the trigger sample (or the first), its
// code and its volts, written with the separator and decimal mark of the
// file, and read back whatever a spreadsheet made of them.
namespace carvelo {

// How a CSV's fields are told apart and its numbers written: Carvelo's own
// CSV with commas and decimal points; the one for French spreadsheets, which
// take only this form as numbers, with semicolons and decimal commas.
struct CsvDialect {
  char separator;
  char decimal;
};
inline constexpr CsvDialect PlainCsv{',', '.'};
inline constexpr CsvDialect FrenchCsv{';', ','};

// More than the longest row: an index, a time in its shortest fixed form
// (under 30 characters for any frequency from 1 Hz), a code and its volts.
inline constexpr std::size_t RowRoom = 96;

// Writes `value` at `at`; returns the end.
inline char* PutIndex(char* at, std::uint64_t value) {
  return std::to_chars(at, at + 24, value).ptr;
}

// Each code's "<separator>code<separator>volts", made once for a whole file:
// at most 4096 of them.
std::vector<std::string> CodeTexts(const SignalScale& scale, CsvDialect dialect);

// The whole file's text, made in one buffer.
struct CsvText {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
  std::string_view View() const { return {bytes.get(), size}; }
};

// `header` (the settings and the names of the columns, each line ended),
// then one row per sample.
CsvText SignalCsvText(const StoredSignal& signal, std::string_view header, CsvDialect dialect);

// One row, read.
struct CsvRow {
  std::uint64_t index = 0;
  double time = 0;
  std::uint16_t code = 0;
  double volts = 0;
  // Written by Carvelo as it stands: the time is the index's, the volts
  // the code's.
  bool asWritten = false;
};

// Reads the rows of a file whose settings were `settings` (its table's
// factor words, frequency, gaps and trigger), separated by `separator`.
// A row as Carvelo writes it is taken as it stands; any other is split into
// its fields, quoted or not, padded or not, and each number read with a
// decimal point or a decimal comma, U+2212 as a minus sign.
class CsvRowReader {
 public:
  CsvRowReader(const StoredSignal& settings, char separator);

  // One line, without its end. Throws SignalFileError naming `path` and
  // `line`.
  CsvRow Read(std::string_view path, std::string_view text, std::size_t line);
  // The row at `at` in the text of several lines up to `end`, which ends
  // with a '\n', if it is row `number` (from 0) as Carvelo writes it: the
  // start of the next line. Null for any other, which Read then reads.
  const char* ReadWritten(const char* at, const char* end, std::uint64_t number, CsvRow& row);

  const SignalScale& Scale() const { return scale_; }

 private:
  // The start of the next line after a row as written at `at`, its '\n'
  // coming before `end`; null for any other row.
  const char* ReadAsWritten(const char* at, const char* end, CsvRow& row);
  const char* ReadRest(const char* at, const char* end, std::int64_t fromOrigin, CsvRow& row);
  CsvRow ReadFields(std::string_view path, std::string_view text, std::size_t line) const;
  // Sample `index`'s place in periods from the time origin.
  std::int64_t FromOrigin(std::uint64_t index) {
    if (index >= SampleCount || index < lastIndex_) return FromOriginAnywhere(index);
    lastIndex_ = index;
    for (; gapsPassed_ < gaps_.size() && gaps_[gapsPassed_].index <= index; ++gapsPassed_) {
      lostPassed_ += gaps_[gapsPassed_].periods;
    }
    return static_cast<std::int64_t>(index) + lostPassed_ - origin_;
  }
  std::int64_t FromOriginAnywhere(std::uint64_t index) const;

  SignalScale scale_;
  std::uint32_t frequency_;
  CsvDialect dialect_;
  int bits_;
  VoltsTexts volts_;
  // Each code's volts.
  std::vector<double> voltsOf_;
  TimeWriter timeWriter_;
  RowStarts starts_;
  TrueTimes times_;
  std::span<const PacingGap> gaps_;
  std::int64_t origin_;
  // The gaps passed by the rows so far, while their indices rise.
  std::size_t gapsPassed_ = 0;
  std::int64_t lostPassed_ = 0;
  std::uint64_t lastIndex_ = 0;
};

}  // namespace carvelo
