#include "card/card_operations.h"

namespace carvelo {
namespace {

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
    : std::runtime_error(DescribeSilence(bit, stuckLevel)), bit_(bit), stuckLevel_(stuckLevel) {}

InvalidFrequency::InvalidFrequency(std::uint32_t frequency)
    : std::invalid_argument("La fréquence " + std::to_string(frequency) +
                            " Hz ne peut pas être programmée sur le temporisateur.") {}

}  // namespace carvelo
