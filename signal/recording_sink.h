#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "card/pacing_gaps.h"
#include "signal/trigger.h"

// What a recording hands to the file it goes to, from the writer's thread
// only: the settings once its first sample is in, then the samples and the
// gaps in time order, then what only its end knows.
namespace carvelo {

// Why a recording ended; Running until it has.
enum class RecordingEnd : std::uint8_t {
  Running,
  // Its periods all spanned: the duration asked for.
  DurationReached,
  // Asked to stop: a button, Ctrl+C, SIGTERM, SIGHUP or SIGQUIT.
  Stopped,
  // The writer fell so far behind that the ring between it and the loop was
  // full: the loop stopped rather than drop a sample.
  RingFull,
  // The file could not be written any further (a full disk).
  WriterFailed,
  // The card stopped answering, or paced far too slowly.
  CardFailed,
  // The trigger did not come within its wait: nothing was recorded.
  TriggerNotSeen,
};

// What the file is told once the first sample is in.
struct RecordingStart {
  std::uint32_t frequency = 0;
  // As the stored table's words 0 and 1: 1, 2, 4 or 8; 1, 16 or 64.
  std::uint16_t rangeFactor = 1;
  std::uint16_t resolutionFactor = 1;
  // "2026-12-15T09:30:00Z": when the first sample was taken.
  std::string startedAt;
  // The trigger the recording started on, at its first sample.
  std::optional<TriggerMark> trigger;
};

// What only the end knows.
struct RecordingTotals {
  RecordingEnd end = RecordingEnd::Running;
  std::uint64_t samples = 0;
  // Periods lost in all, and in how many gaps; a recording of a set duration
  // spans exactly its periods: samples + lostPeriods.
  std::int64_t lostPeriods = 0;
  std::uint64_t gaps = 0;
  // The longest gap; no periods when there was none.
  PacingGap longestGap;
  // From the first conversion to the last edge, on the card's clock (or the
  // computer's for a card without one).
  std::chrono::nanoseconds measured{};
  // How fast the card's pacing clock ran against the computer's, in
  // millionths; nothing when not known.
  std::optional<double> clockPpm;
  std::string endedAt;
  bool operator==(const RecordingTotals&) const = default;
};

// Where the writer puts a recording. Every call comes from the writer's
// thread; a failure is thrown (in French, naming the file), and stops the
// recording.
class RecordingSink {
 public:
  virtual ~RecordingSink() = default;
  // Once, before anything else, when the first sample is in: the file is
  // made under its name, with its settings.
  virtual void Begin(const RecordingStart& start) = 0;
  // The next codes, at the kept resolution, as the stored table holds them.
  virtual void Samples(std::span<const std::uint16_t> codes) = 0;
  // `gap.periods` were lost before sample `gap.index`: every sample before
  // it has been handed over, none after. A gap at the index past the last
  // sample was lost at the end.
  virtual void Gap(const PacingGap& gap) = 0;
  // Everything handed over so far is readable in the file, should the
  // program or the machine stop now. Called about once a second.
  virtual void MakeValid() = 0;
  // The recording ended: its totals go in and the file is complete.
  virtual void Finish(const RecordingTotals& totals) = 0;
  // Bytes in the file so far.
  virtual std::uint64_t FileBytes() const = 0;
  // Bytes still free where the file goes; nothing when not known. Called
  // about once a second.
  virtual std::optional<std::uint64_t> FreeBytes() const = 0;
};

}  // namespace carvelo
