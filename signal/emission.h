#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>

#include "card/card_operations.h"
#include "card/port_access.h"
#include "signal/control_panel.h"
#include "signal/decimal.h"
#include "signal/operation_report.h"
#include "signal/signal_table.h"
#include "signal/stop_signals.h"

namespace carvelo {

// The table holds a range factor other than 1, 2, 4 or 8.
class InvalidRangeFactor : public std::runtime_error {
 public:
  explicit InvalidRangeFactor(std::uint16_t factor);
};

// Offset that keeps code 2048 (0 V) in place when a signal taken on a range
// r times narrower than ±10 V is brought back to its voltages:
// 2048 - 2048 / r. Throws InvalidRangeFactor for anything but 1, 2, 4 or 8.
std::uint16_t RangeOffset(std::uint16_t rangeFactor);

// Output codes for the stored signal. "+/-10V" (mode 1) brings the samples
// back to the 12-bit scale only; "auto" (mode 0) also restores the measured
// voltages. Throws InvalidRangeFactor in either mode.
void PrepareOutputCodes(WorkBuffer& buffer, int outputMode);

namespace detail {

// One period of an emission: a code put out, then the next pacing edge waited
// for and timed as the one before code `next`. False once a stop has been
// asked for.
template <PortAccess Card>
[[gnu::always_inline]] inline bool OutputPeriod(Card& card, PacedWaits& waits, PacingGaps& gaps,
                                                std::uint16_t code, std::size_t next) {
  WriteOutputCode(card, code);
  WaitPacingEdge(card, waits);
  TimePacingEdge(card, gaps, next);
  return !StopAsked();
}

}  // namespace detail

// Plays the stored signal through output SA1, one code per pacing period, and
// reports how well the loop kept its pace and where it held a code too long. If the card stops
// answering, or paces far too slowly, during the output loop, or a signal asks the program to
// stop (signal/stop_signals.h), the output is cleared and the peripheral interface released
// before the failure (or Interrupted) goes on up.
template <PortAccess Card>
OperationReport Emit(ControlPanel& panel, Card& card) {
  const auto buffer = std::make_unique_for_overwrite<WorkBuffer>();
  PacingGaps gaps;
  panel.DisableButtons();
  PrepareOutputCodes(*buffer, panel.OutputModeIndex());
  StartTimebase(card);
  // The text as a signed integer, taken as the timer takes it: unsigned.
  const auto frequency = static_cast<std::uint32_t>(TextToInteger(panel.EmissionFrequencyText()));
  SetPacingRate(card, frequency);
  PreparePpi(card);
  panel.ShowHourglass();

  std::chrono::nanoseconds measured{};
  try {
    // The first code goes out at once, each later one on a rising edge, whose
    // time is read as soon as it is seen. A gap here is a code held too long.
    const std::chrono::nanoseconds start = detail::CardTime(card);
    PacedWaits waits = PacedWaitsFor(start, NominalDuration(frequency));
    gaps.Start(start, PacingPeriod(frequency));
    for (std::size_t k = 0; k < SampleCount; ++k) {
      if (!detail::OutputPeriod(card, waits, gaps, (*buffer)[k], k + 1)) break;
    }
    measured = detail::CardTime(card) - start;
  } catch (const CardFault&) {
    ClearOutput(card);
    ReleasePpi(card);
    throw;
  }
  if (StopAsked()) StopOperation(card);

  ClearOutput(card);
  ReleasePpi(card);
  panel.HideHourglass();
  panel.EnableButtons();
  return MakeOperationReport(frequency, measured, gaps);
}

}  // namespace carvelo
