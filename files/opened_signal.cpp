#include "files/opened_signal.h"

#include <array>
#include <string_view>
#include <utility>

#include "files/long_signal_file.h"
#include "files/signal_file.h"

namespace carvelo {
namespace {

// What the readers say of the samples they leave, said of an excerpt.
std::string ExcerptNotice(std::string notice, std::uint64_t count) {
  const std::string kept = std::to_string(SampleCount);
  const std::string excerpt = "le signal gardé en est un extrait, ses " + kept +
                              " premiers échantillons sur " + std::to_string(count) +
                              " ; le tracé le montre en entier";
  const std::array<std::string, 2> left{"seuls les " + kept + " premiers sont lus et gardés",
                                        "seuls les " + kept + " premiers sont gardés"};
  for (const std::string& said : left) {
    if (const std::size_t at = notice.find(said); at != std::string::npos) {
      return notice.replace(at, said.size(), excerpt);
    }
  }
  return notice.empty() ? excerpt : notice + " ; " + excerpt;
}

}  // namespace

StoredSignal OpenSignalFile(const std::string& path, const PassProgress& progress) {
  StoredSignal signal = ReadSignalFile(path);
  // Its settings and length without reading it through, for the files that
  // hold no more than the table.
  if (const std::unique_ptr<LongSignal> peeked = PeekLongSignal(path);
      peeked->CountKnown() && peeked->Count() <= SampleCount) {
    return signal;
  }
  std::shared_ptr<const LongSignal> whole = OpenLongSignal(path, progress);
  if (whole->Count() <= SampleCount) return signal;
  signal.notice = ExcerptNotice(std::move(signal.notice), whole->Count());
  signal.source = std::move(whole);
  return signal;
}

}  // namespace carvelo
