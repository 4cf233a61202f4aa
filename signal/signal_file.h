#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "signal/operation_report.h"

// The stored signal in files, and back: Carvelo's own CSV and WAV, which give
// back exactly the table they were written from, and any sound or column of
// volts that other tools write, which becomes a 12-bit ±10 V signal.
namespace carvelo {

// The whole stored signal outside the globals: the table with its two factor
// words, and what goes with it.
struct StoredSignal {
  // SampleCount + FirstSampleIndex words, as in SignalTable.
  std::vector<std::uint16_t> table;
  // Hertz; for a foreign file, its own rate, kept for display.
  std::uint32_t frequency = 0;
  // "simulated SIGNAL", "real", or "imported NAME" for a foreign file.
  std::string origin;
  std::string acquiredAt;
  std::optional<OperationReport> report;
  std::string notice;
};

// A copy of the stored signal, and its replacement whole. ReplaceSignal takes
// a signal read in full, so that nothing changes unless everything is there.
StoredSignal CurrentSignal();
void ReplaceSignal(const StoredSignal& signal);

// Why a file could not be read or written, in French, naming the file and,
// for a bad row, its line.
class SignalFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

enum class SignalFormat { Csv, Wav };

// The format a file is written in, by its extension (".csv" or ".wav", in
// either case); nothing for any other name.
std::optional<SignalFormat> FormatForPath(std::string_view path);

// "2026-12-15T09:30:00Z".
std::string UtcTimestamp(std::chrono::system_clock::time_point time);

// The settings of a signal, one "key: value" line each, in file order.
std::vector<std::string> SettingsLines(const StoredSignal& signal);

// Writes the signal in the format its extension names, through a temporary
// file beside the target that is renamed into place: the target is either
// left as it was or whole. Throws SignalFileError.
void WriteSignalFile(const std::string& path, const StoredSignal& signal);

// Reads a Carvelo CSV or WAV, a sound libsndfile reads, or a foreign CSV of
// volts. Throws SignalFileError; the stored signal is not touched either way.
StoredSignal ReadSignalFile(const std::string& path);

}  // namespace carvelo
