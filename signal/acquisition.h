#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "card/card_operations.h"
#include "card/port_access.h"
#include "signal/control_panel.h"
#include "signal/decimal.h"
#include "signal/operation_report.h"
#include "signal/signal_table.h"

namespace carvelo {

// Keeps the whole buffer at the chosen resolution in the table, with both
// factors, and replaces what goes with it: the frequency it was taken at, the
// loop's report, the card in use and the time. The shifts apply to the 16-bit
// words as read: nothing is masked.
void StoreSignal(const WorkBuffer& buffer, int rangeIndex, int resolutionIndex,
                 std::uint32_t frequency, const OperationReport& report);

// Takes SampleCount samples from input EA0, one per pacing period, and stores
// them in SignalTable with the report of how well the loop kept its pace and
// where it missed pacing edges. A
// failure (frequency text, silent card, pacing far too slow) leaves the table,
// its frequency and its report exactly as they were.
template <PortAccess Card>
OperationReport Acquire(ControlPanel& panel, Card& card) {
  // Ready, each of its pages mapped, before the card is set up: the first
  // conversion follows the input selection at once, and no page fault falls
  // inside the paced loop.
  const auto buffer = std::make_unique_for_overwrite<WorkBuffer>();
  TouchPages(*buffer);
  PacingGaps gaps;
  panel.DisableButtons();
  panel.ShowHourglass();
  StartTimebase(card);
  // The text as a signed integer, taken as the timer takes it: unsigned.
  const auto frequency =
      static_cast<std::uint32_t>(TextToInteger(panel.AcquisitionFrequencyText()));
  SetPacingRate(card, frequency);
  PreparePpi(card);
  SelectInput(card, RangeCode);

  // The first conversion starts at once, each later one on a rising edge of
  // the pacing clock, whose time is read as soon as it is seen; the loop ends
  // on the edge after the last sample.
  const std::chrono::nanoseconds start = detail::CardTime(card);
  PacedWaits waits = PacedWaitsFor(start, NominalDuration(frequency));
  gaps.Start(start, PacingPeriod(frequency));
  for (std::size_t i = 0; i < SampleCount; ++i) {
    (*buffer)[i] = ConvertSample(card, waits);
    WaitPacingEdge(card, waits);
    TimePacingEdge(card, gaps, i + 1);
  }
  const OperationReport report =
      MakeOperationReport(frequency, detail::CardTime(card) - start, gaps);

  const int rangeIndex = panel.RangeIndex();
  StoreSignal(*buffer, rangeIndex, panel.ResolutionIndex(), frequency, report);
  panel.HideHourglass();
  panel.EnableButtons();
  return report;
}

}  // namespace carvelo
