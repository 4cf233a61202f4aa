// Costs of the paced loops on the simulated card, beside a bare loop making
// the same port accesses written out by hand.
//
// 1. Virtual clock: wall time per sample period of Acquire and Emit against
//    the reference loops. The card's time is virtual, so both make exactly the
//    same accesses and the ratio is the cost of the program's own code.
// 2. Virtual clock: wall time per sample period of an acquisition that waits
//    for a trigger (a rising edge of the simulated sine at 0 V, 10 % of the
//    samples before it) beside one that starts at once. Both make the same
//    accesses per period; the ratio is the cost of the ring and the level
//    comparison.
// 3. Real time at 50000 Hz: nominal and measured duration of one whole
//    operation and the periods lost to the machine, from the operation's own
//    timing report (the reference loops make theirs the same way: the card's
//    clock read just before the loop and just after). A shared machine stalls
//    now and then even when idle, so the reference loop run in the same
//    process is the yardstick.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "card/card_operations.h"
#include "signal/acquisition.h"
#include "signal/control_panel.h"
#include "signal/emission.h"
#include "signal/signal_table.h"
#include "simulator/simulated_card.h"

namespace {

using namespace carvelo;
using Clock = std::chrono::steady_clock;

class QuietPanel : public ControlPanel {
 public:
  explicit QuietPanel(std::string frequency) : frequency_(std::move(frequency)) {}
  void DisableButtons() override {}
  void EnableButtons() override {}
  void ShowHourglass() override {}
  void HideHourglass() override {}
  std::string AcquisitionFrequencyText() override { return frequency_; }
  std::string EmissionFrequencyText() override { return frequency_; }
  int RangeIndex() override { return 0; }
  int ResolutionIndex() override { return 0; }
  int OutputModeIndex() override { return 0; }

 private:
  std::string frequency_;
};

// The acquisition's card accesses with nothing else: no answer limit, no panel.
OperationReport ReferenceAcquire(SimulatedCard& card, std::uint32_t frequency) {
  const auto buffer = std::make_unique<WorkBuffer>();
  StartTimebase(card);
  SetPacingRate(card, frequency);
  PreparePpi(card);
  SelectInput(card, 0);
  const auto start = card.Now();
  for (std::uint16_t& sample : *buffer) {
    card.WritePortWord(AdcDataPort, 0);
    while (card.ReadPortByte(StatusPort) & StatusConverting) {
    }
    sample = card.ReadPortWord(AdcDataPort);
    while (card.ReadPortByte(StatusPort) & StatusPacing) {
    }
    while (!(card.ReadPortByte(StatusPort) & StatusPacing)) {
    }
  }
  const OperationReport report = MakeOperationReport(frequency, card.Now() - start);
  SignalTable[FirstSampleIndex] = (*buffer)[0];
  return report;
}

OperationReport ReferenceEmit(SimulatedCard& card, std::uint32_t frequency) {
  const auto buffer = std::make_unique<WorkBuffer>();
  std::copy(SignalTable.begin() + FirstSampleIndex, SignalTable.end(), buffer->begin());
  StartTimebase(card);
  SetPacingRate(card, frequency);
  PreparePpi(card);
  const auto start = card.Now();
  for (const std::uint16_t code : *buffer) {
    card.WritePortWord(DacPort, code);
    card.WritePortWord(DacRepeatPort, code);
    while (card.ReadPortByte(StatusPort) & StatusPacing) {
    }
    while (!(card.ReadPortByte(StatusPort) & StatusPacing)) {
    }
  }
  const OperationReport report = MakeOperationReport(frequency, card.Now() - start);
  ClearOutput(card);
  ReleasePpi(card);
  return report;
}

using Run = std::function<void(SimulatedCard&)>;
using ReportedRun = std::function<OperationReport(SimulatedCard&)>;

struct Timing {
  double wallSeconds;
  double cardSeconds;
  std::uint64_t conversions;
};

Timing Measure(SimulatedCard::Clock clock, const Run& run) {
  SimulatedCard card(clock);
  const auto cardStart = card.Now();
  const auto start = Clock::now();
  run(card);
  const std::chrono::duration<double> wall = Clock::now() - start;
  const std::chrono::duration<double> onCard = card.Now() - cardStart;
  return {wall.count(), onCard.count(), card.Conversions()};
}

// Best of a few runs: the least disturbed by the rest of the machine.
Timing Best(SimulatedCard::Clock clock, const Run& run, int runs) {
  Timing best = Measure(clock, run);
  for (int i = 1; i < runs; ++i) {
    const Timing timing = Measure(clock, run);
    if (timing.wallSeconds < best.wallSeconds) best = timing;
  }
  return best;
}

void PrintLoopCosts() {
  constexpr std::uint32_t frequency = 50000;
  const std::string text = std::to_string(frequency);
  std::printf("Paced loops on the virtual clock (%u Hz, %zu periods, best of 5)\n\n", frequency,
              SampleCount);
  std::printf("| loop         | Carvelo ns/period | reference ns/period | ratio |\n");
  std::printf("|--------------|-------------------|---------------------|-------|\n");
  const auto row = [&](const char* name, const Run& program, const Run& reference) {
    const Timing ours = Best(SimulatedCard::Clock::Virtual, program, 5);
    const Timing bare = Best(SimulatedCard::Clock::Virtual, reference, 5);
    const double oursNs = ours.wallSeconds * 1e9 / SampleCount;
    const double bareNs = bare.wallSeconds * 1e9 / SampleCount;
    std::printf("| %-12s | %17.1f | %19.1f | %5.2f |\n", name, oursNs, bareNs, oursNs / bareNs);
  };
  row(
      "acquisition",
      [&](SimulatedCard& card) {
        QuietPanel panel(text);
        Acquire(panel, card);
      },
      [&](SimulatedCard& card) { ReferenceAcquire(card, frequency); });
  row(
      "emission",
      [&](SimulatedCard& card) {
        QuietPanel panel(text);
        Emit(panel, card);
      },
      [&](SimulatedCard& card) { ReferenceEmit(card, frequency); });
}

void PrintTriggerCost() {
  constexpr std::uint32_t frequency = 50000;
  const std::string text = std::to_string(frequency);
  std::printf("\nAcquisition on a trigger on the virtual clock (%u Hz, best of 15 in turns)\n\n",
              frequency);
  std::printf("| acquisition             | periods | ns/period | ratio |\n");
  std::printf("|-------------------------|---------|-----------|-------|\n");
  const auto perPeriod = [](const Timing& timing) {
    return timing.wallSeconds * 1e9 / static_cast<double>(timing.conversions);
  };
  const Run atOnceRun = [&](SimulatedCard& card) {
    QuietPanel panel(text);
    Acquire(panel, card);
  };
  const Run triggeredRun = [&](SimulatedCard& card) {
    QuietPanel panel(text);
    Acquire(panel, card, Trigger{Slope::Rising, 0.0, 10, 10});
  };
  // Taken in turns, so that a busy spell of the machine weighs on both.
  Timing atOnce = Measure(SimulatedCard::Clock::Virtual, atOnceRun);
  Timing triggered = Measure(SimulatedCard::Clock::Virtual, triggeredRun);
  for (int i = 1; i < 15; ++i) {
    const Timing one = Measure(SimulatedCard::Clock::Virtual, atOnceRun);
    if (perPeriod(one) < perPeriod(atOnce)) atOnce = one;
    const Timing other = Measure(SimulatedCard::Clock::Virtual, triggeredRun);
    if (perPeriod(other) < perPeriod(triggered)) triggered = other;
  }
  std::printf("| %-23s | %7llu | %9.1f | %5.2f |\n", "at once",
              static_cast<unsigned long long>(atOnce.conversions), perPeriod(atOnce), 1.0);
  std::printf("| %-23s | %7llu | %9.1f | %5.2f |\n", "on a rising edge at 0 V",
              static_cast<unsigned long long>(triggered.conversions), perPeriod(triggered),
              perPeriod(triggered) / perPeriod(atOnce));
}

void PrintRealTime() {
  constexpr std::uint32_t frequency = 50000;
  const std::string text = std::to_string(frequency);
  std::printf("\nWhole operations on the simulated card in real time (%u Hz)\n\n", frequency);
  std::printf("| loop                  | nominal s | measured s | periods lost |\n");
  std::printf("|-----------------------|-----------|------------|--------------|\n");
  const auto row = [&](const char* name, const ReportedRun& run) {
    SimulatedCard card(SimulatedCard::Clock::RealTime);
    const OperationReport report = run(card);
    const std::chrono::duration<double> nominal = report.nominal;
    const std::chrono::duration<double> measured = report.measured;
    std::printf("| %-21s | %9.3f | %10.4f | %12lld |\n", name, nominal.count(), measured.count(),
                static_cast<long long>(report.lostPeriods));
  };
  row("acquisition Carvelo", [&](SimulatedCard& card) {
    QuietPanel panel(text);
    return Acquire(panel, card);
  });
  row("acquisition reference",
      [&](SimulatedCard& card) { return ReferenceAcquire(card, frequency); });
  row("emission Carvelo", [&](SimulatedCard& card) {
    QuietPanel panel(text);
    return Emit(panel, card);
  });
  row("emission reference", [&](SimulatedCard& card) { return ReferenceEmit(card, frequency); });
}

}  // namespace

int main() {
  SignalTable[RangeFactorIndex] = 1;
  SignalTable[ResolutionFactorIndex] = 1;
  PrintLoopCosts();
  PrintTriggerCost();
  PrintRealTime();
  return 0;
}
