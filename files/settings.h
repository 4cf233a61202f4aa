#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "signal/signal_table.h"

// The settings that go with a stored signal in a file, one "key: value" line
// each: "# " lines above a Carvelo CSV's columns, the text of a Carvelo WAV's
// own chunk (and, shortened, its comment; older WAVs hold them there only).
namespace carvelo {

inline constexpr std::string_view FormatKey = "format";
inline constexpr std::string_view FormatValue = "carvelo-signal 2";
// Files written before the gaps were located: read as they are, without gaps.
inline constexpr std::string_view FormatValueWithoutGaps = "carvelo-signal 1";
inline constexpr std::string_view FormatName = "carvelo-signal";
// A recording's: its settings at its start and at its end, its gaps among
// its samples.
inline constexpr std::string_view RecordingFormatValue = "carvelo-signal 3";
inline constexpr std::size_t TableWords = SampleCount + FirstSampleIndex;
// Above any rate a sound file is likely to carry; files claiming more are
// taken for damaged.
inline constexpr std::int64_t HighestRate = 1'000'000;
// The longest operation a file may say it took, and the most periods it may
// say were lost: as many as that duration holds at the highest rate, so that
// no sum of them with an index or a time can overflow.
inline constexpr std::int64_t LongestDurationSeconds = 1'000'000;
inline constexpr std::int64_t MostLostPeriods = LongestDurationSeconds * HighestRate;

// Bits kept for a resolution factor (12, 8 or 6); 0 for any other factor.
int BitsOf(std::uint16_t resolutionFactor);

// The input range's full scale in volts for a range factor, as the files
// write it ("10", "5", "2.5", "1.25"); empty for any other factor.
std::string_view RangeVoltsOf(std::uint16_t rangeFactor);

// The settings of a signal, one "key: value" line each, in file order; the
// "gaps" line lists the first `gapsListed` gaps of the report at most. No
// value holds a control character: a name with a line break cannot add a
// line of its own.
std::vector<std::string> SettingsLines(const StoredSignal& signal,
                                       std::size_t gapsListed = GapListCapacity);

// The lines as one text, each ended by '\n'.
std::string SettingsText(const std::vector<std::string>& lines);

// One "key: value" line, and where it stands: its line in the CSV, in the
// WAV's own chunk or in its comment.
struct Setting {
  std::string key;
  std::string value;
  std::size_t line = 0;
};
enum class SettingsPlace { CsvLines, WavChunk, WavComment };

// Whether a line is a "key: value" line, and which.
std::optional<Setting> SettingLine(std::string_view line, std::size_t number);

// A "key: value" line as it stands in the file's bytes.
struct SettingText {
  std::string_view key;
  std::string_view value;
  std::size_t line = 0;
};

// The "key: value" lines of a text, each numbered from the first line: every
// line with a colon.
std::vector<SettingText> SettingTexts(std::string_view text);
std::vector<Setting> SettingsOfText(std::string_view text);

// Refuses a format line this Carvelo does not read: either version.
void CheckFormat(std::string_view path, SettingsPlace place, const Setting& format);

// Everything but the samples, checked, from a file's settings lines: the
// table holds its two factor words and zeros. A setting in error is named
// with its line.
struct Settings {
  StoredSignal signal;
  int bits = 0;
};
Settings ParseSettings(std::string_view path, SettingsPlace place,
                       const std::vector<Setting>& lines);

// The bits a signal about to be written keeps, checked against its factor
// words and samples.
int CheckedBits(std::string_view path, const StoredSignal& signal);

}  // namespace carvelo
