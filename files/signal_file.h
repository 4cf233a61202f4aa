#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "files/file_error.h"
#include "files/settings.h"
#include "files/text_lines.h"
#include "signal/signal_table.h"

// The stored signal in files, and back: Carvelo's own CSV and WAV, which give
// back exactly the table they were written from, and any sound or column of
// volts that other tools write, which becomes a 12-bit ±10 V signal.
namespace carvelo {

// Carvelo's CSV, its CSV for French spreadsheets (both ".csv"), its WAV.
enum class SignalFormat { Csv, SpreadsheetCsv, Wav };

// The format a file is written in, by its extension (".csv" or ".wav", in
// either case): Carvelo's own CSV or WAV; nothing for any other name.
std::optional<SignalFormat> FormatForPath(std::string_view path);

// Writes the signal in the format its extension names, or in `format`, which
// the extension must fit, through a temporary file beside the target that is
// renamed into place: the target is either left as it was or whole. Throws
// SignalFileError.
void WriteSignalFile(const std::string& path, const StoredSignal& signal);
void WriteSignalFile(const std::string& path, const StoredSignal& signal, SignalFormat format);

// WriteSignalFile for samples that exist nowhere else (an acquisition's, on
// the command line): when the target can no longer be written (it changed
// since it was checked), they go beside it under a free name ("s-1.csv"),
// and WrittenElsewhere (files/atomic_write.h) says why and where.
void WriteSignalFileOrBeside(const std::string& path, const StoredSignal& signal);
void WriteSignalFileOrBeside(const std::string& path, const StoredSignal& signal,
                             SignalFormat format);

// Checks, before anything is acquired, that WriteSignalFile could write
// there: the extension, the target, and a temporary file made and removed in
// its folder. Throws SignalFileError.
void CheckSignalFileTarget(const std::string& path);

// What a text file's first lines say it is: the separator a spreadsheet's
// "sep=" line names, and whether a Carvelo CSV follows, a recording's or a
// stored signal's. The lines are left before the first one after the "sep="
// line. Throws SignalFileError for an empty file or an unknown separator.
struct CsvStart {
  std::optional<char> named;
  bool carvelo = false;
  bool recording = false;
};
CsvStart ReadCsvStart(std::string_view path, TextLines& lines);

// Reads a Carvelo CSV or WAV, a sound libsndfile reads, or a foreign CSV of
// volts, only ever a regular file, and no more of it than the signal keeps.
// Throws SignalFileError; the stored signal is not touched either way.
StoredSignal ReadSignalFile(const std::string& path);

}  // namespace carvelo
