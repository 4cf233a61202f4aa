// Functions whose machine code shows how the real card's accesses compile.
#include <cstddef>
#include <cstdint>

#include "card/card_operations.h"
#include "card/real_card.h"
#include "signal/acquisition.h"

using carvelo::RealCard;

extern "C" {

std::uint8_t ProbeReadStatus(RealCard& card) {
  return card.ReadPortByte(carvelo::StatusPort);
}

std::uint16_t ProbeReadData(RealCard& card) {
  return card.ReadPortWord(carvelo::AdcDataPort);
}

void ProbeWriteGain(RealCard& card, std::uint8_t code) {
  card.WritePortByte(carvelo::AdcGainPort, code);
}

void ProbeWriteOutput(RealCard& card, std::uint16_t code) {
  card.WritePortWord(carvelo::DacPort, code);
}

// One period of each paced loop.
std::uint16_t ProbeSamplePeriod(RealCard& card, carvelo::PacedWaits& waits) {
  const std::uint16_t sample = carvelo::ConvertSample(card, waits);
  carvelo::WaitPacingEdge(card, waits);
  return sample;
}

void ProbeOutputPeriod(RealCard& card, carvelo::PacedWaits& waits, std::uint16_t code) {
  carvelo::WriteOutputCode(card, code);
  carvelo::WaitPacingEdge(card, waits);
}

// The loop of an acquisition waiting for its trigger.
bool ProbeTriggerWait(RealCard& card, carvelo::PacedWaits& waits, carvelo::WorkBuffer& ring,
                      std::size_t& at, std::uint64_t& periodsLeft, carvelo::TriggerStep step) {
  return carvelo::detail::ConvertUntil(card, waits, ring, at, periodsLeft, step);
}
}
