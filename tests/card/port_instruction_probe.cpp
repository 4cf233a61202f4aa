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

// One period of each paced loop, the edge's time read and judged.
std::uint16_t ProbeSamplePeriod(RealCard& card, carvelo::PacedWaits& waits,
                                carvelo::PacingGaps& gaps, std::size_t next) {
  const std::uint16_t sample = carvelo::ConvertSample(card, waits);
  carvelo::WaitPacingEdge(card, waits);
  carvelo::TimePacingEdge(card, gaps, next);
  return sample;
}

void ProbeOutputPeriod(RealCard& card, carvelo::PacedWaits& waits, carvelo::PacingGaps& gaps,
                       std::size_t next, std::uint16_t code) {
  carvelo::WriteOutputCode(card, code);
  carvelo::WaitPacingEdge(card, waits);
  carvelo::TimePacingEdge(card, gaps, next);
}

// The loop of an acquisition waiting for its trigger.
bool ProbeTriggerWait(RealCard& card, carvelo::PacedWaits& waits, carvelo::PacingGaps& gaps,
                      carvelo::WorkBuffer& ring, std::size_t& at, std::uint64_t& taken,
                      std::uint64_t& periodsLeft, carvelo::TriggerStep step) {
  return carvelo::detail::ConvertUntil(card, waits, gaps, ring, at, taken, periodsLeft, step);
}
}
