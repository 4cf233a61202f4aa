// Costs of the paced loops on the simulated card, beside a bare loop making
// the same port accesses written out by hand.
//
// 1. Virtual clock: wall time per sample period of Acquire and Emit, each
//    edge's time read from the machine's clock as on the real card
//    (CLOCK_MONOTONIC), against the bare loops with that same read and
//    judgement of the edge, and without it. The card's time is virtual, so
//    all make exactly the same accesses: the first ratio is the cost of the
//    program's own code in the loops, the difference between the bare loops
//    what reading the clock at each edge adds.
// 2. Virtual clock: wall time per sample period of an acquisition that waits
//    for a trigger (a rising edge of the simulated sine at 0 V, 10 % of the
//    samples before it) beside one that starts at once. Both make the same
//    accesses per period; the ratio is the cost of the ring and the level
//    comparison.
// 3. Real time at 50000 Hz: nominal and measured duration of one whole
//    operation, the periods lost to the machine and in how many gaps, from
//    the operation's own timing report (the reference loops time their edges
//    the same way). A shared machine stalls now and then even when idle, so
//    the reference loop run in the same process is the yardstick.
#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>

#include "bench_card.h"
#include "card/card_operations.h"
#include "card/pacing_gaps.h"
#include "card/port_access.h"
#include "signal/acquisition.h"
#include "signal/control_panel.h"
#include "signal/emission.h"
#include "signal/signal_table.h"
#include "simulator/simulated_card.h"

namespace {

using namespace carvelo;
using Clock = std::chrono::steady_clock;

using bench::MachineClockCard;
using bench::QuietPanel;

// The acquisition's card accesses with nothing else: no answer limit, no
// panel; each edge timed as the program times it when `timed`.
template <PortAccess Card>
OperationReport ReferenceAcquire(Card& card, std::uint32_t frequency, bool timed) {
  const auto buffer = std::make_unique<WorkBuffer>();
  PacingGaps gaps;
  StartTimebase(card);
  SetPacingRate(card, frequency);
  PreparePpi(card);
  SelectInput(card, 0);
  const auto start = detail::CardTime(card);
  gaps.Start(start, PacingPeriod(frequency));
  for (std::size_t i = 0; i < SampleCount; ++i) {
    card.WritePortWord(AdcDataPort, 0);
    while (card.ReadPortByte(StatusPort) & StatusConverting) {
    }
    (*buffer)[i] = card.ReadPortWord(AdcDataPort);
    while (card.ReadPortByte(StatusPort) & StatusPacing) {
    }
    while (!(card.ReadPortByte(StatusPort) & StatusPacing)) {
    }
    if (timed) TimePacingEdge(card, gaps, i + 1);
  }
  const OperationReport report =
      MakeOperationReport(frequency, detail::CardTime(card) - start, gaps);
  SignalTable[FirstSampleIndex] = (*buffer)[0];
  return report;
}

template <PortAccess Card>
OperationReport ReferenceEmit(Card& card, std::uint32_t frequency, bool timed) {
  const auto buffer = std::make_unique<WorkBuffer>();
  PacingGaps gaps;
  std::copy(SignalTable.begin() + FirstSampleIndex, SignalTable.end(), buffer->begin());
  StartTimebase(card);
  SetPacingRate(card, frequency);
  PreparePpi(card);
  const auto start = detail::CardTime(card);
  gaps.Start(start, PacingPeriod(frequency));
  for (std::size_t k = 0; k < SampleCount; ++k) {
    card.WritePortWord(DacPort, (*buffer)[k]);
    card.WritePortWord(DacRepeatPort, (*buffer)[k]);
    while (card.ReadPortByte(StatusPort) & StatusPacing) {
    }
    while (!(card.ReadPortByte(StatusPort) & StatusPacing)) {
    }
    if (timed) TimePacingEdge(card, gaps, k + 1);
  }
  const OperationReport report =
      MakeOperationReport(frequency, detail::CardTime(card) - start, gaps);
  ClearOutput(card);
  ReleasePpi(card);
  return report;
}

// One read of the machine's clock, alone in a loop: an outside call, which
// the compiler keeps.
double ClockReadNanoseconds() {
  constexpr int Reads = 2'000'000;
  const auto start = Clock::now();
  for (int i = 0; i < Reads; ++i) static_cast<void>(detail::MonotonicNow());
  const std::chrono::duration<double, std::nano> took = Clock::now() - start;
  return took.count() / Reads;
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
  std::printf(
      "Paced loops on the virtual clock, each edge's time read from the machine's clock "
      "(%u Hz, %zu periods, best of 5)\n\n",
      frequency, SampleCount);
  std::printf(
      "| loop         | Carvelo ns/period | bare + clock ns/period | ratio | bare ns/period | "
      "clock adds ns/period |\n");
  std::printf(
      "|--------------|-------------------|------------------------|-------|----------------|"
      "----------------------|\n");
  const auto row = [&](const char* name, const Run& program, const Run& timed, const Run& bare) {
    const auto perPeriod = [](const Run& run) {
      return Best(SimulatedCard::Clock::Virtual, run, 5).wallSeconds * 1e9 / SampleCount;
    };
    const double oursNs = perPeriod(program);
    const double timedNs = perPeriod(timed);
    const double bareNs = perPeriod(bare);
    std::printf("| %-12s | %17.1f | %22.1f | %5.2f | %14.1f | %20.1f |\n", name, oursNs, timedNs,
                oursNs / timedNs, bareNs, timedNs - bareNs);
  };
  row(
      "acquisition",
      [&](SimulatedCard& card) {
        MachineClockCard machine(card);
        QuietPanel panel(text);
        Acquire(panel, machine);
      },
      [&](SimulatedCard& card) {
        MachineClockCard machine(card);
        ReferenceAcquire(machine, frequency, true);
      },
      [&](SimulatedCard& card) {
        MachineClockCard machine(card);
        ReferenceAcquire(machine, frequency, false);
      });
  row(
      "emission",
      [&](SimulatedCard& card) {
        MachineClockCard machine(card);
        QuietPanel panel(text);
        Emit(panel, machine);
      },
      [&](SimulatedCard& card) {
        MachineClockCard machine(card);
        ReferenceEmit(machine, frequency, true);
      },
      [&](SimulatedCard& card) {
        MachineClockCard machine(card);
        ReferenceEmit(machine, frequency, false);
      });
  std::printf("\nOne read of CLOCK_MONOTONIC alone: %.1f ns\n", ClockReadNanoseconds());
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
  std::printf(
      "| loop                  | nominal s | measured s | periods lost | gaps | clock ppm |\n");
  std::printf(
      "|-----------------------|-----------|------------|--------------|------|-----------|\n");
  const auto row = [&](const char* name, const ReportedRun& run) {
    SimulatedCard card(SimulatedCard::Clock::RealTime);
    const OperationReport report = run(card);
    const std::chrono::duration<double> nominal = report.nominal;
    const std::chrono::duration<double> measured = report.measured;
    std::printf("| %-21s | %9.3f | %10.4f | %12lld | %4zu | %9.2f |\n", name, nominal.count(),
                measured.count(), static_cast<long long>(report.lostPeriods), report.gaps.size(),
                report.clockPpm.value_or(0.0));
  };
  row("acquisition Carvelo", [&](SimulatedCard& card) {
    QuietPanel panel(text);
    return Acquire(panel, card);
  });
  row("acquisition reference",
      [&](SimulatedCard& card) { return ReferenceAcquire(card, frequency, true); });
  row("emission Carvelo", [&](SimulatedCard& card) {
    QuietPanel panel(text);
    return Emit(panel, card);
  });
  row("emission reference",
      [&](SimulatedCard& card) { return ReferenceEmit(card, frequency, true); });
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
