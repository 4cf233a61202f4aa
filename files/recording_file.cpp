/*
 * Picks a recording's format from its name's extension, estimates the bytes it adds each second
 * for the space check, and builds the matching sink: plain CSV, French spreadsheet CSV or WAV.
 */
#include "files/recording_file.h"

#include "files/file_error.h"
#include "files/recording_csv.h"
#include "files/recording_output.h"
#include "files/recording_wav.h"
#include "files/signal_file.h"

namespace carvelo {
namespace {

// "1234567,24.69134,2048,0.00244140625": some 35 bytes at an hour's
// indexes, 40 to leave room.
constexpr std::uint64_t CsvRowBytes = 40;

SignalFormat FormatOf(const std::string& path) {
  const std::optional<SignalFormat> format = FormatForPath(path);
  // An extension that is neither .csv nor .wav throws.
  if (!format) Fail(path, "extension inconnue : choisissez .csv ou .wav");
  return *format;
}

}  // namespace

std::uint64_t RecordingBytesPerSecond(const std::string& path, std::uint32_t frequency) {
  // A WAV takes 2 bytes a sample; at 50000 Hz that is 100000 bytes a second for a WAV and 2000000
  // for a CSV.
  return FormatOf(path) == SignalFormat::Wav ? std::uint64_t{2} * frequency
                                             : CsvRowBytes * frequency;
}

void CheckRecordingFile(const std::string& path, std::uint32_t frequency) {
  CheckRecordingTarget(path, RecordingBytesPerSecond(path, frequency));
}

std::unique_ptr<RecordingSink> MakeRecordingFile(const std::string& path,
                                                 const std::string& origin) {
  return MakeRecordingFile(path, origin, FormatOf(path));
}

std::unique_ptr<RecordingSink> MakeRecordingFile(const std::string& path, const std::string& origin,
                                                 SignalFormat format) {
  // Only WAV against CSV is compared, so either CSV format fits a .csv name; FormatOf throws first
  // for an unknown extension.
  if ((format == SignalFormat::Wav) != (FormatOf(path) == SignalFormat::Wav)) {
    Fail(path, format == SignalFormat::Wav ? "un son WAV s'écrit dans un fichier .wav"
                                           : "un CSV s'écrit dans un fichier .csv");
  }
  switch (format) {
    case SignalFormat::Csv:
      return std::make_unique<RecordingCsv>(path, origin);
    case SignalFormat::SpreadsheetCsv:
      return std::make_unique<RecordingCsv>(path, origin, FrenchCsv);
    case SignalFormat::Wav:
      // A WAV leaves the switch for the return below.
      break;
  }
  return std::make_unique<RecordingWav>(path, origin);
}

}  // namespace carvelo
