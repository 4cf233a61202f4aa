/*
 * Models the card behind its I/O ports by giving every port access a time on the card's clock and
 * then decoding the port in Write or Read. Access takes that time either from the steady clock or
 * from a virtual counter that adds the bus time and any scheduled stalls. The timer counters are
 * driven in crystal clocks derived from ticks, with counter 1 fed by counter 0's falling edges. A
 * write to the converter's data port samples the signal source and starts a conversion, and the
 * status byte reports that conversion and counter 1's output, with frozen bits overriding both.
 */
#include "simulator/simulated_card.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <stdexcept>
#include <string>
#include <system_error>

#include "card/card_registers.h"

namespace carvelo {
namespace {

constexpr std::uint16_t TimerCounter2Port = 0x24E;
constexpr std::uint8_t TimerSelectShift = 6;
// Select field 11 is the read-back command, which the card never needs.
constexpr std::uint8_t TimerReadBack = 3;
// D7 = 1: mode set; D7 = 0: a port C bit set or reset, which the card ignores.
constexpr std::uint8_t PpiModeSet = 0x80;
constexpr std::uint16_t ZeroVoltsCode = 0x800;
constexpr std::uint16_t EmptyBus = 0xFFFF;

// Full scale for gain codes 0..3: 10, 5, 2.5 and 1.25 V.
double FullScaleVolts(std::uint8_t gainCode) {
  // Only the low two bits count: gain code 2 gives 10 / 4 = 2.5 V.
  return 10.0 / (1 << (gainCode & 3));
}

// Offset-binary 12-bit code for a voltage at a full scale, clipped at both ends.
std::uint16_t CodeForVolts(double volts, double fullScaleVolts) {
  // At 10 V full scale, 5 V gives floor(1024) + 2048 = 3072; +10 V gives 4096, clamped to 4095;
  // -12 V gives -409.6 → -410 + 2048 = 1638.
  const double code = std::floor(volts / fullScaleVolts * 2048.0) + ZeroVoltsCode;
  return static_cast<std::uint16_t>(std::clamp(code, 0.0, 4095.0));
}

}  // namespace

std::string SimulatedCardOrigin(std::string_view signal, double crystalErrorPpm) {
  std::string origin = "simulated " + std::string(signal);
  // With no crystal error the origin is the bare signal; std::to_chars writes only a minus sign,
  // so a plus is added for fast crystals.
  if (crystalErrorPpm == 0.0) return origin;
  char ppm[32];
  const auto [end, error] = std::to_chars(ppm, ppm + sizeof ppm, crystalErrorPpm);
  return origin + ", crystal " + (crystalErrorPpm > 0 ? "+" : "") + std::string(ppm, end) + " ppm";
}

SimulatedCard::SimulatedCard(Clock clock, SignalSource source)
    : clock_(clock), source_(source), epoch_(std::chrono::steady_clock::now()) {}

SimulatedCard::Ticks SimulatedCard::NowTicks() const {
  if (clock_ == Clock::Virtual) return virtualNow_;
  const auto elapsed = std::chrono::steady_clock::now() - epoch_;
  // Nanoseconds are divided by 250 per tick, truncating toward zero.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed).count() /
         (1'000'000'000 / TicksPerSecond);
}

std::chrono::nanoseconds SimulatedCard::Now() const {
  return std::chrono::nanoseconds(NowTicks() * (1'000'000'000 / TicksPerSecond));
}

SimulatedCard::Ticks SimulatedCard::Access() {
  if (clock_ == Clock::RealTime) return NowTicks();
  // Stalls are kept latest first, so the back is the next one due; the loop goes on because one
  // stall's length can carry time past the next stall's start.
  while (!stalls_.empty() && virtualNow_ >= stalls_.back().at) {
    virtualNow_ += stalls_.back().length;
    stalls_.pop_back();
  }
  // The access is stamped before the bus time passes, so with 4 bus ticks successive accesses fall
  // at 0, 4, 8 and so on.
  const Ticks now = virtualNow_;
  virtualNow_ += busTicks_;
  return now;
}

void SimulatedCard::ScheduleStall(Ticks at, Ticks length) {
  // Inserting before the first stall that is not later keeps the list latest first; a stall at the
  // same time as an earlier one lands before it and so is applied after it.
  const auto later = std::find_if(stalls_.begin(), stalls_.end(),
                                  [at](const ScheduledStall& stall) { return stall.at <= at; });
  stalls_.insert(later, {at, length});
}

void SimulatedCard::SetBusTicks(Ticks ticks) {
  if (ticks < 1) throw std::invalid_argument("bus time of " + std::to_string(ticks) + " ticks");
  busTicks_ = ticks;
}

void SimulatedCard::SetCrystalErrorPpm(double ppm) {
  // The negated test also throws on NaN, which fails every comparison.
  if (!(std::abs(ppm) <= LargestCrystalErrorPpm)) {
    throw std::invalid_argument("crystal error of " + std::to_string(ppm) + " ppm");
  }
  // +1000 ppm gives 1.001 crystal clocks per tick.
  crystalRate_ = 1.0 + ppm * 1e-6;
}

void SimulatedCard::FreezeStatusBit(int bit, bool level) {
  if (bit < 0 || bit > 7) throw std::out_of_range("status bit " + std::to_string(bit));
  const auto mask = static_cast<std::uint8_t>(1u << bit);
  frozenMask_ |= mask;
  frozenLevels_ = static_cast<std::uint8_t>(level ? frozenLevels_ | mask : frozenLevels_ & ~mask);
}

void SimulatedCard::ReleaseStatusBits() {
  frozenMask_ = 0;
  frozenLevels_ = 0;
}

void SimulatedCard::WritePortByte(std::uint16_t port, std::uint8_t value) {
  Write(port, value, Access());
}

void SimulatedCard::WritePortWord(std::uint16_t port, std::uint16_t value) {
  Write(port, value, Access());
}

std::uint8_t SimulatedCard::ReadPortByte(std::uint16_t port) {
  return static_cast<std::uint8_t>(Read(port, Access()));
}

std::uint16_t SimulatedCard::ReadPortWord(std::uint16_t port) {
  return Read(port, Access());
}

double SimulatedCard::OutputVolts() const {
  // The output is on a fixed ±10 V scale: code 3072 gives (3072 - 2048) × 10 / 2048 = 5 V.
  return (static_cast<int>(outputCode_) - ZeroVoltsCode) * 10.0 / 2048.0;
}

std::uint8_t SimulatedCard::Status(Ticks now) {
  std::uint8_t status = 0;
  if (now < conversionDoneAt_) status |= StatusConverting;
  if (counters_[1].Output(Counter1Clocks(now))) status |= StatusPacing;
  // Frozen bits take their frozen level, and all other bits keep the computed level.
  return static_cast<std::uint8_t>((status & ~frozenMask_) | (frozenLevels_ & frozenMask_));
}

void SimulatedCard::WriteTimerControl(std::uint8_t value, Ticks now) {
  // The top two bits select the counter; 3 is ignored, so the array index stays within 0..2.
  const int counter = value >> TimerSelectShift;
  if (counter == TimerReadBack) return;
  counters_[counter].WriteControl(value, counter == 1 ? Counter1Clocks(now) : Counter0Clocks(now));
}

void SimulatedCard::LatchOutput(std::uint16_t code, Ticks now) {
  outputCode_ = code;
  if (recordOutput_) outputLog_.push_back({now, code});
}

void SimulatedCard::Write(std::uint16_t port, std::uint16_t value, Ticks now) {
  const auto byte = static_cast<std::uint8_t>(value);
  switch (port) {
    case TimerControlPort:
      WriteTimerControl(byte, now);
      break;
    case TimerCounter0Port:
      counters_[0].WriteCount(byte, Counter0Clocks(now));
      break;
    case TimerCounter1Port:
      counters_[1].WriteCount(byte, Counter1Clocks(now));
      break;
    case TimerCounter2Port:
      // Counter 2 counts the crystal clocks directly, as counter 0 does.
      counters_[2].WriteCount(byte, Counter0Clocks(now));
      break;
    case PpiControlPort:
      // Only a mode set is kept, and it empties the port A latch.
      if (byte & PpiModeSet) {
        ppiMode_ = byte;
        ppiPortA_ = 0;
      }
      break;
    case PpiPortA:
      ppiPortA_ = byte;
      break;
    case DacPort:
    case DacRepeatPort:
      LatchOutput(value & 0x0FFF, now);
      break;
    case AdcChannelPort:
      channel_ = byte & 0x0F;
      break;
    case AdcGainPort:
      gain_ = byte & 0x03;
      break;
    case AdcDataPort: {
      // The input is held at the start of the conversion; until the new
      // result is ready the data port still gives the previous one.
      if (now >= conversionDoneAt_) resultCode_ = pendingCode_;
      const double volts =
          channel_ == 0 ? source_.VoltsAt(static_cast<double>(now) / TicksPerSecond) : 0.0;
      // A fixed code skips the quantization and the clamp.
      pendingCode_ = fixedCode_ ? *fixedCode_ : CodeForVolts(volts, FullScaleVolts(gain_));
      conversionDoneAt_ = now + ConversionTicks;
      ++conversions_;
      break;
    }
    default:
      break;
  }
}

std::uint16_t SimulatedCard::Read(std::uint16_t port, Ticks now) {
  switch (port) {
    case StatusPort:
      return Status(now);
    case AdcDataPort:
      // While a conversion runs, the previous result is read; once it ends, the new one is.
      return now >= conversionDoneAt_ ? pendingCode_ : resultCode_;
    case ClearPort:
      // Reading ClearPort also zeroes the output, and the log records that load.
      LatchOutput(ZeroVoltsCode, now);
      return 0;
    case PpiPortA:
      return ppiPortA_;
    default:
      return EmptyBus;
  }
}

}  // namespace carvelo
