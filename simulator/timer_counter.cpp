#include "simulator/timer_counter.h"

#include <algorithm>

namespace carvelo {
namespace {

// Read/write field 11: low byte, then high byte.
constexpr std::uint8_t ReadWriteMask = 0x30;
constexpr std::uint8_t ReadWriteLatch = 0x00;
// Modes 3 and 7 are both the square wave.
constexpr std::uint8_t ModeMask = 0x06;
constexpr std::uint8_t SquareWaveMode = 0x06;

}  // namespace

void TimerCounter::WriteControl(std::uint8_t controlWord, std::int64_t clock) {
  // A latch command only freezes the count for reading; it changes nothing here.
  if ((controlWord & ReadWriteMask) == ReadWriteLatch) return;
  edgesBefore_ = RisingEdges(clock);
  fallsBefore_ = FallingEdges(clock);
  mode3_ = (controlWord & ModeMask) == SquareWaveMode;
  counting_ = false;
  pending_ = false;
  highByteNext_ = false;
}

void TimerCounter::WriteCount(std::uint8_t value, std::int64_t clock) {
  Advance(clock);
  if (!highByteNext_) {
    lowByte_ = value;
    highByteNext_ = true;
    return;
  }
  highByteNext_ = false;
  if (!mode3_) return;
  // A count of 1 is not allowed in mode 3; it is taken as 2 here.
  const std::uint32_t period =
      std::max<std::uint32_t>(Period(static_cast<std::uint16_t>(lowByte_ | value << 8)), 2);
  if (!counting_ || clock < origin_) {
    origin_ = clock + 1;
    period_ = period;
    counting_ = true;
    return;
  }
  const std::int64_t phase = (clock - origin_) % period_;
  const std::int64_t high = (period_ + 1) / 2;
  pendingAt_ = clock - phase + (phase < high ? high : period_);
  pendingPeriod_ = period;
  pending_ = true;
}

void TimerCounter::Advance(std::int64_t clock) {
  if (!pending_ || clock < pendingAt_) return;
  const std::int64_t boundary = pendingAt_;
  const bool periodEnds = (boundary - origin_) % period_ == 0;
  // Each whole period before the boundary holds one edge of each kind; a
  // falling edge at the boundary itself belongs to the new count.
  edgesBefore_ += (boundary - origin_) / period_;
  fallsBefore_ += (boundary - origin_) / period_;
  period_ = pendingPeriod_;
  // Ending on a rising edge, the new count starts a whole period; ending on a
  // falling edge, it starts with its own low half.
  origin_ = periodEnds ? boundary : boundary - (period_ + 1) / 2;
  pending_ = false;
}

bool TimerCounter::Output(std::int64_t clock) {
  Advance(clock);
  if (!counting_ || clock < origin_) return true;
  return (clock - origin_) % period_ < (period_ + 1) / 2;
}

std::int64_t TimerCounter::RisingEdges(std::int64_t clock) {
  Advance(clock);
  if (!counting_ || clock < origin_) return edgesBefore_;
  return edgesBefore_ + (clock - origin_) / period_;
}

std::int64_t TimerCounter::FallingEdges(std::int64_t clock) {
  Advance(clock);
  const std::int64_t firstFall = origin_ + (period_ + 1) / 2;
  if (!counting_ || clock < firstFall) return fallsBefore_;
  return fallsBefore_ + (clock - firstFall) / period_ + 1;
}

}  // namespace carvelo
