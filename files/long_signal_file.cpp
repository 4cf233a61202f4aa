#include "files/long_signal_file.h"

#include <algorithm>
#include <new>
#include <optional>

#include "files/carvelo_csv.h"
#include "files/file_error.h"
#include "files/foreign_csv.h"
#include "files/foreign_signal.h"
#include "files/input_file.h"
#include "files/long_csv.h"
#include "files/long_sound.h"
#include "files/long_wav.h"
#include "files/mapped_file.h"
#include "files/recording_read.h"
#include "files/signal_file.h"
#include "files/sound_file.h"
#include "files/text_lines.h"
#include "files/wav_layout.h"

namespace carvelo {
namespace {

// Enough of a file's start to tell a sound by its signature.
constexpr std::size_t HeadLength = 64 * 1024;

// Whether a file that starts with `head` is a recording's WAV, told by its
// chunks, wherever they stand.
bool IsRecordingWavFile(const InputFile& file, std::string_view head) {
  if (!ReadWavLayout(head)) return false;
  const MappedFile map(file);
  const std::optional<WavLayout> layout = ReadWavLayout(map.Bytes());
  return layout && IsRecordingWav(*layout, map.Bytes());
}

// `pass`: the pass follows at once. Nothing for a file that only the stored
// signal's readers read: text that is not Carvelo's own CSV as it writes it.
std::unique_ptr<LongSignal> OpenWhereItLies(std::unique_ptr<InputFile>& file, bool pass) {
  const std::string head = file->Head(HeadLength);
  if (LooksLikeSound(head)) {
    if (auto recording = OpenLongRecordingWav(file, pass)) return recording;
    if (auto wav = OpenLongWav(file, pass)) return wav;
    if (auto sound = OpenLongSound(file, head)) return sound;
  }
  return OpenLongCsv(file);
}

// The stored signal's own reader, for what is kept in memory: the samples it
// read (`rows` at most for a Carvelo CSV read as columns). A recording gives
// its first SampleCount samples, repeated when it has fewer, as it does when
// it is opened as the stored signal.
std::unique_ptr<LongSignal> ReadIntoMemory(const std::string& path,
                                           std::optional<std::uint64_t> rows) {
  InputFile file(path);
  const std::string head = file.Head(HeadLength);
  StoredSignal stored;
  std::size_t count = SampleCount;
  if (IsRecordingWavFile(file, head)) {
    stored = ReadSignalFile(path);
  } else {
    TextLines lines(path, file.Descriptor());
    const CsvStart start = ReadCsvStart(path, lines);
    if (start.recording) {
      stored = ReadRecordingCsv(file, lines, start.named);
    } else if (start.carvelo) {
      stored = ParseCarveloCsv(path, lines, start.named);
      count = static_cast<std::size_t>(std::min<std::uint64_t>(rows.value_or(count), count));
    } else {
      const ForeignValues values = ForeignCsvValues(path, lines, start.named);
      stored = ForeignSignal(path, values);
      count = values.values.size();
    }
  }
  const auto samples = stored.table.begin() + FirstSampleIndex;
  std::vector<std::uint16_t> codes(samples, samples + static_cast<std::ptrdiff_t>(count));
  LongSignalDetails details;
  details.rangeFactor = stored.table[RangeFactorIndex];
  details.resolutionFactor = stored.table[ResolutionFactorIndex];
  LongTimes times(stored.frequency, stored.report ? std::span<const PacingGap>(stored.report->gaps)
                                                  : std::span<const PacingGap>());
  if (stored.report) stored.report->gaps.clear();
  static_cast<SignalDetails&>(details) = static_cast<SignalDetails&&>(std::move(stored));
  return std::make_unique<MemorySignal>(std::move(codes), std::move(details), std::move(times));
}

// Memory running out is said in the user's words, like any other failure.
template <class Body>
auto Sparing(const std::string& path, Body&& body) {
  try {
    return body();
  } catch (const std::bad_alloc&) {
    Fail(path, "lecture impossible : mémoire insuffisante");
  }
}

}  // namespace

std::unique_ptr<LongSignal> OpenLongSignal(const std::string& path, const PassProgress& progress) {
  return Sparing(path, [&] {
    auto file = std::make_unique<InputFile>(path);
    std::optional<std::uint64_t> rows;
    if (std::unique_ptr<LongSignal> signal = OpenWhereItLies(file, true)) {
      try {
        signal->Scan(progress);
        return signal;
      } catch (const CsvRowsDiffer& differ) {
        rows = differ.Rows();
      }
    }
    std::unique_ptr<LongSignal> signal = ReadIntoMemory(path, rows);
    signal->Scan(progress);
    return signal;
  });
}

std::unique_ptr<LongSignal> PeekLongSignal(const std::string& path) {
  return Sparing(path, [&] {
    auto file = std::make_unique<InputFile>(path);
    std::unique_ptr<LongSignal> signal = OpenWhereItLies(file, false);
    if (!signal) return ReadIntoMemory(path, {});
    if (!signal->CountKnown()) signal->Scan();
    return signal;
  });
}

}  // namespace carvelo
