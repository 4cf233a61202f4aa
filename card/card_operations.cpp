/*
 * Builds the French-language messages carried by the card's fault exceptions. CardNotAnswering
 * keeps the stuck status bit and its level, and its text names a likely cause from that bit.
 */
#include "card/card_operations.h"

namespace carvelo {
namespace {

// Only StatusConvertingBit gets the conversion wording. Any other bit, such as pacing bit 3, is
// reported as a pacing clock that does not beat.
std::string DescribeSilence(int bit, bool stuckLevel) {
  std::string text = "La carte ne répond pas : le bit " + std::to_string(bit) +
                     " du port d'état 0x255 reste à " + (stuckLevel ? "1" : "0");
  if (bit == StatusConvertingBit) {
    text += " (la conversion ne se termine pas).";
  } else {
    text += " (l'horloge de cadencement ne bat pas).";
  }
  return text + " Vérifiez que la carte est en place et alimentée.";
}

}  // namespace

CardNotAnswering::CardNotAnswering(int bit, bool stuckLevel)
    : CardFault(DescribeSilence(bit, stuckLevel)), bit_(bit), stuckLevel_(stuckLevel) {}

// Both durations are cut to whole seconds, so 2.9 s elapsed prints as 2 s.
PacingTooSlow::PacingTooSlow(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds nominal)
    : CardFault("L'horloge de cadencement de la carte bat beaucoup trop lentement : après " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(elapsed).count()) +
                " s, l'opération n'est pas finie alors qu'elle devait durer " +
                std::to_string(std::chrono::duration_cast<std::chrono::seconds>(nominal).count()) +
                " s. Vérifiez le temporisateur de la carte.") {}

// SetPacingRate throws this for a zero frequency, before it divides PacingDividend.
InvalidFrequency::InvalidFrequency(std::uint32_t frequency)
    : std::invalid_argument("La fréquence " + std::to_string(frequency) +
                            " Hz ne peut pas être programmée sur le temporisateur.") {}

}  // namespace carvelo
