#pragma once

#include <chrono>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "simulator/signal_source.h"
#include "simulator/timer_counter.h"

namespace carvelo {

// How far the simulated card's crystal may be off, either way, in millionths:
// ten times what a real card's is likely to be.
inline constexpr double LargestCrystalErrorPpm = 1000.0;

// The simulated card as signal files name it: "simulated SIGNAL", SIGNAL the
// input as given, then its crystal when it is off ("simulated sine:200:5,
// crystal -1000 ppm"), so that a file says which clock it was taken on.
std::string SimulatedCardOrigin(std::string_view signal, double crystalErrorPpm);

// A software model of the card behind the same ports: the timer's two
// counters, the peripheral interface, the input converter fed by a
// SignalSource, and the output converter.
//
// It keeps time in ticks of the timer's 4 MHz clock (250 ns), on one of two
// clocks: RealTime follows the machine's monotonic clock, so an acquisition at
// 25000 Hz lasts 8 s as on the real card; Virtual advances by a fixed bus time
// on every port access, so a whole operation runs deterministically in a
// fraction of a second.
//
// Card behaviour the program leaves to the card, as modelled here:
// - A word read of ClearPort sets the output to code 2048 (0 V) and returns 0.
// - DacPort and DacRepeatPort both load the output latch (low 12 bits).
// - PPI port A is a plain latch; a mode set clears it.
// - Reads of ports the card does not decode return all ones (an empty bus).
class SimulatedCard {
 public:
  enum class Clock { RealTime, Virtual };

  using Ticks = std::int64_t;
  static constexpr Ticks TicksPerSecond = 4'000'000;
  // About 1 µs per access behind a PCI-to-ISA bridge.
  static constexpr Ticks DefaultBusTicks = 4;
  // Status bit 0 stays at 1 for 8 µs after a conversion starts.
  static constexpr Ticks ConversionTicks = 32;

  struct OutputEvent {
    Ticks at;
    std::uint16_t code;
    bool operator==(const OutputEvent&) const = default;
  };

  explicit SimulatedCard(Clock clock = Clock::RealTime, SignalSource source = {});

  void WritePortByte(std::uint16_t port, std::uint8_t value);
  void WritePortWord(std::uint16_t port, std::uint16_t value);
  std::uint8_t ReadPortByte(std::uint16_t port);
  std::uint16_t ReadPortWord(std::uint16_t port);

  // Time since the card was created, on its own clock.
  std::chrono::nanoseconds Now() const;
  Ticks NowTicks() const;

  // --- Virtual clock only: faults and shortcuts for tests ---
  // Bus time of one access; at least one tick, or no wait would ever end.
  // Throws std::invalid_argument otherwise.
  void SetBusTicks(Ticks ticks);
  // Moves time forward at once, as a host stall would between two accesses.
  void Stall(Ticks ticks) { virtualNow_ += ticks; }
  // The first access at or after `at` finds `length` ticks gone by. Stalls
  // add up: each one scheduled comes in its turn.
  void ScheduleStall(Ticks at, Ticks length);
  // Forces a status bit (0..7) to a level, whatever the chips do. Throws
  // std::out_of_range for any other bit number.
  void FreezeStatusBit(int bit, bool level);
  void ReleaseStatusBits();
  // Every conversion returns this word as it stands, all 16 bits of it.
  void SetFixedCode(std::optional<std::uint16_t> code) { fixedCode_ = code; }

  // --- On either clock ---
  // The timer's crystal runs this many millionths fast (more than 0) or slow
  // against the card's clock, as a real card's crystal is off by tens of
  // millionths against the computer's clock. Throws std::invalid_argument
  // beyond ±LargestCrystalErrorPpm.
  void SetCrystalErrorPpm(double ppm);

  // --- What the card is doing, for tests and the benchmark ---
  std::uint8_t PpiMode() const { return ppiMode_; }
  std::uint8_t PpiPortALatch() const { return ppiPortA_; }
  std::uint16_t OutputCode() const { return outputCode_; }
  double OutputVolts() const;
  std::uint64_t Conversions() const { return conversions_; }
  // Every output latch load with its time, once switched on.
  void RecordOutput(bool on) { recordOutput_ = on; }
  const std::vector<OutputEvent>& OutputLog() const { return outputLog_; }

 private:
  Ticks Access();
  std::uint8_t Status(Ticks now);
  void WriteTimerControl(std::uint8_t value, Ticks now);
  void Write(std::uint16_t port, std::uint16_t value, Ticks now);
  std::uint16_t Read(std::uint16_t port, Ticks now);
  void LatchOutput(std::uint16_t code, Ticks now);
  // Input clocks seen by each counter up to `now`. Counters 0 and 2 count the
  // crystal's 4 MHz clocks; counter 1 steps on the falling edges of counter
  // 0's output.
  std::int64_t Counter0Clocks(Ticks now) const {
    if (crystalRate_ == 1.0) return now;
    return static_cast<std::int64_t>(std::floor(static_cast<double>(now) * crystalRate_));
  }
  std::int64_t Counter1Clocks(Ticks now) { return counters_[0].FallingEdges(Counter0Clocks(now)); }

  Clock clock_;
  SignalSource source_;
  std::chrono::steady_clock::time_point epoch_;
  Ticks virtualNow_ = 0;
  Ticks busTicks_ = DefaultBusTicks;
  struct ScheduledStall {
    Ticks at;
    Ticks length;
  };
  // Latest first, so that the next one is at the back.
  std::vector<ScheduledStall> stalls_;
  // Crystal clocks per tick of the card's clock.
  double crystalRate_ = 1.0;

  TimerCounter counters_[3];

  std::uint8_t ppiMode_ = PpiModeAtPowerUp;
  std::uint8_t ppiPortA_ = 0;

  std::uint8_t channel_ = 0;
  std::uint8_t gain_ = 0;
  Ticks conversionDoneAt_ = 0;
  std::uint16_t pendingCode_ = 0x800;
  std::uint16_t resultCode_ = 0x800;
  std::uint64_t conversions_ = 0;
  std::optional<std::uint16_t> fixedCode_;
  std::uint8_t frozenMask_ = 0;
  std::uint8_t frozenLevels_ = 0;

  std::uint16_t outputCode_ = 0x800;
  bool recordOutput_ = false;
  std::vector<OutputEvent> outputLog_;

  // An 8255 comes up with every port as input.
  static constexpr std::uint8_t PpiModeAtPowerUp = 0x9B;
};

}  // namespace carvelo
