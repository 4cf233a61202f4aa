#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/settings.h"
#include "signal/recording_sink.h"

// The "key: value" lines of a recording, a version of Carvelo's files of any
// length: those known at its start, at the top of the file, and those only
// its end knows, at its end. A file cut short has the first and not the
// others, and says so by their absence.
namespace carvelo {

// format, rate_hz, range_v, bits, the two factors, card, acquired_at (when
// the first sample was taken), and the trigger it started on.
std::vector<std::string> RecordingStartLines(const RecordingStart& start,
                                             const std::string& origin);

// samples, duration_s, lost_periods, gap_count, clock_ppm when known,
// ended_at and end: why it ended (duration, stopped, ring_full,
// write_failed, card_failed).
std::vector<std::string> RecordingEndLines(const RecordingTotals& totals);

// What a reader makes of the end lines: the totals, checked, or nothing for
// a file without them (cut short). Throws SignalFileError for a line in
// error, named with its line.
std::optional<RecordingTotals> ParseRecordingEnd(std::string_view path, SettingsPlace place,
                                                 const std::vector<Setting>& lines);

// The settings at the top of a recording, as those of a stored signal of
// SampleCount samples without a report: the trigger, if any, at sample 0.
Settings ParseRecordingStart(std::string_view path, SettingsPlace place,
                             std::vector<Setting> lines);

}  // namespace carvelo
