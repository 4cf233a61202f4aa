/*
 * Turns the stored table's samples into output codes. RangeOffset accepts only range factors 1, 2,
 * 4 and 8, giving the offset or throwing InvalidRangeFactor. PrepareOutputCodes reads both factor
 * words from SignalTable and calls RangeOffset before choosing a mode, so a bad factor throws in
 * mode 1 as well.
 */
#include "signal/emission.h"

#include <string>

namespace carvelo {

InvalidRangeFactor::InvalidRangeFactor(std::uint16_t factor)
    : std::runtime_error(
          "Le signal enregistré porte un facteur de calibre " + std::to_string(factor) +
          " ; seuls 1, 2, 4 et 8 peuvent être restitués. Refaites une acquisition.") {}

std::uint16_t RangeOffset(std::uint16_t rangeFactor) {
  switch (rangeFactor) {
    case 1:
    case 2:
    case 4:
    case 8:
      // For r = 4 this is 2048 - 512 = 1536; for r = 1 it is 0.
      return static_cast<std::uint16_t>(2048 - 2048 / rangeFactor);
    default:
      throw InvalidRangeFactor(rangeFactor);
  }
}

void PrepareOutputCodes(WorkBuffer& buffer, int outputMode) {
  const std::uint16_t range = SignalTable[RangeFactorIndex];
  const std::uint16_t resolution = SignalTable[ResolutionFactorIndex];
  const auto samples = SignalTable.begin() + FirstSampleIndex;
  const std::uint16_t offset = RangeOffset(range);
  if (outputMode == 1) {
    // A 16-bit product: only its low 16 bits are kept.
    for (std::size_t k = 0; k < SampleCount; ++k) {
      buffer[k] = static_cast<std::uint16_t>(samples[k] * resolution);
    }
  } else {
    // The product in 32 bits, a truncating division, the sum in 16 bits.
    for (std::size_t k = 0; k < SampleCount; ++k) {
      const std::uint32_t scaled = std::uint32_t{samples[k]} * resolution;
      // The range is never 0 here, since RangeOffset has accepted it; a sample of 512 with both
      // factors 4 gives 2048 / 4 + 1536 = 2048.
      buffer[k] = static_cast<std::uint16_t>(scaled / range + offset);
    }
  }
}

}  // namespace carvelo
