#include "files/opened_signal.h"

#include <algorithm>
#include <span>
#include <utility>

#include "files/file_error.h"
#include "files/long_signal_file.h"
#include "files/signal_file.h"
#include "files/text.h"
#include "signal/operation_report.h"

namespace carvelo {
namespace {

// The stored signal taken from the first samples of `whole`, with what goes
// with them: the gaps among them, the periods they lost, the trigger when it
// is one of them; the notice the reader gave, and that it is an excerpt.
StoredSignal ExcerptOf(std::shared_ptr<const LongSignal> whole, const std::string& path) {
  const LongSignalDetails& details = whole->Details();
  StoredSignal signal;
  static_cast<SignalDetails&>(signal) = details;
  signal.table.assign(SampleCount + FirstSampleIndex, 0);
  signal.table[RangeFactorIndex] = details.rangeFactor;
  signal.table[ResolutionFactorIndex] = details.resolutionFactor;
  whole->Read(0, std::span(signal.table).subspan(FirstSampleIndex));
  // A gap before the sample after the excerpt's last lies beyond it.
  std::vector<PacingGap> gaps = whole->Times().GapsAmong(1, SampleCount);
  if (signal.report || !gaps.empty()) {
    OperationReport report = signal.report.value_or(OperationReport{});
    report.lostPeriods = 0;
    for (const PacingGap& gap : gaps) report.lostPeriods += gap.periods;
    report.gaps = std::move(gaps);
    report.nominal = NominalDuration(signal.frequency, SampleCount);
    report.measured = NominalDuration(signal.frequency,
                                      SampleCount + static_cast<std::uint64_t>(report.lostPeriods));
    signal.report = std::move(report);
  }
  if (signal.trigger && signal.trigger->index >= SampleCount) signal.trigger.reset();
  signal.ownSamples = SampleCount;
  const std::string excerpt = "le signal gardé en est un extrait, ses " +
                              std::to_string(SampleCount) + " premiers échantillons sur " +
                              std::to_string(whole->Count()) + " ; le tracé le montre en entier";
  signal.notice = details.notice.empty() ? Quoted(PrintableText(FileName(path))) + " : " + excerpt
                                         : details.notice + " ; " + excerpt;
  signal.source = std::move(whole);
  return signal;
}

}  // namespace

StoredSignal OpenSignalFile(const std::string& path, const PassProgress& progress) {
  // One pass, with its progress: a recording's length is known only once it
  // is read through, and a file of the table's length costs little.
  std::shared_ptr<const LongSignal> whole = OpenLongSignal(path, progress);
  if (whole->Count() <= SampleCount) return ReadSignalFile(path);
  return ExcerptOf(std::move(whole), path);
}

}  // namespace carvelo
