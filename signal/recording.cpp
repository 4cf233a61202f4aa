#include "signal/recording.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

#include "signal/time_stamp.h"

namespace carvelo {
namespace {

// The writer looks for new samples this often when it has caught up: at
// 50000 Hz, 500 of them each time.
constexpr auto WriterPause = std::chrono::milliseconds(10);
constexpr auto ValidEvery = std::chrono::seconds(1);
// Codes converted to the kept resolution at once, on the writer's stack.
constexpr std::size_t WriterChunk = 4096;

unsigned ShiftFor(int resolutionIndex) {
  return resolutionIndex == 1 ? 4 : resolutionIndex == 2 ? 6 : 0;
}

std::string SecondsText(double seconds) {
  std::string text = std::to_string(std::llround(seconds * 10));
  if (text.size() < 2) text.insert(0, "0");
  text.insert(text.size() - 1, ",");
  return text;
}

// The threads a recording starts take none of the signals a command line
// ends on: those reach the thread that asks for the stop.
class QuietSignals {
 public:
  QuietSignals() {
    sigset_t quiet;
    sigemptyset(&quiet);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&quiet, signal);
    pthread_sigmask(SIG_BLOCK, &quiet, &previous_);
  }
  QuietSignals(const QuietSignals&) = delete;
  QuietSignals& operator=(const QuietSignals&) = delete;
  ~QuietSignals() { pthread_sigmask(SIG_SETMASK, &previous_, nullptr); }

 private:
  sigset_t previous_;
};

std::chrono::nanoseconds ThreadProcessorTime() {
  timespec used{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &used);
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

}  // namespace

Recording::Recording(const RecordingSettings& settings, RecordingSink& sink)
    : settings_(settings),
      sink_(sink),
      samples_(settings.ringSamples),
      gaps_(settings.ringGaps),
      spans_(std::make_unique<std::atomic<std::uint32_t>[]>(LiveSpans)),
      liveGaps_(std::make_unique<std::atomic<std::uint64_t>[]>(2 * LiveGaps)) {
  // Whole blocks, each in one stretch of the ring, and room for two.
  if (settings_.ringSamples < 2 * RecordingBlock) {
    throw std::invalid_argument("ring of fewer than two blocks");
  }
  if (settings_.realTime) {
    realTime_.memoryLocked = samples_.Lock() && gaps_.Lock();
  }
}

Recording::~Recording() {
  Stop();
  Wait();
}

template <class Body>
void Recording::Guarded(Body&& body) {
  if (writerFailed_) return;
  try {
    body();
  } catch (const std::exception& failure) {
    writerFailed_ = true;
    writerFailure_ = failure.what();
    stopAsked_.store(true, std::memory_order_relaxed);
  }
}

void Recording::StartThreads(std::function<void()> loop) {
  const QuietSignals quiet;
  std::atomic<bool> scheduled{false};
  loop_ = std::thread([this, &scheduled, loop = std::move(loop)] {
    if (settings_.loopProcessor) KeepOnProcessor(*settings_.loopProcessor);
    if (settings_.loopNiceness < 0) LowerNiceness(settings_.loopNiceness);
    if (settings_.realTime) {
      const std::optional<bool> locked = realTime_.memoryLocked;
      realTime_ = TakeRealTime();
      realTime_.memoryLocked = locked;
    }
    scheduled.store(true, std::memory_order_release);
    scheduled.notify_one();
    loop();
    loopProcessorTime_ = ThreadProcessorTime();
  });
  scheduled.wait(false, std::memory_order_acquire);
  writer_ = std::thread([this] {
    if (settings_.loopProcessor) KeepOffProcessor(*settings_.loopProcessor);
    RunWriter();
  });
}

void Recording::Wait() {
  if (loop_.joinable()) loop_.join();
  if (writer_.joinable()) writer_.join();
}

bool Recording::RoomUpTo(std::uint64_t end) {
  while (!samples_.FreeUpTo(end)) {
    if (!settings_.loopWaitsForWriter || stopAsked_.load(std::memory_order_relaxed)) return false;
    std::this_thread::yield();
  }
  return true;
}

bool Recording::RoomForGaps(std::uint64_t count) {
  while (!gaps_.FreeUpTo(handedGaps_ + count)) {
    if (!settings_.loopWaitsForWriter) return false;
    std::this_thread::yield();
  }
  return true;
}

void Recording::HandOn(const PacingGap& gap) {
  // A gap that held less than one and a half of the clock's own periods was
  // none.
  if (gap.periods <= 0) return;
  gaps_.Slot(handedGaps_++) = gap;
  handedPeriods_ += gap.periods;
}

bool Recording::HandOnGaps() {
  const std::size_t settled = pacing_.Settled().size();
  if (settled == 0) return true;
  // Room for these, and for a whole block more, so that the last ones always
  // find a place.
  if (!RoomForGaps(settled + RecordingBlock + 1)) return false;
  for (std::size_t i = 0; i < settled; ++i) HandOn(pacing_.CountedSoFar(i));
  pacing_.DropSettled();
  gaps_.Publish(handedGaps_);
  gapCount_.store(handedGaps_, std::memory_order_relaxed);
  return true;
}

void Recording::EndLoop(RecordingEnd end, std::string failure, std::uint64_t taken,
                        std::chrono::nanoseconds measured) {
  std::int64_t lost = 0;
  if (taken > 0) {
    // No edge follows the last: every gap is settled, and those still in the
    // list are counted at the clock's rate measured over the whole
    // recording. The periods missed at the last edge, after the last sample,
    // moved none: they make no gap, and count among the lost ones, so that
    // a recording of a set length spans it; those past that length not.
    const PacingCount count = pacing_.Count(taken);
    std::int64_t after = count.periodsAfterLast;
    if (end == RecordingEnd::DurationReached) {
      after -= static_cast<std::int64_t>(taken) + pacing_.LostPeriods() -
               static_cast<std::int64_t>(settings_.periods);
    }
    // The room kept at each block leaves room for them.
    std::int64_t unplaced = count.unplacedPeriods;
    if (RoomForGaps(count.placed.size())) {
      for (const PacingGap& gap : count.placed) HandOn(gap);
    } else {
      for (const PacingGap& gap : count.placed) unplaced += gap.periods;
    }
    gaps_.Publish(handedGaps_);
    gapCount_.store(handedGaps_, std::memory_order_relaxed);
    samples_.Publish(taken);
    lost = handedPeriods_ + unplaced + std::max<std::int64_t>(after, 0);
    if (count.clockPpm) {
      // To the hundredth, finer than the reading of the edges tells it.
      const double hundredths = std::round(*count.clockPpm * 100.0);
      loopTotals_.clockPpm = hundredths == 0.0 ? 0.0 : hundredths / 100.0;
    }
  }
  loopTotals_.end = end;
  loopTotals_.samples = taken;
  loopTotals_.lostPeriods = lost;
  loopTotals_.measured = measured;
  loopFailure_ = std::move(failure);
  spanned_.store(taken + static_cast<std::uint64_t>(lost), std::memory_order_relaxed);
  lost_.store(lost, std::memory_order_relaxed);
  waiting_.store(false, std::memory_order_relaxed);
  loopDone_.store(true, std::memory_order_release);
}

void Recording::RunWriter() {
  auto lastValid = std::chrono::steady_clock::now();
  for (;;) {
    const bool loopDone = loopDone_.load(std::memory_order_acquire);
    const bool wrote = WriteAvailable();
    if (wrote) fileBytes_.store(sink_.FileBytes(), std::memory_order_relaxed);
    if (loopDone) break;
    const auto now = std::chrono::steady_clock::now();
    if (now - lastValid >= ValidEvery) {
      lastValid = now;
      Guarded([this] {
        if (begun_) sink_.MakeValid();
        freeBytes_.store(sink_.FreeBytes().value_or(std::numeric_limits<std::uint64_t>::max()),
                         std::memory_order_relaxed);
      });
    }
    if (!wrote) std::this_thread::sleep_for(WriterPause);
  }

  totals_ = loopTotals_;
  totals_.gaps = gapsWritten_;
  totals_.longestGap = longest_;
  totals_.endedAt = UtcTimestamp(std::chrono::system_clock::now());
  if (writerFailed_) totals_.end = RecordingEnd::WriterFailed;
  if (begun_) {
    Guarded([this] { sink_.Finish(totals_); });
    if (writerFailed_) totals_.end = RecordingEnd::WriterFailed;
  }
  fileBytes_.store(sink_.FileBytes(), std::memory_order_relaxed);
  end_.store(totals_.end, std::memory_order_relaxed);
  writerProcessorTime_ = ThreadProcessorTime();
  writerDone_.store(true, std::memory_order_release);
}

bool Recording::WriteAvailable() {
  const std::uint64_t head = samples_.Published();
  const std::uint64_t gapHead = gaps_.Published();
  if (writerFailed_) {
    // Nothing more reaches the file; the loop never waits on it.
    samples_.Release(head);
    gaps_.Release(gapHead);
    return false;
  }
  const std::uint64_t before = written_ + gapsWritten_;
  Guarded([&] {
    if (!begun_ && head > 0) {
      start_.frequency = settings_.frequency;
      start_.rangeFactor = static_cast<std::uint16_t>(1u << (settings_.rangeCode & 3));
      start_.resolutionFactor =
          static_cast<std::uint16_t>(1u << ShiftFor(settings_.resolutionIndex));
      start_.startedAt = UtcTimestamp(startedAt_);
      if (settings_.trigger) {
        start_.trigger = TriggerMark{settings_.trigger->slope, settings_.trigger->levelVolts, 0};
      }
      sink_.Begin(start_);
      begun_ = true;
    }
    // Each gap between the samples before it and those after it; those at
    // the end once the loop is done, when no sample can follow.
    while (gapsWritten_ < gapHead) {
      const PacingGap gap = gaps_.Slot(gapsWritten_);
      if (gap.index > head) break;
      WriteSamples(gap.index);
      sink_.Gap(gap);
      KeepGap(gap);
      if (gap.periods > longest_.periods) longest_ = gap;
      gaps_.Release(++gapsWritten_);
    }
    WriteSamples(head);
  });
  return written_ + gapsWritten_ != before;
}

void Recording::WriteSamples(std::uint64_t upTo) {
  const unsigned shift = ShiftFor(settings_.resolutionIndex);
  std::array<std::uint16_t, WriterChunk> codes;
  while (written_ < upTo) {
    const std::span<const std::uint16_t> words =
        samples_.Stretch(written_, std::min<std::uint64_t>(upTo, written_ + WriterChunk));
    std::transform(words.begin(), words.end(), codes.begin(), [shift](std::uint16_t word) {
      return static_cast<std::uint16_t>(word >> shift);
    });
    const std::span<const std::uint16_t> kept(codes.data(), words.size());
    sink_.Samples(kept);
    KeepSpans(kept);
    lastCode_.store(kept.back(), std::memory_order_relaxed);
    written_ += words.size();
    samples_.Release(written_);
  }
}

void Recording::KeepSpans(std::span<const std::uint16_t> codes) {
  std::uint64_t made = spansMade_.load(std::memory_order_relaxed);
  for (const std::uint16_t code : codes) {
    spanLow_ = std::min(spanLow_, code);
    spanHigh_ = std::max(spanHigh_, code);
    if (++spanFill_ == LiveSpanSamples) {
      spans_[made % LiveSpans].store(static_cast<std::uint32_t>(spanLow_) << 16 | spanHigh_,
                                     std::memory_order_relaxed);
      ++made;
      spanFill_ = 0;
      spanLow_ = 0xFFFF;
      spanHigh_ = 0;
    }
  }
  spansMade_.store(made, std::memory_order_release);
}

void Recording::KeepGap(const PacingGap& gap) {
  const std::uint64_t kept = gapsKept_.load(std::memory_order_relaxed);
  lostWritten_ += gap.periods;
  const std::size_t slot = 2 * (kept % LiveGaps);
  liveGaps_[slot].store(gap.index, std::memory_order_relaxed);
  liveGaps_[slot + 1].store(static_cast<std::uint64_t>(lostWritten_), std::memory_order_relaxed);
  gapsKept_.store(kept + 1, std::memory_order_release);
}

RecordingStatus Recording::Status() const {
  RecordingStatus status;
  status.end = end_.load(std::memory_order_relaxed);
  status.waitingForTrigger = waiting_.load(std::memory_order_relaxed);
  status.elapsed = NominalDuration(settings_.frequency, spanned_.load(std::memory_order_relaxed));
  status.samples = samples_.Published();
  status.lostPeriods = lost_.load(std::memory_order_relaxed);
  status.gaps = gapCount_.load(std::memory_order_relaxed);
  status.fileBytes = fileBytes_.load(std::memory_order_relaxed);
  const std::uint64_t free = freeBytes_.load(std::memory_order_relaxed);
  if (free != std::numeric_limits<std::uint64_t>::max()) {
    status.freeBytes = free;
    const double seconds = std::chrono::duration<double>(status.elapsed).count();
    if (seconds >= 1.0 && status.fileBytes > 0) {
      const double perSecond = static_cast<double>(status.fileBytes) / seconds;
      status.timeLeft = std::chrono::seconds(static_cast<std::int64_t>(free / perSecond));
    }
  }
  status.lastCode = lastCode_.load(std::memory_order_relaxed);
  return status;
}

std::size_t Recording::RecentSpans(std::span<CodeSpan> out, std::uint64_t& first) const {
  const std::uint64_t made = spansMade_.load(std::memory_order_acquire);
  // A margin of a second at 50000 Hz: the writer may add that many while
  // these are copied and still leave them whole.
  constexpr std::uint64_t Margin = 4096;
  const std::uint64_t count = std::min<std::uint64_t>({out.size(), made, LiveSpans - Margin});
  first = made - count;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::uint32_t packed = spans_[(first + i) % LiveSpans].load(std::memory_order_relaxed);
    out[i] = {static_cast<std::uint16_t>(packed >> 16), static_cast<std::uint16_t>(packed)};
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  const std::uint64_t now = spansMade_.load(std::memory_order_relaxed);
  // Those the writer came round to again while they were copied.
  const std::uint64_t overwritten =
      now > LiveSpans && now - LiveSpans > first ? now - LiveSpans - first : 0;
  if (overwritten >= count) return 0;
  std::copy(out.begin() + static_cast<std::ptrdiff_t>(overwritten),
            out.begin() + static_cast<std::ptrdiff_t>(count), out.begin());
  first += overwritten;
  return static_cast<std::size_t>(count - overwritten);
}

std::size_t Recording::RecentGaps(std::span<LiveGap> out, std::uint64_t& first) const {
  const std::uint64_t kept = gapsKept_.load(std::memory_order_acquire);
  constexpr std::uint64_t Margin = 4096;
  const std::uint64_t count = std::min<std::uint64_t>({out.size(), kept, LiveGaps - Margin});
  first = kept - count;
  for (std::uint64_t i = 0; i < count; ++i) {
    const std::size_t slot = 2 * ((first + i) % LiveGaps);
    out[i] = {liveGaps_[slot].load(std::memory_order_relaxed),
              static_cast<std::int64_t>(liveGaps_[slot + 1].load(std::memory_order_relaxed))};
  }
  std::atomic_thread_fence(std::memory_order_acquire);
  const std::uint64_t now = gapsKept_.load(std::memory_order_relaxed);
  // Gap n's two words are written again as gap n + LiveGaps is kept: those
  // up to now - LiveGaps may be torn.
  const std::uint64_t overwritten = now + 1 > LiveGaps + first ? now + 1 - LiveGaps - first : 0;
  if (overwritten >= count) {
    first = now;
    return 0;
  }
  std::copy(out.begin() + static_cast<std::ptrdiff_t>(overwritten),
            out.begin() + static_cast<std::ptrdiff_t>(count), out.begin());
  first += overwritten;
  return static_cast<std::size_t>(count - overwritten);
}

RecordingSummary Recording::Summary() const {
  RecordingSummary summary;
  summary.start = start_;
  summary.totals = totals_;
  summary.fileMade = begun_;
  switch (totals_.end) {
    case RecordingEnd::WriterFailed:
      summary.failure = writerFailure_;
      break;
    case RecordingEnd::RingFull:
      summary.failure =
          "l'écriture du fichier n'a pas suivi : la réserve de " +
          SecondsText(static_cast<double>(samples_.Capacity()) / settings_.frequency) +
          " s d'échantillons en mémoire s'est remplie, l'enregistrement s'est arrêté au bout de " +
          SecondsText(std::chrono::duration<double>(
                          NominalDuration(
                              settings_.frequency,
                              totals_.samples + static_cast<std::uint64_t>(totals_.lostPeriods)))
                          .count()) +
          " s plutôt que de perdre un échantillon";
      break;
    case RecordingEnd::CardFailed:
    case RecordingEnd::TriggerNotSeen:
      summary.failure = loopFailure_;
      break;
    default:
      break;
  }
  return summary;
}

}  // namespace carvelo
