#pragma once

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "card/card_registers.h"
#include "card/pacing_gaps.h"
#include "card/port_access.h"

// The fixed sequences of port accesses that make up every card action. They
// keep no state: each one plays its accesses on the card it is given.
namespace carvelo {

// A card that stopped doing what the program asks of it. The operation that
// meets one gives up, leaving the card as safe as it can.
class CardFault : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// A wait on the status byte that ran for about a second without seeing the
// level it waits for: no card at the address, or a dead one.
class CardNotAnswering : public CardFault {
 public:
  CardNotAnswering(int bit, bool stuckLevel);
  int Bit() const { return bit_; }
  bool StuckLevel() const { return stuckLevel_; }

 private:
  int bit_;
  bool stuckLevel_;
};

// A paced loop that ran far past its nominal length: the card answers, but
// its pacing clock runs far too slowly.
class PacingTooSlow : public CardFault {
 public:
  PacingTooSlow(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds nominal);
};

// A sampling frequency the timer cannot be set to.
class InvalidFrequency : public std::invalid_argument {
 public:
  explicit InvalidFrequency(std::uint32_t frequency);
};

// How long a status wait may go without the card answering.
inline constexpr std::chrono::nanoseconds CardAnswerLimit = std::chrono::seconds(1);
// Longest gap between two looks at the clock in a long wait.
inline constexpr std::chrono::nanoseconds ClockCheckInterval = CardAnswerLimit / 64;
// Status reads a wait makes before it first looks at the clock, until a look
// has measured how long a read takes: about 64 µs on the real card, so that
// even a card whose reads take milliseconds is given up on near the answer
// limit.
inline constexpr std::uint32_t FirstClockCheck = 64;
// At most this many status reads between two looks at the clock (about 4 ms
// of bus time on the real card), so that a wait that ends normally never
// reads the clock at all.
inline constexpr std::uint32_t StatusReadsPerClockCheck = 4096;

// What the waits of one paced loop share. The fast path of a wait only counts
// its reads against readsPerClockCheck; the slow path reads the clock, sets
// readsPerClockCheck from the time a status read takes, and gives up past the
// deadline.
struct PacedWaits {
  std::chrono::nanoseconds start{};
  std::chrono::nanoseconds nominal{};
  // Card time by which the whole loop must have ended.
  std::chrono::nanoseconds deadline = std::chrono::nanoseconds::max();
  std::uint32_t readsPerClockCheck = FirstClockCheck;
};

// The waits of a loop of nominal length `nominal` starting at card time
// `start`. It may run to twice its length plus a second: lost periods and host
// stalls of a few seconds stay well inside that, a pacing clock far too slow
// does not.
inline PacedWaits PacedWaitsFor(std::chrono::nanoseconds start, std::chrono::nanoseconds nominal) {
  return {start, nominal, start + 2 * nominal + std::chrono::seconds(1), FirstClockCheck};
}

// A card that keeps its own time (the simulated and recording cards) says so,
// so that the answer limit is measured on that clock.
template <class Card>
concept CardWithClock = PortAccess<Card> && requires(const Card& card) {
  { card.Now() } -> std::same_as<std::chrono::nanoseconds>;
};

namespace detail {

// The machine's monotonic clock, read through the vDSO: a call that makes no
// system call and no instruction that would trap.
[[gnu::always_inline]] inline std::chrono::nanoseconds MonotonicNow() {
  timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
}

template <PortAccess Card>
[[gnu::always_inline]] inline std::chrono::nanoseconds CardTime(const Card& card) {
  if constexpr (CardWithClock<Card>) {
    return card.Now();
  } else {
    return MonotonicNow();
  }
}

// Out of line and cold: a wait comes here after waits.readsPerClockCheck reads
// without an answer. It goes on reading, with a look at the clock after every
// batch of reads. Each look measures how long a read takes, so that the answer
// limit counts from the wait's first read and the next batches (here and in
// later waits) last about ClockCheckInterval, however slow the bus is.
template <PortAccess Card>
[[gnu::noinline, gnu::cold]] void KeepWaiting(Card& card, std::uint8_t mask, bool level, int bit,
                                              PacedWaits& waits) {
  const std::uint32_t readsBefore = waits.readsPerClockCheck;
  const std::chrono::nanoseconds entered = CardTime(card);
  std::uint64_t reads = 0;
  // A first look after one read: on a slow bus, the next batches are sized
  // from it.
  std::uint32_t batch = 1;
  for (;;) {
    bool answered = false;
    for (std::uint32_t i = 0; i < batch && !answered; ++i) {
      ++reads;
      answered = ((card.ReadPortByte(StatusPort) & mask) != 0) != level;
    }
    const std::chrono::nanoseconds now = CardTime(card);
    const std::chrono::nanoseconds perRead =
        std::max((now - entered) / static_cast<std::int64_t>(reads), std::chrono::nanoseconds(1));
    waits.readsPerClockCheck = static_cast<std::uint32_t>(
        std::clamp<std::int64_t>(ClockCheckInterval / perRead, 1, StatusReadsPerClockCheck));
    if (answered) return;
    if (now - entered + perRead * readsBefore >= CardAnswerLimit) {
      throw CardNotAnswering(bit, level);
    }
    if (now >= waits.deadline) throw PacingTooSlow(now - waits.start, waits.nominal);
    batch = waits.readsPerClockCheck;
  }
}

// Reads the status byte back to back while (status & mask) reads as `level`:
// a read and a count per turn. Inlined, like the operations of the paced loops
// below, so that a loop runs on the card's own accesses with no call.
template <PortAccess Card>
[[gnu::always_inline]] inline void SpinWhileStatus(Card& card, std::uint8_t mask, bool level,
                                                   int bit, PacedWaits& waits) {
  const std::uint32_t readsBeforeClock = waits.readsPerClockCheck;
  for (std::uint32_t reads = 0; ((card.ReadPortByte(StatusPort) & mask) != 0) == level;) {
    if (++reads == readsBeforeClock) [[unlikely]] {
      KeepWaiting(card, mask, level, bit, waits);
      return;
    }
  }
}

}  // namespace detail

// Counter 0 divides the 4 MHz clock by 20: a 200 kHz timebase for counter 1.
template <PortAccess Card>
void StartTimebase(Card& card) {
  card.WritePortByte(TimerControlPort, TimerCounter0Mode3);
  card.WritePortByte(TimerCounter0Port, TimebaseDivisor);
  card.WritePortByte(TimerCounter0Port, 0x00);
}

// Counter 1 divides the timebase by 200000 div f; only the low byte of that
// divisor is loaded, the high byte is always 0.
template <PortAccess Card>
void SetPacingRate(Card& card, std::uint32_t frequency) {
  if (frequency == 0) throw InvalidFrequency(frequency);
  const auto divisor = static_cast<std::uint8_t>(PacingDividend / frequency);
  card.WritePortByte(TimerControlPort, TimerCounter1Mode3);
  card.WritePortByte(TimerCounter1Port, divisor);
  card.WritePortByte(TimerCounter1Port, 0x00);
}

template <PortAccess Card>
void PreparePpi(Card& card) {
  card.WritePortByte(PpiControlPort, PpiModeAOutput);
  card.WritePortByte(PpiPortA, PpiPortAActive);
}

// Input EA0, at the gain of the chosen input range.
template <PortAccess Card>
void SelectInput(Card& card, std::uint8_t rangeCode) {
  card.WritePortByte(AdcChannelPort, AdcChannelEA0);
  card.WritePortByte(AdcGainPort, rangeCode);
}

// Starts a conversion before looking at the status, and returns the whole
// word as read: nothing is masked off.
template <PortAccess Card>
[[gnu::always_inline]] inline std::uint16_t ConvertSample(Card& card, PacedWaits& waits) {
  card.WritePortWord(AdcDataPort, AdcStartConversion);
  detail::SpinWhileStatus(card, StatusConverting, true, StatusConvertingBit, waits);
  return card.ReadPortWord(AdcDataPort);
}

template <PortAccess Card>
std::uint16_t ConvertSample(Card& card) {
  PacedWaits waits;
  return ConvertSample(card, waits);
}

template <PortAccess Card>
[[gnu::always_inline]] inline void WriteOutputCode(Card& card, std::uint16_t code) {
  card.WritePortWord(DacPort, code);
  card.WritePortWord(DacRepeatPort, code);
}

// Returns on the next rising edge of the pacing clock: at most a full period
// when entered on the high half, at most half of one when entered on the low.
template <PortAccess Card>
[[gnu::always_inline]] inline void WaitPacingEdge(Card& card, PacedWaits& waits) {
  detail::SpinWhileStatus(card, StatusPacing, true, StatusPacingBit, waits);
  detail::SpinWhileStatus(card, StatusPacing, false, StatusPacingBit, waits);
}

template <PortAccess Card>
void WaitPacingEdge(Card& card) {
  PacedWaits waits;
  WaitPacingEdge(card, waits);
}

// Right after a pacing edge: its time, on the card's own clock or, for a card
// without one, on the machine's, judged against the edge before. `next` is
// the index of the sample or code that follows the edge.
template <PortAccess Card>
[[gnu::always_inline]] inline void TimePacingEdge(Card& card, PacingGaps& gaps, std::size_t next) {
  gaps.EdgeCaught(next, detail::CardTime(card));
}

template <PortAccess Card>
void ClearOutput(Card& card) {
  static_cast<void>(card.ReadPortWord(ClearPort));
}

// Port A back to 0, then every port of the interface back to input.
template <PortAccess Card>
void ReleasePpi(Card& card) {
  card.WritePortByte(PpiControlPort, PpiModeAOutput);
  card.WritePortByte(PpiPortA, PpiPortAIdle);
  card.WritePortByte(PpiControlPort, PpiModeAllInput);
}

}  // namespace carvelo
