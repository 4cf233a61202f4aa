// Whole operations on the simulated card, on its virtual clock: 1 µs of bus
// time per access, so a 20 s acquisition runs in well under a real second.
#include <gtest/gtest.h>

#include <cmath>

#include "card/simulated_card.h"
#include "signal/acquisition.h"
#include "signal/emission.h"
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
    SignalFrequency = 0;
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
  Acquire(panel, card);
  const Ticks took = card.NowTicks() - start;
  EXPECT_GE(took, Nominal());
  EXPECT_LE(took, Nominal() + Period());
  EXPECT_EQ(card.Conversions(), SampleCount);
  EXPECT_EQ(SignalFrequency, std::stoul(GetParam()));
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
  Emit(panel, card);
  const Ticks took = card.NowTicks() - start;
  EXPECT_GE(took, Nominal());
  EXPECT_LE(took, Nominal() + Period());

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

// A stall of the machine longer than a period makes the loop miss edges, as
// on the real card: the run takes longer by the periods lost, no more.
TEST(SimulatedRunStall, LostPeriodsShowInTheDuration) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  ScriptedPanel panel;
  panel.acquisitionFrequency = "50000";
  constexpr Ticks period = SimulatedCard::TicksPerSecond / 50000;
  card.ScheduleStall(SimulatedCard::TicksPerSecond, 10 * period + period / 2);
  const Ticks start = card.NowTicks();
  Acquire(panel, card);
  const double lost =
      static_cast<double>(card.NowTicks() - start - static_cast<Ticks>(SampleCount) * period) /
      period;
  EXPECT_NEAR(lost, 11.0, 1.0);
  SignalTable.fill(0);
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

}  // namespace
}  // namespace carvelo
