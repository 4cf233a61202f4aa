/*
 * Stores an acquired buffer in SignalTable and turns a trigger into the plan the paced loop uses.
 * StoreSignal writes the range and resolution factor words, then every sample shifted right for
 * the chosen resolution, and it replaces SignalInfo with the frequency, report, card origin,
 * current UTC time and trigger.
 */
#include "signal/acquisition.h"

#include <algorithm>
#include <chrono>

#include "signal/time_stamp.h"

namespace carvelo {
namespace {

// Range factor stored in word 0 for a range list index; 1 (±10 V) for any
// index outside the list, none selected included.
std::uint16_t RangeFactorFor(int rangeIndex) {
  switch (rangeIndex) {
    case 1:
      return 2;
    case 2:
      return 4;
    case 3:
      return 8;
    default:
      return 1;
  }
}

}  // namespace

void StoreSignal(const WorkBuffer& buffer, int rangeIndex, int resolutionIndex,
                 std::uint32_t frequency, const OperationReport& report,
                 const std::optional<TriggerMark>& trigger) {
  SignalTable[RangeFactorIndex] = RangeFactorFor(rangeIndex);
  // 12 bits as read, 8 bits, 6 bits.
  unsigned shift = 0;
  // Resolution 1 drops 4 low bits and resolution 2 drops 6: a code of 4095 becomes 255 or 63, and
  // the factor 16 or 64 is stored alongside it to scale it back.
  if (resolutionIndex == 1) shift = 4;
  if (resolutionIndex == 2) shift = 6;
  SignalTable[ResolutionFactorIndex] = static_cast<std::uint16_t>(1u << shift);
  std::transform(buffer.begin(), buffer.end(), SignalTable.begin() + FirstSampleIndex,
                 [shift](std::uint16_t word) { return static_cast<std::uint16_t>(word >> shift); });
  SignalInfo = SignalDetails{.frequency = frequency,
                             .report = report,
                             .origin = CardOrigin,
                             .acquiredAt = UtcTimestamp(std::chrono::system_clock::now()),
                             .notice = {},
                             .trigger = trigger};
}

TriggerPlan PlanTrigger(const Trigger& trigger, std::uint8_t rangeCode, int resolutionIndex) {
  return {trigger, LevelsFor(trigger, rangeCode, resolutionIndex), resolutionIndex,
          SamplesBefore(trigger)};
}

}  // namespace carvelo
