#pragma once

#include <cstdint>

// The card's register map: the only place where port numbers, control words
// and status bits are spelled out.
namespace carvelo {

using Port = std::uint16_t;

// First and last port the card answers at. A word access at AdcDataPort also
// covers the byte above it, so the port rights run one further.
inline constexpr Port CardFirstPort = 0x244;
inline constexpr Port CardLastPort = 0x257;
inline constexpr unsigned CardPortCount = CardLastPort - CardFirstPort + 1;

// Peripheral interface (8255 type), mode 0.
inline constexpr Port PpiPortA = 0x244;
inline constexpr Port PpiControlPort = 0x247;
// Mode set: port A output, ports B and C input. A mode set clears the output latches.
inline constexpr std::uint8_t PpiModeAOutput = 0x8B;
// Mode set: every port input.
inline constexpr std::uint8_t PpiModeAllInput = 0x9B;
// Port A value held while an operation is set up, and after an emission.
inline constexpr std::uint8_t PpiPortAActive = 0x18;
inline constexpr std::uint8_t PpiPortAIdle = 0x00;

// Timer (8254 type), clocked at 4 MHz; counter 0 feeds counter 1.
inline constexpr Port TimerCounter0Port = 0x24C;
inline constexpr Port TimerCounter1Port = 0x24D;
inline constexpr Port TimerControlPort = 0x24F;
// Counter 0, low byte then high byte, mode 3 (square wave), binary.
inline constexpr std::uint8_t TimerCounter0Mode3 = 0x36;
// Counter 1, low byte then high byte, mode 3 (square wave), binary.
inline constexpr std::uint8_t TimerCounter1Mode3 = 0x76;
// 4 MHz / 20 = 200 kHz into counter 1: 5 µs per tick.
inline constexpr std::uint8_t TimebaseDivisor = 0x14;
inline constexpr std::uint32_t TimerClockHz = 4'000'000;
// Counter 1 divides the 200 kHz timebase: 200000 / d pacing periods per second.
inline constexpr std::uint32_t PacingDividend = 200'000;

// Output converter: 12-bit offset binary over ±10 V, written twice per code.
inline constexpr Port DacPort = 0x250;
inline constexpr Port DacRepeatPort = 0x251;
// A word read here clears the output; the value read means nothing.
inline constexpr Port ClearPort = 0x252;

// Input converter: channel multiplexer, gain, and the conversion itself.
inline constexpr Port AdcChannelPort = 0x253;
inline constexpr std::uint8_t AdcChannelEA0 = 0x00;
inline constexpr Port AdcGainPort = 0x254;
// A word write of 0 starts one conversion; a word read returns the result,
// a 12-bit offset-binary code in the low bits.
inline constexpr Port AdcDataPort = 0x256;
inline constexpr std::uint16_t AdcStartConversion = 0x0000;

// Status byte.
inline constexpr Port StatusPort = 0x255;
// 1 while a conversion is in progress, 0 once its result can be read.
inline constexpr std::uint8_t StatusConverting = 0x01;
inline constexpr int StatusConvertingBit = 0;
// Level of counter 1's square wave: each rising edge starts a sample period.
inline constexpr std::uint8_t StatusPacing = 0x08;
inline constexpr int StatusPacingBit = 3;

}  // namespace carvelo
