#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "files/settings.h"
#include "signal/long_signal.h"
#include "signal/recording_sink.h"

// A Carvelo file's settings for a signal of any length. ParseSettings checks
// what every signal file says the same way; the count of samples, the gaps
// and the trigger sample, which a snapshot bounds by its 200000 samples, are
// checked here against the count the file gives, and the gaps, millions in a
// long recording, are read straight from the file's text into LongTimes.
namespace carvelo {

struct LongSettings {
  LongSignalDetails details;
  std::uint64_t samples = 0;
  int bits = 0;
  // The gaps line, read apart: a recording's may take longer to read than
  // its samples; nothing without a timing report.
  std::optional<SettingText> gaps;
};

// Everything but the gaps. The first line must be the format's. Throws
// SignalFileError naming the line at fault.
LongSettings ParseLongSettings(std::string_view path, SettingsPlace place,
                               std::span<const SettingText> lines);

// A recording's settings (format carvelo-signal 3): those of its start, and
// those of its end in `totals`, nothing there for a file cut short, whose
// count of samples and lost periods its reader finds. The gaps line, when
// the end wrote one, is read apart as a snapshot's is. Throws
// SignalFileError naming the line at fault.
LongSettings ParseLongRecording(std::string_view path, SettingsPlace place,
                                std::span<const SettingText> lines,
                                std::optional<RecordingTotals>& totals);

// A recording read through: its count of samples and the periods its gaps
// lost, when its end did not say them.
void SetRecordingCount(LongSettings& settings, const std::optional<RecordingTotals>& totals,
                       std::uint64_t samples, std::int64_t lostPeriods);

// The gaps of the settings' gaps line, which must still be there. Throws
// SignalFileError naming the line.
LongTimes ReadLongGaps(std::string_view path, SettingsPlace place, const LongSettings& settings);

}  // namespace carvelo
