#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace carvelo {

// How the stored codes read as volts. Codes are offset binary at the kept
// resolution: 0 is minus full scale, 2^(bits-1) is 0 V, 2^bits - 1 one step
// below plus full scale.
struct SignalScale {
  // Full scale: ±10, ±5, ±2.5 or ±1.25 V.
  double rangeVolts = 10.0;
  // 12, 8 or 6.
  int bits = 12;

  std::uint16_t TopCode() const { return static_cast<std::uint16_t>((1u << bits) - 1); }
  double StepVolts() const { return 2.0 * rangeVolts / static_cast<double>(1u << bits); }
  double Volts(std::uint16_t code) const {
    return (static_cast<double>(code) - static_cast<double>(1u << (bits - 1))) * StepVolts();
  }
  // The converter gives its end codes to every input at or beyond full scale.
  bool Clipped(std::uint16_t code) const { return code == 0 || code >= TopCode(); }
};

// The scale of a signal taken with these factor words (range 1, 2, 4 or 8;
// resolution 1, 16 or 64). A factor outside those reads as ±10 V or 12 bits.
SignalScale ScaleOf(std::uint16_t rangeFactor, std::uint16_t resolutionFactor);

// The scale of the stored signal, from words 0 and 1 of the table.
SignalScale StoredSignalScale();

// How many of `samples` sit at an end code of `scale`.
std::size_t ClippedCount(std::span<const std::uint16_t> samples, const SignalScale& scale);

}  // namespace carvelo
