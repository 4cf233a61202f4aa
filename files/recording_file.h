#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "files/signal_file.h"
#include "signal/recording_sink.h"

// A recording's file, in the format its name gives (".csv" or ".wav"):
// files/recording_csv.h and files/recording_wav.h say how each is laid out.
namespace carvelo {

// Bytes a second a recording at `frequency` adds to a file of that name's
// format, a CSV's rows counted at their usual length.
std::uint64_t RecordingBytesPerSecond(const std::string& path, std::uint32_t frequency);

// Checks, before anything is recorded, the name's format, the target, and
// that its folder has room for a minute of it. Throws SignalFileError.
void CheckRecordingFile(const std::string& path, std::uint32_t frequency);

// The sink that writes it, in the format its name gives or in `format`, which
// the name must fit (both CSVs are ".csv"); `origin` names the card as the
// stored signal's origin does. Nothing is made on the disk before the first
// sample.
std::unique_ptr<RecordingSink> MakeRecordingFile(const std::string& path,
                                                 const std::string& origin);
std::unique_ptr<RecordingSink> MakeRecordingFile(const std::string& path, const std::string& origin,
                                                 SignalFormat format);

}  // namespace carvelo
