// Whole operations on the simulated card, on its virtual clock: 1 µs of bus
// time per access, so a 20 s acquisition runs in well under a real second.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>

#include "signal/acquisition.h"
#include "signal/emission.h"
#include "simulator/simulated_card.h"
#include "support/scripted_panel.h"

namespace carvelo {
namespace {

using testing::ScriptedPanel;
using Ticks = SimulatedCard::Ticks;

SignalSource Constant(double volts) {
  SignalSource source;
  source.kind = SignalSource::Kind::Constant;
  source.offsetVolts = volts;
  return source;
}

class SimulatedRun : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override { SignalTable.fill(0); }
  void TearDown() override {
    SignalTable.fill(0);
    SignalInfo = {};
    RangeCode = 0;
  }
  Ticks Period() const { return SimulatedCard::TicksPerSecond / std::stoi(GetParam()); }
  Ticks Nominal() const { return static_cast<Ticks>(SampleCount) * Period(); }

  SimulatedCard card{SimulatedCard::Clock::Virtual, Constant(2.5)};
  ScriptedPanel panel;
};

// The loop ends on the edge after the last sample: 200000 periods after the
// first, which came anything up to one period after the start.
TEST_P(SimulatedRun, AcquisitionLastsSampleCountPeriods) {
  panel.acquisitionFrequency = GetParam();
  panel.rangeIndex = 1;
  panel.resolutionIndex = 1;
  RangeCode = 1;
  const Ticks start = card.NowTicks();
  const OperationReport report = Acquire(panel, card);
  const Ticks took = card.NowTicks() - start;
  EXPECT_GE(took, Nominal());
  EXPECT_LE(took, Nominal() + Period());
  EXPECT_EQ(card.Conversions(), SampleCount);
  EXPECT_EQ(SignalInfo.frequency, std::stoul(GetParam()));
  EXPECT_EQ(report.nominal, std::chrono::seconds(SampleCount / std::stoul(GetParam())));
  EXPECT_EQ(report.lostPeriods, 0);
  EXPECT_EQ(SignalInfo.report, report);
  // 2.5 V on ±5 V is code 3072, kept on 8 bits.
  EXPECT_EQ(SignalTable[RangeFactorIndex], 2);
  EXPECT_EQ(SignalTable[ResolutionFactorIndex], 16);
  EXPECT_EQ(std::count(SignalTable.begin() + FirstSampleIndex, SignalTable.end(), 3072 >> 4),
            static_cast<std::ptrdiff_t>(SampleCount));
}

TEST_P(SimulatedRun, EmissionPutsOutOneCodePerPeriodThenClears) {
  SignalTable[RangeFactorIndex] = 2;
  SignalTable[ResolutionFactorIndex] = 1;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    SignalTable[FirstSampleIndex + k] = static_cast<std::uint16_t>(k % 4096);
  }
  panel.emissionFrequency = GetParam();
  card.RecordOutput(true);
  const Ticks start = card.NowTicks();
  const OperationReport report = Emit(panel, card);
  const Ticks took = card.NowTicks() - start;
  EXPECT_GE(took, Nominal());
  EXPECT_LE(took, Nominal() + Period());
  EXPECT_EQ(report.nominal, std::chrono::seconds(SampleCount / std::stoul(GetParam())));
  EXPECT_EQ(report.lostPeriods, 0);
  EXPECT_FALSE(SignalInfo.report.has_value());

  // Two latch loads per code, then the clear.
  const auto& log = card.OutputLog();
  ASSERT_EQ(log.size(), 2 * SampleCount + 1);
  // The first code goes out at once. Counter 1 takes its count on the first
  // falling edge of the 5 µs timebase after it is written, so the second code
  // can come up to one timebase tick more than a period after the first.
  constexpr Ticks TimebaseTick = 20;
  const Ticks firstGap = log[2].at - log[0].at;
  EXPECT_LE(firstGap, Period() + TimebaseTick + SimulatedCard::DefaultBusTicks);
  EXPECT_GE(firstGap, Period() / 2);
  for (std::size_t k = 2; k < SampleCount; ++k) {
    const auto code = static_cast<std::uint16_t>((k % 4096) / 2 + 1024);
    ASSERT_EQ(log[2 * k].code, code) << k;
    // Each code goes out right after a rising edge, seen within a bus access.
    ASSERT_NEAR(static_cast<double>(log[2 * k].at - log[2 * k - 2].at),
                static_cast<double>(Period()), SimulatedCard::DefaultBusTicks)
        << k;
  }
  EXPECT_EQ(card.OutputCode(), 2048);
  EXPECT_EQ(card.PpiMode(), PpiModeAllInput);
}

INSTANTIATE_TEST_SUITE_P(Signal, SimulatedRun,
                         ::testing::Values("10000", "20000", "25000", "40000", "50000"),
                         [](const auto& info) { return std::string(info.param); });

// Stalls of the machine at chosen places of a run at 50000 Hz (80 ticks a
// period, high for the first 40), each a single jump of the card's clock.
//
// With one access every 4 ticks, the timebase's count (high byte at tick 8)
// is loaded at tick 9 and its output falls every 20 ticks from tick 19.
// Counter 1's count, written at tick 20, is loaded on the fall at tick 39, and
// its output rises 4 falls later: pacing edges at 119 + 80 n.
//
// The wait for an edge returns on the first read that finds the pacing bit
// high after it was low, or after it went low when the wait began on a high
// level. A sample's conversion (its start, 32 ticks of conversion, the status
// reads, the data read) outlasts the high half: the wait begins 44 ticks after
// the edge, in the low half, and returns on the next rise. So a stall of
// k + 1/2 periods
// - during the wait ends in a high half: the wait finds the bit high and
//   counts that period's edge as caught: k periods lost;
// - during the conversion moves the wait's start into a high half, which it
//   first sits out: k + 1 periods lost.
// An emission writes its code in 8 ticks and waits from the high half on:
// half a period later it is in the low half and waits for the next rise.
constexpr Ticks Period = SimulatedCard::TicksPerSecond / 50000;
constexpr Ticks FirstEdge = 39 + 4 * 20;
// The n-th pacing edge, from 1.
constexpr Ticks Edge(Ticks n) {
  return FirstEdge + (n - 1) * Period;
}
// An edge about a second into the run.
constexpr Ticks MidRun = Edge(50000);
constexpr Ticks HalfPeriods(Ticks halves) {
  return halves * Period / 2;
}

class StalledRun : public ::testing::Test {
 protected:
  void SetUp() override {
    panel.acquisitionFrequency = "50000";
    panel.emissionFrequency = "50000";
    SignalTable[RangeFactorIndex] = 1;
  }
  void TearDown() override {
    SignalTable.fill(0);
    SignalInfo = {};
  }

  SimulatedCard card{SimulatedCard::Clock::Virtual};
  ScriptedPanel panel;
};

struct Stall {
  const char* name;
  bool acquisition;
  Ticks at;
  Ticks length;
  std::int64_t lostPeriods;
};

class StalledRunLoses : public StalledRun, public ::testing::WithParamInterface<Stall> {};

TEST_P(StalledRunLoses, ThePeriodsTheStallMadeItMiss) {
  card.ScheduleStall(GetParam().at, GetParam().length);
  const OperationReport report = GetParam().acquisition ? Acquire(panel, card) : Emit(panel, card);
  EXPECT_EQ(report.lostPeriods, GetParam().lostPeriods);
  EXPECT_NEAR(static_cast<double>((report.measured - report.nominal).count()),
              static_cast<double>(GetParam().lostPeriods * Period * 250), Period * 250 / 2);
}

constexpr bool Acquisition = true;
constexpr bool Emission = false;

INSTANTIATE_TEST_SUITE_P(
    Signal, StalledRunLoses,
    ::testing::Values(
        Stall{"HalfDuringConversion", Acquisition, MidRun + 4, HalfPeriods(1), 1},
        Stall{"HalfDuringWait", Acquisition, MidRun + 60, HalfPeriods(1), 0},
        Stall{"TenAndAHalfDuringConversion", Acquisition, MidRun + 4, HalfPeriods(21), 11},
        Stall{"TenAndAHalfDuringWait", Acquisition, MidRun + 60, HalfPeriods(21), 10},
        Stall{"TenAndAHalfDuringEmissionWait", Emission, MidRun + 20, HalfPeriods(21), 10},
        // A quarter period that ends well before the next edge.
        Stall{"ShortDuringConversion", Acquisition, MidRun + 4, Period / 4, 0},
        Stall{"ShortDuringWait", Acquisition, MidRun + 48, Period / 4, 0},
        Stall{"ShortDuringEmissionWait", Emission, MidRun + 20, Period / 4, 0},
        // The first conversion, at tick 40, and the last one, after edge 199999.
        Stall{"FirstSample", Acquisition, 40, 10 * Period, 10},
        Stall{"LastSample", Acquisition, Edge(199999) + 4, HalfPeriods(21), 11},
        Stall{"LastWait", Acquisition, Edge(199999) + 60, 10 * Period, 10},
        Stall{"FirstCode", Emission, 32, 10 * Period, 10},
        Stall{"LastCode", Emission, Edge(199999) + 20, 10 * Period, 10},
        // Counter 1's count, then the conversion set-up: before the clock is read.
        Stall{"SetUp", Acquisition, 16, SimulatedCard::TicksPerSecond, 0},
        Stall{"EmissionSetUp", Emission, 24, SimulatedCard::TicksPerSecond, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// The stored signal keeps the report of the acquisition that took it; an
// emission reports on itself only, and a failed operation on nothing.
TEST_F(StalledRun, FailedAcquisitionKeepsThePreviousSignalAndItsReport) {
  panel.acquisitionFrequency = "25000";
  card.ScheduleStall(SimulatedCard::TicksPerSecond, 100 * Period);
  const OperationReport first = Acquire(panel, card);
  ASSERT_GT(first.lostPeriods, 0);
  const auto table = SignalTable;

  EXPECT_NE(Emit(panel, card), first);
  card.FreezeStatusBit(StatusPacingBit, false);
  panel.acquisitionFrequency = "50000";
  EXPECT_THROW(Acquire(panel, card), CardNotAnswering);

  EXPECT_EQ(SignalInfo.report, first);
  EXPECT_EQ(SignalInfo.frequency, 25000u);
  EXPECT_TRUE(SignalTable == table);
}

TEST(SimulatedRunPlayback, FasterEmissionOfASlowerAcquisitionLastsLess) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  ScriptedPanel panel;
  panel.acquisitionFrequency = "10000";
  panel.emissionFrequency = "50000";
  Acquire(panel, card);
  const Ticks start = card.NowTicks();
  Emit(panel, card);
  const double seconds =
      static_cast<double>(card.NowTicks() - start) / SimulatedCard::TicksPerSecond;
  EXPECT_NEAR(seconds, 4.0, 0.001);
  SignalTable.fill(0);
}

// Minor page faults of this process so far.
long MinorFaults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

// The simulated card, noting the process's page faults at each conversion start.
class FaultWatchingCard : public SimulatedCard {
 public:
  FaultWatchingCard() : SimulatedCard(Clock::Virtual) {}
  void WritePortWord(std::uint16_t port, std::uint16_t value) {
    if (port == AdcDataPort) {
      last = MinorFaults();
      if (first < 0) first = last;
    }
    SimulatedCard::WritePortWord(port, value);
  }
  long first = -1;
  long last = -1;
};

// The work buffer is fresh memory (400 kB, about a hundred pages: a hundred
// faults if untouched, a few from elsewhere otherwise); the
// system maps each page on its first touch, which must come before the loop.
TEST(SimulatedRunMemory, FirstAcquisitionTakesNoPageFaultInsideItsLoop) {
  FaultWatchingCard card;
  ScriptedPanel panel;
  panel.acquisitionFrequency = "50000";
  Acquire(panel, card);
  EXPECT_LT(card.last - card.first, 20);
  SignalTable.fill(0);
  SignalInfo = {};
}

}  // namespace
}  // namespace carvelo
