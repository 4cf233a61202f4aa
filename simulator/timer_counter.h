#pragma once

#include <cstdint>

namespace carvelo {

// One counter of an 8254-type timer, as far as the card uses it: mode 3
// (square wave), count loaded low byte then high byte, binary counting.
//
// Time is counted in the counter's own input clocks, a number that only grows.
// The chip counts on the falling edge of its clock input: where one counter's
// output clocks another, the second one's clocks are the first one's
// FallingEdges.
// Mode 3: the output goes high when the control word is written; the count is
// loaded on the next input clock after its high byte; a period is N clocks,
// high for ceil(N/2) and low for floor(N/2); a count of 0 means 65536. A count
// written while counting takes effect at the end of the current half-cycle.
// Other modes are not modelled: the output stays high and does not count.
class TimerCounter {
 public:
  void WriteControl(std::uint8_t controlWord, std::int64_t clock);
  void WriteCount(std::uint8_t value, std::int64_t clock);

  bool Output(std::int64_t clock);
  // Rising edges of the output since power-up, up to and including `clock`.
  std::int64_t RisingEdges(std::int64_t clock);
  // Falling edges of the output since power-up, up to and including `clock`.
  std::int64_t FallingEdges(std::int64_t clock);

 private:
  void Advance(std::int64_t clock);
  static std::uint32_t Period(std::uint16_t count) { return count == 0 ? 65536u : count; }

  bool mode3_ = false;
  bool counting_ = false;
  bool highByteNext_ = false;
  std::uint8_t lowByte_ = 0;
  // Clock at which the output of the current period sequence went high.
  std::int64_t origin_ = 0;
  std::uint32_t period_ = 0;
  // Rising and falling edges before the current sequence began.
  std::int64_t edgesBefore_ = 0;
  std::int64_t fallsBefore_ = 0;
  bool pending_ = false;
  std::int64_t pendingAt_ = 0;
  std::uint32_t pendingPeriod_ = 0;
};

}  // namespace carvelo
