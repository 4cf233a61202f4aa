// Whole operations on the simulated card, on its virtual clock: 1 µs of bus
// time per access, so a 20 s acquisition runs in well under a real second.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <vector>

#include "signal/acquisition.h"
#include "signal/emission.h"
#include "signal/true_times.h"
#include "simulator/simulated_card.h"
#include "support/pacing_gap_print.h"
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

// A crystal a thousand millionths off, either way, makes no gap at any
// offered frequency, and shows in the report.
TEST_P(SimulatedRun, CrystalAThousandMillionthsOffLosesNothing) {
  SignalTable[RangeFactorIndex] = 1;
  SignalTable[ResolutionFactorIndex] = 1;
  panel.acquisitionFrequency = GetParam();
  panel.emissionFrequency = GetParam();
  for (const double ppm : {1000.0, -1000.0}) {
    SimulatedCard crystal(SimulatedCard::Clock::Virtual);
    crystal.SetCrystalErrorPpm(ppm);
    const OperationReport acquired = Acquire(panel, crystal);
    const OperationReport emitted = Emit(panel, crystal);
    for (const OperationReport& report : {acquired, emitted}) {
      EXPECT_EQ(report.gaps, std::vector<PacingGap>{}) << ppm;
      EXPECT_EQ(report.lostPeriods, 0) << ppm;
      EXPECT_NEAR(report.clockPpm.value(), ppm, 1.0);
    }
  }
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
  // The sample or code after the gap: the one after the edge the loop
  // waited for when it stalled.
  std::size_t index = 50001;
  // Periods by which the loop ran late, when more than those lost: missed
  // after the last sample, they move none.
  std::int64_t lateBy = 0;
};

class StalledRunLoses : public StalledRun, public ::testing::WithParamInterface<Stall> {};

TEST_P(StalledRunLoses, ThePeriodsTheStallMadeItMissAtTheSampleAfterThem) {
  card.ScheduleStall(GetParam().at, GetParam().length);
  const OperationReport report = GetParam().acquisition ? Acquire(panel, card) : Emit(panel, card);
  EXPECT_EQ(report.lostPeriods, GetParam().lostPeriods);
  std::vector<PacingGap> gaps;
  if (GetParam().lostPeriods > 0) gaps.push_back({GetParam().index, GetParam().lostPeriods});
  EXPECT_EQ(report.gaps, gaps);
  const std::int64_t late = std::max(GetParam().lostPeriods, GetParam().lateBy);
  EXPECT_NEAR(static_cast<double>((report.measured - report.nominal).count()),
              static_cast<double>(late * Period * 250), Period * 250 / 2);
  EXPECT_NEAR(report.clockPpm.value(), 0.0, 0.01);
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
        // The first conversion, at tick 40, and the last one, after edge
        // 199999: the periods missed after it come before the edge that ends
        // the loop, and no sample follows them.
        Stall{"FirstSample", Acquisition, 40, 10 * Period, 10, 1},
        Stall{"LastSample", Acquisition, Edge(199999) + 4, HalfPeriods(21), 0, 0, 11},
        Stall{"LastWait", Acquisition, Edge(199999) + 60, 10 * Period, 0, 0, 10},
        Stall{"FirstCode", Emission, 32, 10 * Period, 10, 1},
        Stall{"LastCode", Emission, Edge(199999) + 20, 10 * Period, 0, 0, 10},
        // Counter 1's count, then the conversion set-up: before the clock is read.
        Stall{"SetUp", Acquisition, 16, SimulatedCard::TicksPerSecond, 0},
        Stall{"EmissionSetUp", Emission, 24, SimulatedCard::TicksPerSecond, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A crystal 500 millionths fast moves the edges away from where the stalls
// would meet them on time: each stall of three and a half periods loses three
// or four, near the sample the run had reached.
TEST_F(StalledRun, FastCrystalWithThreeStallsMakesThreeGaps) {
  card.SetCrystalErrorPpm(500);
  const std::array<Ticks, 3> at{SimulatedCard::TicksPerSecond / 2, SimulatedCard::TicksPerSecond,
                                3 * SimulatedCard::TicksPerSecond};
  for (const Ticks tick : at) card.ScheduleStall(tick, HalfPeriods(7));
  const OperationReport report = Acquire(panel, card);
  ASSERT_EQ(report.gaps.size(), 3u);
  std::int64_t lost = 0;
  for (std::size_t g = 0; g < 3; ++g) {
    // The edges gone by, less the periods already lost.
    const double reached = static_cast<double>(at[g]) * 1.0005 / Period - lost;
    EXPECT_NEAR(static_cast<double>(report.gaps[g].index), reached, 2.0) << g;
    EXPECT_GE(report.gaps[g].periods, 3) << g;
    EXPECT_LE(report.gaps[g].periods, 4) << g;
    lost += report.gaps[g].periods;
  }
  EXPECT_EQ(report.lostPeriods, lost);
  EXPECT_NEAR(report.clockPpm.value(), 500.0, 1.0);
}

// The simulated card, noting when each conversion starts.
class ConversionStartCard : public SimulatedCard {
 public:
  ConversionStartCard() : SimulatedCard(Clock::Virtual) {}
  void WritePortWord(std::uint16_t port, std::uint16_t value) {
    if (port == AdcDataPort) startedAt.push_back(NowTicks());
    SimulatedCard::WritePortWord(port, value);
  }
  std::vector<Ticks> startedAt;
};

class CrystalOffWithLongStalls : public StalledRun, public ::testing::WithParamInterface<double> {};

// A crystal a thousand millionths off, and stalls that take two thirds of the
// time: three hundred of three and a half periods, and three of half a
// second, two and six seconds. Each sample stands at its true place, counted
// in the card's own periods, however long the gaps before it, and the card's
// clock reads within 2 millionths.
TEST_P(CrystalOffWithLongStalls, EachSampleStandsAtTheCardsOwnPeriod) {
  ConversionStartCard card;
  const double rate = 1.0 + GetParam() * 1e-6;
  card.SetCrystalErrorPpm(GetParam());
  // A stall begins in the wait for the edge after crystal period m, past its
  // high half: never between an edge and the conversion it starts.
  const auto inWait = [rate](double seconds) {
    const auto m = static_cast<Ticks>(seconds * 50000);
    return static_cast<Ticks>(
        std::llround(static_cast<double>(FirstEdge + 60 + m * Period) / rate));
  };
  for (int j = 0; j < 300; ++j) card.ScheduleStall(inWait(0.1 + j * 0.001), HalfPeriods(7));
  card.ScheduleStall(inWait(1.0), SimulatedCard::TicksPerSecond / 2);
  card.ScheduleStall(inWait(2.0), 2 * SimulatedCard::TicksPerSecond);
  card.ScheduleStall(inWait(5.0), 6 * SimulatedCard::TicksPerSecond);
  const OperationReport report = Acquire(panel, card);

  ASSERT_EQ(card.startedAt.size(), SampleCount);
  EXPECT_GT(static_cast<double>(report.lostPeriods), 1.9 * static_cast<double>(SampleCount));
  EXPECT_NEAR(report.clockPpm.value(), GetParam(), 2.0);
  // Card periods from sample 1 to sample i, from the conversions' times: each
  // starts within half a period after its edge.
  const TrueTimes times(50000, report.gaps);
  for (std::size_t i = 1; i < SampleCount; ++i) {
    const double periods = static_cast<double>(card.startedAt[i] - card.startedAt[1]) * rate /
                           static_cast<double>(Period);
    const auto expected = static_cast<std::int64_t>(std::floor(periods + 0.15));
    ASSERT_EQ(static_cast<std::int64_t>(i - 1) + times.PeriodsBefore(i) - times.PeriodsBefore(1),
              expected)
        << "sample " << i;
  }
}

INSTANTIATE_TEST_SUITE_P(Signal, CrystalOffWithLongStalls, ::testing::Values(-1000.0, 1000.0),
                         [](const auto& info) { return info.param < 0 ? "Slow" : "Fast"; });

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

// Stalls of three and a half periods, each in a wait for an edge: three
// periods lost each, at the sample after the edge waited for, which is three
// samples fewer after each.
TEST_F(StalledRun, StallsInARowOverflowTheListAndAreStillCounted) {
  constexpr std::size_t Stalls = GapListCapacity + GapListCapacity / 4;
  for (std::size_t j = 1; j <= Stalls; ++j) {
    card.ScheduleStall(Edge(static_cast<Ticks>(16 * j)) + 60, HalfPeriods(7));
  }
  const OperationReport report = Acquire(panel, card);
  ASSERT_EQ(report.gaps.size(), GapListCapacity);
  for (std::size_t j = 1; j <= GapListCapacity; ++j) {
    ASSERT_EQ(report.gaps[j - 1], (PacingGap{16 * j + 1 - 3 * (j - 1), 3})) << j;
  }
  EXPECT_EQ(report.lostPeriods, static_cast<std::int64_t>(3 * Stalls));
  EXPECT_EQ(UnplacedPeriods(report), static_cast<std::int64_t>(3 * (Stalls - GapListCapacity)));
}

// The simulated card whose clock, read once at or after `at` by the program,
// answers `late` ticks later than the edge the loop has just seen: the machine
// stalled between the status read and the clock.
class LateClockCard : public SimulatedCard {
 public:
  LateClockCard(Ticks at, Ticks late) : SimulatedCard(Clock::Virtual), at_(at), late_(late) {}
  std::chrono::nanoseconds Now() const {
    if (!done_ && NowTicks() >= at_) {
      done_ = true;
      const_cast<LateClockCard*>(this)->Stall(late_);
    }
    return SimulatedCard::Now();
  }
  bool ReadLate() const { return done_; }

 private:
  Ticks at_;
  Ticks late_;
  mutable bool done_ = false;
};

class LateClockRead : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override {
    SignalTable.fill(0);
    SignalInfo = {};
  }
};

// At 10000 Hz the sample or code after a read four fifths of a period late
// still comes before the next edge: nothing is lost, and nothing is said to be.
TEST_P(LateClockRead, MakesNoGap) {
  constexpr Ticks SlowPeriod = SimulatedCard::TicksPerSecond / 10000;
  // Counter 1 rises 20 timebase falls after its count is loaded at tick 39.
  constexpr Ticks Edge50000 = 39 + 20 * 20 + 49999 * SlowPeriod;
  LateClockCard card(Edge50000, SlowPeriod * 4 / 5);
  ScriptedPanel panel;
  panel.acquisitionFrequency = "10000";
  panel.emissionFrequency = "10000";
  SignalTable[RangeFactorIndex] = 1;
  const OperationReport report = GetParam() ? Acquire(panel, card) : Emit(panel, card);
  EXPECT_TRUE(card.ReadLate());
  EXPECT_EQ(report.gaps, std::vector<PacingGap>{});
  EXPECT_EQ(report.lostPeriods, 0);
}

INSTANTIATE_TEST_SUITE_P(Signal, LateClockRead, ::testing::Values(true, false),
                         [](const auto& info) { return info.param ? "Acquisition" : "Emission"; });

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
