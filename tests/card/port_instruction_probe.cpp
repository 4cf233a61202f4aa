// Functions whose machine code shows how the real card's accesses compile.
#include <cstddef>
#include <cstdint>

#include "card/card_operations.h"
#include "card/real_card.h"
#include "signal/acquisition.h"
#include "signal/emission.h"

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

// One period of each paced loop, the edge's time read and judged, and the
// stop flag looked at.
bool ProbeSamplePeriod(RealCard& card, carvelo::PacedWaits& waits, carvelo::PacingGaps& gaps,
                       std::uint16_t& into, std::size_t next) {
  return carvelo::detail::SamplePeriod(card, waits, gaps, into, next);
}

bool ProbeOutputPeriod(RealCard& card, carvelo::PacedWaits& waits, carvelo::PacingGaps& gaps,
                       std::size_t next, std::uint16_t code) {
  return carvelo::detail::OutputPeriod(card, waits, gaps, code, next);
}

// The loop of an acquisition waiting for its trigger.
bool ProbeTriggerWait(RealCard& card, carvelo::PacedWaits& waits, carvelo::PacingGaps& gaps,
                      carvelo::WorkBuffer& ring, std::size_t& at, std::uint64_t& taken,
                      std::uint64_t& periodsLeft, carvelo::TriggerStep step) {
  return carvelo::detail::ConvertUntil(card, waits, gaps, ring, at, taken, periodsLeft, step);
}
}
