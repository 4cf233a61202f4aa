/*
 * Copies samples first to end - 1 of a long signal into a new recording through the sink a live
 * recording uses, a block of 2^20 samples at a time. Each gap is handed between the samples before
 * and after it, its index moved so the stretch starts at zero. The file is written under a
 * temporary name, renamed over the target once finished, and removed on any exception.
 */
#include "files/range_file.h"

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <span>
#include <vector>

#include "files/atomic_write.h"
#include "files/file_error.h"
#include "files/recording_file.h"

namespace carvelo {

void WriteRangeFile(const std::string& path, const LongSignal& signal, std::uint64_t first,
                    std::uint64_t end, SignalFormat format, const PassProgress& progress) {
  // Refuses an empty stretch, a reversed one, and one ending past the signal's last sample.
  if (!(first < end && end <= signal.Count())) {
    Fail(path, "aucun échantillon du signal à enregistrer");
  }
  const std::filesystem::path target(path);
  // The recording's writer checks the format against the name's extension,
  // which the temporary name keeps.
  const std::string temporary =
      (target.parent_path() /
       FittedName(target.filename().string(), ".partiel-" + std::to_string(::getpid()), true))
          .string();
  const LongSignalDetails& details = signal.Details();
  const LongTimes& times = signal.Times();
  try {
    const std::unique_ptr<RecordingSink> sink =
        MakeRecordingFile(temporary, details.origin, format);
    sink->Begin(
        {details.frequency, details.rangeFactor, details.resolutionFactor, details.acquiredAt, {}});
    RecordingTotals totals;
    totals.samples = end - first;
    std::vector<std::uint16_t> codes;
    // 1048576 codes a block, 2 MiB of memory whatever the stretch's length.
    constexpr std::uint64_t Block = 1 << 20;
    for (std::uint64_t at = first; at < end;) {
      // Asked once a block, before it is read, with the samples done so far; false leaves through
      // the catch below.
      if (progress && !progress(at - first, end - first)) throw PassCancelled();
      const std::uint64_t to = std::min(end, at + Block);
      codes.resize(static_cast<std::size_t>(to - at));
      signal.Read(at, codes);
      // A gap at the stretch's first sample lies before it.
      std::uint64_t handed = at;
      // Each gap splits the block: the codes from `handed` up to the gap's index go out first,
      // then the gap. With first = 100 and a gap of 3 periods at 150, samples 100 to 149 go, then
      // the gap at 50, then the rest.
      for (const PacingGap& gap : times.GapsAmong(std::max(at, first + 1), to)) {
        sink->Samples(std::span(codes).subspan(handed - at, gap.index - handed));
        handed = gap.index;
        const PacingGap moved{gap.index - first, gap.periods};
        sink->Gap(moved);
        ++totals.gaps;
        totals.lostPeriods += gap.periods;
        // Strictly longer only, so among equal gaps the first one is kept.
        if (gap.periods > totals.longestGap.periods) totals.longestGap = moved;
      }
      sink->Samples(std::span(codes).subspan(handed - at));
      at = to;
    }
    totals.end = RecordingEnd::DurationReached;
    // Samples plus lost periods over the frequency: 50000 samples and 0 lost periods at 50000 Hz
    // give 1e9 ns.
    totals.measured = std::chrono::nanoseconds(static_cast<std::int64_t>(
        static_cast<double>(totals.samples + static_cast<std::uint64_t>(totals.lostPeriods)) * 1e9 /
        details.frequency));
    if (details.report) totals.clockPpm = details.report->clockPpm;
    totals.endedAt = details.acquiredAt;
    sink->Finish(totals);
    std::error_code failed;
    // Done only after Finish, so a stretch cut short never takes the target's place.
    std::filesystem::rename(temporary, target, failed);
    if (failed) {
      Fail(path, "écriture impossible : " + SystemReason(failed.value()));
    }
  } catch (...) {
    // Cancellation and every failure alike remove the temporary file, then the exception goes on
    // to the caller.
    std::error_code ignored;
    std::filesystem::remove(temporary, ignored);
    throw;
  }
}

}  // namespace carvelo
