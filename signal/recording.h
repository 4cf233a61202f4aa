#pragma once

#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <thread>

#include "card/card_operations.h"
#include "card/pacing_gaps.h"
#include "card/port_access.h"
#include "card/real_time.h"
#include "signal/operation_report.h"
#include "signal/recording_sink.h"
#include "signal/spsc_ring.h"
#include "signal/trigger.h"

// A recording without end: the acquisition's paced loop, port by port, run
// in a thread of its own for as long as asked, each sample handed through a
// ring to a writer thread that puts it in a file. The loop never waits on the
// disk, a window or a lock; the writer never touches the card.
namespace carvelo {

// The loop publishes its samples, hands on its settled gaps and looks at the
// stop flag once every block: 5 ms at 50000 Hz.
inline constexpr std::size_t RecordingBlock = 256;
// 2^20 samples: 21 s at 50000 Hz, 2 MB; the gaps' ring, 1 MB.
inline constexpr std::size_t DefaultRingSamples = std::size_t{1} << 20;
inline constexpr std::size_t DefaultRingGaps = std::size_t{1} << 16;
// The live view's history: the smallest and largest code of each run of
// LiveSpanSamples samples, the last LiveSpans of them (84 s at 50000 Hz).
inline constexpr std::size_t LiveSpanSamples = 16;
inline constexpr std::size_t LiveSpans = std::size_t{1} << 18;
// And its gaps, the last LiveGaps written: two minutes of the 1100 a second
// an idle machine loses at 50000 Hz.
inline constexpr std::size_t LiveGaps = std::size_t{1} << 17;

struct RecordingSettings {
  std::uint32_t frequency = 25'000;
  // Gain code of the input range, 0..3 for ±10 V to ±1,25 V.
  std::uint8_t rangeCode = 0;
  // 0, 1 or 2 for 12, 8 or 6 bits kept.
  int resolutionIndex = 0;
  // The recording starts on it: the sample that crossed the level is its
  // first. Its share before is not used.
  std::optional<Trigger> trigger;
  // Pacing periods the recording spans, samples and lost periods together
  // (duration × frequency); 0 to record until stopped.
  std::uint64_t periods = 0;
  // SCHED_FIFO for the loop's thread and the rings locked in memory, as far
  // as the user's limits allow.
  bool realTime = false;
  // The loop's thread kept on this processor, the writer's off it.
  std::optional<int> loopProcessor;
  // The loop's thread's niceness, brought down to this as far as
  // RLIMIT_NICE allows; 0 leaves it as it is.
  int loopNiceness = 0;
  // On a virtual clock only, where waiting loses no period: the loop waits
  // for the writer instead of stopping when the ring is full, so that a
  // loaded machine changes nothing to a test.
  bool loopWaitsForWriter = false;
  std::size_t ringSamples = DefaultRingSamples;
  std::size_t ringGaps = DefaultRingGaps;
};

// Where a recording stands, read at any moment from any thread without
// making the loop or the writer wait.
struct RecordingStatus {
  RecordingEnd end = RecordingEnd::Running;
  // Converting, but the trigger has not come yet.
  bool waitingForTrigger = false;
  // The periods spanned so far, at the frequency: samples and lost periods.
  std::chrono::nanoseconds elapsed{};
  std::uint64_t samples = 0;
  std::int64_t lostPeriods = 0;
  std::uint64_t gaps = 0;
  std::uint64_t fileBytes = 0;
  std::optional<std::uint64_t> freeBytes;
  // The free bytes at the rate the file grows; nothing before a second of
  // it or when the free space is not known.
  std::optional<std::chrono::seconds> timeLeft;
  // The last code written, at the kept resolution.
  std::uint16_t lastCode = 0;
};

// The smallest and largest code of a run of LiveSpanSamples samples.
struct CodeSpan {
  std::uint16_t low = 0;
  std::uint16_t high = 0;
};

// A gap as the live view places its samples: before sample `index`, with
// the periods lost from the start up to and including it.
struct LiveGap {
  std::uint64_t index = 0;
  std::int64_t lostThrough = 0;
  bool operator==(const LiveGap&) const = default;
};

// How a recording went, once it has ended.
struct RecordingSummary {
  RecordingStart start;
  RecordingTotals totals;
  // Why it stopped, in French, for any end but its duration or a stop asked.
  std::string failure;
  // Whether the file was made (the first sample came).
  bool fileMade = false;
};

// One recording, from its rings to its summary. Made before the card is set
// up: the rings and the live history are made, and their pages written, here.
class Recording {
 public:
  Recording(const RecordingSettings& settings, RecordingSink& sink);
  Recording(const Recording&) = delete;
  Recording& operator=(const Recording&) = delete;
  // Stops the recording and waits for its end.
  ~Recording();

  // Starts the loop's thread on `card`, and the writer's. The card belongs to
  // the loop's thread until Wait() returns. On the real card, call it once
  // the ports are held: a thread gets the port rights of the one that
  // creates it. Returns once the loop's thread has its scheduling.
  template <PortAccess Card>
  void Start(Card& card) {
    StartThreads([this, &card] { RunLoop(card); });
  }

  // Asks the loop to end at its next block; the writer then completes the
  // file. From any thread.
  void Stop() { stopAsked_.store(true, std::memory_order_relaxed); }
  // Whether the loop and the writer are both done.
  bool Ended() const { return writerDone_.load(std::memory_order_acquire); }
  // Waits for both threads to end.
  void Wait();

  RecordingStatus Status() const;
  // What the loop's thread got of the scheduler, once Start() has returned.
  const RealTimeOutcome& RealTime() const { return realTime_; }
  // Copies the spans of the most recent runs of samples, oldest first, as
  // many as `out` holds or as are kept; returns how many, and sets `first`
  // to the number of the first (run r covers samples 16 r to 16 r + 15).
  // Never makes the writer wait: a run it overwrote meanwhile is left out.
  std::size_t RecentSpans(std::span<CodeSpan> out, std::uint64_t& first) const;
  // The same for the gaps written, oldest first: `first` is the number of
  // the first given, so that a first above 0 says older ones were left out.
  // Every gap before a sample of spans copied earlier is among them, unless
  // left out.
  std::size_t RecentGaps(std::span<LiveGap> out, std::uint64_t& first) const;

  // Once Wait() has returned.
  RecordingSummary Summary() const;
  // The processor time the loop's and the writer's threads took, once Wait()
  // has returned.
  std::chrono::nanoseconds LoopProcessorTime() const { return loopProcessorTime_; }
  std::chrono::nanoseconds WriterProcessorTime() const { return writerProcessorTime_; }

  const RecordingSettings& Settings() const { return settings_; }

 private:
  void StartThreads(std::function<void()> loop);
  void RunWriter();
  // The writer's part: the samples and gaps published, in time order;
  // whether there were any.
  bool WriteAvailable();
  void WriteSamples(std::uint64_t upTo);
  void KeepSpans(std::span<const std::uint16_t> codes);
  void KeepGap(const PacingGap& gap);
  // Runs a call to the sink; a failure stops the recording.
  template <class Body>
  void Guarded(Body&& body);
  // Hands the pacing list's settled gaps to the gaps' ring, counted at the
  // clock's rate measured so far; false when the ring cannot take them.
  bool HandOnGaps();
  // Waits for room for `count` more gaps, when the loop may.
  bool RoomForGaps(std::uint64_t count);
  void HandOn(const PacingGap& gap);
  // Waits for room up to `end` in the samples' ring, when the loop may;
  // false when it may not, or a stop is asked meanwhile.
  bool RoomUpTo(std::uint64_t end);
  // Hands on the last gaps, publishes the last samples and what only the
  // end knows.
  void EndLoop(RecordingEnd end, std::string failure, std::uint64_t taken,
               std::chrono::nanoseconds measured);

  template <PortAccess Card>
  void RunLoop(Card& card);
  template <PortAccess Card>
  void Record(Card& card);

  RecordingSettings settings_;
  RecordingSink& sink_;
  SpscRing<std::uint16_t> samples_;
  SpscRing<PacingGap> gaps_;
  PacingGaps pacing_;
  std::unique_ptr<std::atomic<std::uint32_t>[]> spans_;
  // Two words a gap: its index, then its lostThrough.
  std::unique_ptr<std::atomic<std::uint64_t>[]> liveGaps_;
  RealTimeOutcome realTime_;

  // Written by the loop.
  std::atomic<bool> stopAsked_{false};
  std::atomic<bool> waiting_{false};
  std::atomic<std::uint64_t> spanned_{0};
  std::atomic<std::int64_t> lost_{0};
  std::atomic<std::uint64_t> gapCount_{0};
  // Before the first sample is published.
  std::chrono::system_clock::time_point startedAt_;
  // Before loopDone_ is set.
  RecordingTotals loopTotals_;
  std::string loopFailure_;
  std::uint64_t handedGaps_ = 0;
  std::int64_t handedPeriods_ = 0;
  std::atomic<bool> loopDone_{false};

  // Written by the writer.
  std::atomic<std::uint64_t> spansMade_{0};
  std::atomic<std::uint64_t> gapsKept_{0};
  std::int64_t lostWritten_ = 0;
  std::atomic<std::uint64_t> fileBytes_{0};
  // All ones while not known.
  std::atomic<std::uint64_t> freeBytes_{std::numeric_limits<std::uint64_t>::max()};
  std::atomic<std::uint16_t> lastCode_{0};
  std::atomic<bool> writerDone_{false};
  std::atomic<RecordingEnd> end_{RecordingEnd::Running};
  std::uint64_t written_ = 0;
  std::uint64_t gapsWritten_ = 0;
  PacingGap longest_;
  std::uint16_t spanLow_ = 0xFFFF;
  std::uint16_t spanHigh_ = 0;
  std::size_t spanFill_ = 0;
  bool begun_ = false;
  bool writerFailed_ = false;
  std::string writerFailure_;
  RecordingStart start_;
  RecordingTotals totals_;
  std::chrono::nanoseconds loopProcessorTime_{};
  std::chrono::nanoseconds writerProcessorTime_{};

  std::thread loop_;
  std::thread writer_;
};

template <PortAccess Card>
void Recording::RunLoop(Card& card) {
  try {
    Record(card);
  } catch (const std::exception& failure) {
    // Before the first sample: nothing was recorded.
    EndLoop(RecordingEnd::CardFailed, failure.what(), 0, {});
  }
}

// The acquisition's paced loop, without its end at SampleCount samples: the
// same accesses each period, each sample stored in the ring's next slot.
template <PortAccess Card>
void Recording::Record(Card& card) {
  const std::uint32_t frequency = settings_.frequency;
  std::optional<TriggerLevels> levels;
  if (settings_.trigger) {
    levels = LevelsFor(*settings_.trigger, settings_.rangeCode, settings_.resolutionIndex);
  }
  StartTimebase(card);
  SetPacingRate(card, frequency);
  PreparePpi(card);
  SelectInput(card, settings_.rangeCode);

  const std::chrono::nanoseconds period = PacingPeriod(frequency);
  const std::chrono::nanoseconds blockNominal = NominalDuration(frequency, RecordingBlock);
  std::chrono::nanoseconds start = detail::CardTime(card);
  // With a set length, the loop may run to twice it plus a second, as an
  // acquisition may; without, each block may run to twice its own length
  // plus a second, so that a pacing clock far too slow is still given up on.
  const std::uint64_t waitPeriods =
      levels ? static_cast<std::uint64_t>(settings_.trigger->waitSeconds) * frequency : 0;
  const bool endless = settings_.periods == 0;
  PacedWaits waits = PacedWaitsFor(
      start, endless ? blockNominal : NominalDuration(frequency, settings_.periods + waitPeriods));
  const auto nextBlock = [&](std::chrono::nanoseconds now) {
    if (!endless) return;
    waits.start = now;
    waits.deadline = now + 2 * blockNominal + std::chrono::seconds(1);
  };
  const std::uint64_t end = endless ? std::numeric_limits<std::uint64_t>::max() : settings_.periods;
  std::uint64_t taken = 0;

  if (levels) {
    // Each period makes the accesses of a recorded one; the sample that
    // crosses the level once the signal has gone beyond the hysteresis is
    // the first recorded, and the edge before it the recording's start.
    waiting_.store(true, std::memory_order_relaxed);
    TriggerStep step = levels->arm;
    bool armed = false;
    std::chrono::nanoseconds lastEdge = start;
    for (std::uint64_t left = waitPeriods;; --left) {
      if (left == 0) {
        EndLoop(RecordingEnd::TriggerNotSeen, TriggerNotSeen(*settings_.trigger).what(), 0, {});
        return;
      }
      const std::uint16_t sample = ConvertSample(card, waits);
      WaitPacingEdge(card, waits);
      const std::chrono::nanoseconds edge = detail::CardTime(card);
      if (static_cast<std::uint16_t>(sample ^ step.mask) >= step.from) {
        if (armed) {
          pacing_.Start(lastEdge, period);
          pacing_.EdgeCaught(1, edge);
          samples_.Slot(0) = sample;
          taken = 1;
          start = lastEdge;
          break;
        }
        armed = true;
        step = levels->fire;
      }
      lastEdge = edge;
      if (left % RecordingBlock == 0) {
        if (stopAsked_.load(std::memory_order_relaxed)) {
          EndLoop(RecordingEnd::Stopped, {}, 0, {});
          return;
        }
        nextBlock(edge);
      }
    }
    waiting_.store(false, std::memory_order_relaxed);
  } else {
    pacing_.Start(start, period);
  }
  startedAt_ = std::chrono::system_clock::now();

  RecordingEnd ended = RecordingEnd::Running;
  std::string failure;
  try {
    while (ended == RecordingEnd::Running) {
      const std::uint64_t blockEnd = (taken / RecordingBlock + 1) * RecordingBlock;
      if (!RoomUpTo(blockEnd)) {
        ended = RecordingEnd::RingFull;
        break;
      }
      // A block's slots lie in one stretch of the ring.
      std::uint16_t* slot = &samples_.Slot(taken);
      while (taken < blockEnd) {
        *slot++ = ConvertSample(card, waits);
        WaitPacingEdge(card, waits);
        TimePacingEdge(card, pacing_, ++taken);
        if (taken + static_cast<std::uint64_t>(pacing_.LostPeriods()) >= end) [[unlikely]] {
          ended = RecordingEnd::DurationReached;
          break;
        }
      }
      if (ended != RecordingEnd::Running) break;
      if (!HandOnGaps()) {
        ended = RecordingEnd::RingFull;
        break;
      }
      samples_.Publish(taken);
      lost_.store(pacing_.LostPeriods(), std::memory_order_relaxed);
      spanned_.store(taken + static_cast<std::uint64_t>(pacing_.LostPeriods()),
                     std::memory_order_relaxed);
      if (stopAsked_.load(std::memory_order_relaxed)) ended = RecordingEnd::Stopped;
      nextBlock(detail::CardTime(card));
    }
  } catch (const CardFault& fault) {
    // The samples taken until then stay, with their gaps.
    ended = RecordingEnd::CardFailed;
    failure = fault.what();
  }
  if (ended == RecordingEnd::RingFull && stopAsked_.load(std::memory_order_relaxed)) {
    ended = RecordingEnd::Stopped;
  }
  EndLoop(ended, std::move(failure), taken, detail::CardTime(card) - start);
}

}  // namespace carvelo
