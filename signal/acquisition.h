#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

#include "card/card_operations.h"
#include "card/port_access.h"
#include "signal/control_panel.h"
#include "signal/decimal.h"
#include "signal/operation_report.h"
#include "signal/signal_table.h"
#include "signal/stop_signals.h"
#include "signal/trigger.h"

namespace carvelo {

// Keeps the whole buffer at the chosen resolution in the table, with both
// factors, and replaces what goes with it: the frequency it was taken at, the
// loop's report, the card in use, the time and the trigger. The shifts apply
// to the 16-bit words as read: nothing is masked.
void StoreSignal(const WorkBuffer& buffer, int rangeIndex, int resolutionIndex,
                 std::uint32_t frequency, const OperationReport& report,
                 const std::optional<TriggerMark>& trigger = std::nullopt);

// A trigger made ready for the paced loop before the card is set up.
struct TriggerPlan {
  Trigger trigger;
  TriggerLevels levels;
  int resolutionIndex = 0;
  std::size_t before = 0;
};

TriggerPlan PlanTrigger(const Trigger& trigger, std::uint8_t rangeCode, int resolutionIndex);

namespace detail {

// One period of an acquisition: a sample converted into `into`, then the next
// pacing edge waited for and timed as the one before sample `next`. False
// once a stop has been asked for.
template <PortAccess Card>
[[gnu::always_inline]] inline bool SamplePeriod(Card& card, PacedWaits& waits, PacingGaps& gaps,
                                                std::uint16_t& into, std::size_t next) {
  into = ConvertSample(card, waits);
  WaitPacingEdge(card, waits);
  TimePacingEdge(card, gaps, next);
  return !StopAsked();
}

// Converts into the ring from position `at` on, one sample a period, until a
// sample reaches `step`, `periodsLeft` runs out or a stop is asked for; says
// whether the sample came. `at` ends past the last sample, the ring turning
// at its end; `taken` counts the samples since the loop began, each edge
// timed as the one after it.
template <PortAccess Card>
[[gnu::always_inline]] inline bool ConvertUntil(Card& card, PacedWaits& waits, PacingGaps& gaps,
                                                WorkBuffer& ring, std::size_t& at,
                                                std::uint64_t& taken, std::uint64_t& periodsLeft,
                                                TriggerStep step) {
  while (periodsLeft != 0) {
    --periodsLeft;
    const std::uint16_t sample = ConvertSample(card, waits);
    ring[at] = sample;
    at = at + 1 == ring.size() ? 0 : at + 1;
    WaitPacingEdge(card, waits);
    TimePacingEdge(card, gaps, ++taken);
    if (static_cast<std::uint16_t>(sample ^ step.mask) >= step.from) return true;
    if (StopAsked()) [[unlikely]]
      return false;
  }
  return false;
}

// The paced loop of a triggered acquisition, from the first conversion to the
// store. The samples from before the trigger come first, then the ring of the
// work buffer turns until the signal has gone beyond the hysteresis and comes
// over the level, then the rest are taken after the trigger. Each period
// makes the accesses of an untriggered one.
template <PortAccess Card>
OperationReport AcquireOnTrigger(ControlPanel& panel, Card& card, WorkBuffer& ring,
                                 PacingGaps& gaps, const TriggerPlan& plan,
                                 std::uint32_t frequency) {
  const std::uint64_t waitPeriods =
      static_cast<std::uint64_t>(plan.trigger.waitSeconds) * frequency;
  const std::chrono::nanoseconds start = CardTime(card);
  PacedWaits waits = PacedWaitsFor(start, NominalDuration(frequency, SampleCount + waitPeriods));
  // Only the gaps among the last SampleCount samples can be among those kept.
  gaps.Start(start, PacingPeriod(frequency), SampleCount);
  std::size_t at = 0;
  std::uint64_t taken = 0;
  while (at < plan.before && SamplePeriod(card, waits, gaps, ring[at], ++taken)) ++at;
  if (StopAsked()) StopOperation(card);
  std::uint64_t periodsLeft = waitPeriods;
  if (!ConvertUntil(card, waits, gaps, ring, at, taken, periodsLeft, plan.levels.arm) ||
      !ConvertUntil(card, waits, gaps, ring, at, taken, periodsLeft, plan.levels.fire)) {
    if (StopAsked()) StopOperation(card);
    throw TriggerNotSeen(plan.trigger);
  }
  const std::size_t triggerAt = (at + SampleCount - 1) % SampleCount;
  // The sample kept first, counted from the loop's first.
  const std::uint64_t firstKept = taken - 1 - plan.before;
  for (std::size_t after = SampleCount - plan.before - 1; after != 0; --after) {
    const bool goOn = SamplePeriod(card, waits, gaps, ring[at], ++taken);
    at = at + 1 == SampleCount ? 0 : at + 1;
    if (!goOn) break;
  }
  if (StopAsked()) StopOperation(card);
  // The trigger sample is counted in the wait.
  const std::uint64_t periods = SampleCount - 1 + (waitPeriods - periodsLeft);
  const OperationReport report =
      MakeOperationReport(frequency, CardTime(card) - start, gaps, periods, firstKept);

  // In time order, the trigger sample `before` samples from the first.
  std::rotate(ring.begin(), ring.begin() + (triggerAt + SampleCount - plan.before) % SampleCount,
              ring.end());
  const int rangeIndex = panel.RangeIndex();
  StoreSignal(ring, rangeIndex, plan.resolutionIndex, frequency, report,
              TriggerMark{plan.trigger.slope, plan.trigger.levelVolts, plan.before});
  panel.HideHourglass();
  panel.EnableButtons();
  return report;
}

}  // namespace detail

// Takes SampleCount samples from input EA0, one per pacing period, and stores
// them in SignalTable with the report of how well the loop kept its pace and
// where it missed pacing edges. A
// failure (frequency text, silent card, pacing far too slow) leaves the table,
// its frequency and its report exactly as they were. So does a stop asked for
// by a signal (signal/stop_signals.h), seen within a period: the output is
// then set to 0 V and the interface released, and Interrupted goes up.
//
// With a trigger, the samples are those around the moment the signal crosses
// its level: a level outside the range stops the acquisition before the card
// is touched (InvalidTrigger), and a trigger that does not come within its
// wait stops it after the loop (TriggerNotSeen), the stored signal as it was.
template <PortAccess Card>
OperationReport Acquire(ControlPanel& panel, Card& card,
                        const std::optional<Trigger>& trigger = std::nullopt) {
  // Ready, each of its pages mapped, before the card is set up: the first
  // conversion follows the input selection at once, and no page fault falls
  // inside the paced loop.
  const auto buffer = std::make_unique_for_overwrite<WorkBuffer>();
  TouchPages(*buffer);
  PacingGaps gaps;
  panel.DisableButtons();
  panel.ShowHourglass();
  // The trigger's level becomes codes at the chosen range and resolution.
  std::optional<TriggerPlan> plan;
  if (trigger) plan = PlanTrigger(*trigger, RangeCode, panel.ResolutionIndex());
  StartTimebase(card);
  // The text as a signed integer, taken as the timer takes it: unsigned.
  const auto frequency =
      static_cast<std::uint32_t>(TextToInteger(panel.AcquisitionFrequencyText()));
  SetPacingRate(card, frequency);
  PreparePpi(card);
  SelectInput(card, RangeCode);
  if (plan) return detail::AcquireOnTrigger(panel, card, *buffer, gaps, *plan, frequency);

  // The first conversion starts at once, each later one on a rising edge of
  // the pacing clock, whose time is read as soon as it is seen; the loop ends
  // on the edge after the last sample.
  const std::chrono::nanoseconds start = detail::CardTime(card);
  PacedWaits waits = PacedWaitsFor(start, NominalDuration(frequency));
  gaps.Start(start, PacingPeriod(frequency));
  for (std::size_t i = 0; i < SampleCount; ++i) {
    if (!detail::SamplePeriod(card, waits, gaps, (*buffer)[i], i + 1)) break;
  }
  if (StopAsked()) StopOperation(card);
  const OperationReport report =
      MakeOperationReport(frequency, detail::CardTime(card) - start, gaps);

  const int rangeIndex = panel.RangeIndex();
  StoreSignal(*buffer, rangeIndex, panel.ResolutionIndex(), frequency, report);
  panel.HideHourglass();
  panel.EnableButtons();
  return report;
}

}  // namespace carvelo
