#pragma once

#include <chrono>
#include <cstdint>
#include <stdexcept>
#include <string>

#include "card/card_registers.h"
#include "card/port_access.h"

// The fixed sequences of port accesses that make up every card action. They
// keep no state: each one plays its accesses on the card it is given.
namespace carvelo {

// A wait on the status byte that ran for about a second without seeing the
// level it waits for: no card at the address, or a dead one.
class CardNotAnswering : public std::runtime_error {
 public:
  CardNotAnswering(int bit, bool stuckLevel);
  int Bit() const { return bit_; }
  bool StuckLevel() const { return stuckLevel_; }

 private:
  int bit_;
  bool stuckLevel_;
};

// A sampling frequency the timer cannot be set to.
class InvalidFrequency : public std::invalid_argument {
 public:
  explicit InvalidFrequency(std::uint32_t frequency);
};

// How long a status wait may go without the card answering.
inline constexpr std::chrono::nanoseconds CardAnswerLimit = std::chrono::seconds(1);
// Status reads between two looks at the clock (about 4 ms of bus time on the
// real card), so that a wait that ends normally never reads the clock at all.
inline constexpr std::uint32_t StatusReadsPerClockCheck = 4096;

// A card that keeps its own time (the simulated and recording cards) says so,
// so that the answer limit is measured on that clock.
template <class Card>
concept CardWithClock = PortAccess<Card> && requires(const Card& card) {
  { card.Now() } -> std::same_as<std::chrono::nanoseconds>;
};

namespace detail {

template <PortAccess Card>
std::chrono::nanoseconds CardTime(const Card& card) {
  if constexpr (CardWithClock<Card>) {
    return card.Now();
  } else {
    return std::chrono::steady_clock::now().time_since_epoch();
  }
}

// Out of line and cold: a wait comes here only after StatusReadsPerClockCheck
// reads without an answer, and goes on with a look at the clock between every
// batch of reads. The answer limit starts from here.
template <PortAccess Card>
[[gnu::noinline, gnu::cold]] void KeepWaiting(Card& card, std::uint8_t mask, bool level, int bit) {
  const std::chrono::nanoseconds since = CardTime(card);
  for (;;) {
    for (std::uint32_t reads = 0; reads < StatusReadsPerClockCheck; ++reads) {
      if (((card.ReadPortByte(StatusPort) & mask) != 0) != level) return;
    }
    if (CardTime(card) - since >= CardAnswerLimit) throw CardNotAnswering(bit, level);
  }
}

// Reads the status byte back to back while (status & mask) reads as `level`:
// a read and a count per turn. Inlined, like the operations of the paced loops
// below, so that a loop runs on the card's own accesses with no call.
template <PortAccess Card>
[[gnu::always_inline]] inline void SpinWhileStatus(Card& card, std::uint8_t mask, bool level,
                                                   int bit) {
  for (std::uint32_t reads = 0; ((card.ReadPortByte(StatusPort) & mask) != 0) == level;) {
    if (++reads == StatusReadsPerClockCheck) [[unlikely]] {
      KeepWaiting(card, mask, level, bit);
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
[[gnu::always_inline]] inline std::uint16_t ConvertSample(Card& card) {
  card.WritePortWord(AdcDataPort, AdcStartConversion);
  detail::SpinWhileStatus(card, StatusConverting, true, StatusConvertingBit);
  return card.ReadPortWord(AdcDataPort);
}

template <PortAccess Card>
[[gnu::always_inline]] inline void WriteOutputCode(Card& card, std::uint16_t code) {
  card.WritePortWord(DacPort, code);
  card.WritePortWord(DacRepeatPort, code);
}

// Returns on the next rising edge of the pacing clock: at most a full period
// when entered on the high half, at most half of one when entered on the low.
template <PortAccess Card>
[[gnu::always_inline]] inline void WaitPacingEdge(Card& card) {
  detail::SpinWhileStatus(card, StatusPacing, true, StatusPacingBit);
  detail::SpinWhileStatus(card, StatusPacing, false, StatusPacingBit);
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
