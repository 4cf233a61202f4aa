/*
 * Tests SimulatedCard through the same card operations that drive the real card, plus the
 * simulator's own test hooks. Under the virtual clock time moves only with port accesses, so loops
 * of status reads are how these tests let time pass. The pacing bit from counter 1, conversion
 * timing and codes, the PPI mode and port A latch, the output code, frozen status bits and
 * scheduled stalls are checked against exact tick counts.
 */
#include "simulator/simulated_card.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <vector>

#include "card/card_operations.h"
#include "card/card_registers.h"

namespace carvelo {
namespace {

using Ticks = SimulatedCard::Ticks;

// The virtual clock makes every tick count depend only on the accesses made, so the expected
// numbers repeat run after run.
SimulatedCard VirtualCard(SignalSource source = {}) {
  return SimulatedCard(SimulatedCard::Clock::Virtual, source);
}

// Only the kind and offset are set, since a constant source gives its offset volts at every time.
SignalSource Constant(double volts) {
  SignalSource source;
  source.kind = SignalSource::Kind::Constant;
  source.offsetVolts = volts;
  return source;
}

// Times of the first reads that see bit 3 at 1 after a read that saw it at 0.
std::vector<Ticks> RisingEdgesSeen(SimulatedCard& card, Ticks until) {
  // Starting with the level high means a bit already high on the first read is not taken for a
  // rising edge. Each edge is stamped with the time just before the read that saw it.
  std::vector<Ticks> edges;
  bool level = true;
  while (card.NowTicks() < until) {
    const Ticks at = card.NowTicks();
    const bool now = (card.ReadPortByte(StatusPort) & StatusPacing) != 0;
    if (now && !level) edges.push_back(at);
    level = now;
  }
  return edges;
}

// The high and low tick counts add up to the period TicksPerSecond / frequency. At 40000 Hz the
// divisor is 5, so the output is high for 3 timebase periods of 20 ticks (60) and low for 2 (40).
struct Pacing {
  std::uint32_t frequency;
  Ticks highTicks;
  Ticks lowTicks;
};

class SimulatedCardPacing : public ::testing::TestWithParam<Pacing> {};

// 4 MHz / 20 = 200 kHz into counter 1, which divides by 200000 div f: bit 3
// rises exactly f times a second, and an odd divisor is high one 5 µs tick longer.
TEST_P(SimulatedCardPacing, StatusBitThreeIsTheProgrammedSquareWave) {
  SimulatedCard card = VirtualCard();
  card.SetBusTicks(1);
  StartTimebase(card);
  SetPacingRate(card, GetParam().frequency);
  const Ticks period = SimulatedCard::TicksPerSecond / GetParam().frequency;
  const std::vector<Ticks> edges = RisingEdgesSeen(card, 20 * period);
  // Twenty periods leave room for the start-up before the first rise while still giving at least
  // 15 edges to compare.
  ASSERT_GE(edges.size(), 15u);
  for (std::size_t i = 1; i < edges.size(); ++i) EXPECT_EQ(edges[i] - edges[i - 1], period);

  // Just after an edge, high for the high half, then low.
  Ticks at = edges.back() + period;
  while (card.NowTicks() < at) card.ReadPortByte(StatusPort);
  // The lambda reads until the offset is reached, then samples the bit. With one tick per access
  // this lands exactly on the tick one before or at each half-period boundary.
  const auto levelAfter = [&](Ticks offset) {
    while (card.NowTicks() < at + offset) card.ReadPortByte(StatusPort);
    return (card.ReadPortByte(StatusPort) & StatusPacing) != 0;
  };
  EXPECT_TRUE(levelAfter(GetParam().highTicks - 1));
  EXPECT_FALSE(levelAfter(GetParam().highTicks));
  EXPECT_FALSE(levelAfter(GetParam().highTicks + GetParam().lowTicks - 1));
  EXPECT_TRUE(levelAfter(GetParam().highTicks + GetParam().lowTicks));
}

// An 8254 counts on the falling edge of its clock. With one tick per access,
// counter 0's count (high byte at tick 2) is loaded at tick 3 and its output
// falls every 20 ticks from tick 13. Counter 1's count, written at tick 5, is
// loaded on that first fall; its output rises d falls later and falls
// ceil(d/2) falls later.
TEST_P(SimulatedCardPacing, CounterOneStepsOnTheTimebasesFallingEdges) {
  SimulatedCard card = VirtualCard();
  card.SetBusTicks(1);
  StartTimebase(card);
  SetPacingRate(card, GetParam().frequency);
  const Ticks divisor = PacingDividend / GetParam().frequency;
  // Counter 1 falls after ceil(d/2) timebase falls, written as an integer (d + 1) / 2. For d = 5
  // this gives 13 + 60 = 73, and until then the bit must stay high.
  const Ticks firstFall = 13 + 20 * ((divisor + 1) / 2);
  while (card.NowTicks() < firstFall) {
    ASSERT_NE(card.ReadPortByte(StatusPort) & StatusPacing, 0) << card.NowTicks();
  }
  // Reading to one tick past 13 + 20d catches exactly one rise; for d = 5 that is at tick 113.
  const std::vector<Ticks> edges = RisingEdgesSeen(card, 13 + 20 * divisor + 1);
  EXPECT_EQ(edges, std::vector<Ticks>{13 + 20 * divisor});
}

INSTANTIATE_TEST_SUITE_P(Card, SimulatedCardPacing,
                         ::testing::Values(Pacing{10000, 200, 200}, Pacing{20000, 100, 100},
                                           Pacing{25000, 80, 80}, Pacing{40000, 60, 40},
                                           Pacing{50000, 40, 40}),
                         [](const auto& info) { return std::to_string(info.param.frequency); });

// The expected count is 50000 × (1 + ppm / 1e6); for example, +1000 ppm gives 50050.
struct Crystal {
  const char* name;
  double ppm;
  std::size_t edgesInASecond;
};

class SimulatedCardCrystal : public ::testing::TestWithParam<Crystal> {};

// A crystal off by some millionths makes as many millionths more or fewer
// pacing edges in a second of the card's clock.
TEST_P(SimulatedCardCrystal, PacingClockRunsFastOrSlow) {
  SimulatedCard card = VirtualCard();
  // The crystal error is set before the timebase starts, so every pacing period is affected.
  card.SetCrystalErrorPpm(GetParam().ppm);
  StartTimebase(card);
  SetPacingRate(card, 50000);
  // Reading 200 ticks past a second ensures all edges within a second of the first are seen. Only
  // those are counted, with a tolerance of one edge.
  const std::vector<Ticks> edges = RisingEdgesSeen(card, SimulatedCard::TicksPerSecond + 200);
  const auto inASecond = std::count_if(edges.begin(), edges.end(), [&](Ticks edge) {
    return edge < edges.front() + SimulatedCard::TicksPerSecond;
  });
  EXPECT_NEAR(static_cast<double>(inASecond), static_cast<double>(GetParam().edgesInASecond), 1.0);
}

INSTANTIATE_TEST_SUITE_P(Card, SimulatedCardCrystal,
                         ::testing::Values(Crystal{"Exact", 0, 50000},
                                           Crystal{"ThousandFast", 1000, 50050},
                                           Crystal{"ThousandSlow", -1000, 49950},
                                           Crystal{"HundredFast", 100, 50005}),
                         [](const auto& info) { return std::string(info.param.name); });

// A file taken on the simulated card says on which input and which crystal.
TEST(SimulatedCard, OriginNamesTheSignalAndACrystalThatIsOff) {
  // A zero crystal error is left out, while a nonzero one is written with its sign and a decimal
  // point.
  EXPECT_EQ(SimulatedCardOrigin("sine:200:5", 0.0), "simulated sine:200:5");
  EXPECT_EQ(SimulatedCardOrigin("square:50:2.5", 1000.0),
            "simulated square:50:2.5, crystal +1000 ppm");
  EXPECT_EQ(SimulatedCardOrigin("sine:200:5", -12.5), "simulated sine:200:5, crystal -12.5 ppm");
}

// Programming the pacing rate alone does not start counter 1; without StartTimebase the bit stays
// high for all 500 reads.
TEST(SimulatedCard, PacingBitStaysHighUntilTheTimebaseRuns) {
  SimulatedCard card = VirtualCard();
  SetPacingRate(card, 50000);
  for (int i = 0; i < 500; ++i) ASSERT_NE(card.ReadPortByte(StatusPort) & StatusPacing, 0);
}

TEST(SimulatedCard, ConversionKeepsBitZeroUpForItsConversionTime) {
  SimulatedCard card = VirtualCard(Constant(5.0));
  card.SetBusTicks(1);
  card.WritePortWord(AdcDataPort, 0);
  // The write advanced one tick, so the conversion started at NowTicks() − 1.
  const Ticks started = card.NowTicks() - 1;
  while (card.ReadPortByte(StatusPort) & StatusConverting) {
  }
  // The last read, which saw bit 0 low, began one tick before NowTicks(), so the time from start
  // to that read equals ConversionTicks exactly. A constant 5 V at gain 0 then reads as 3072.
  EXPECT_EQ(card.NowTicks() - 1 - started, SimulatedCard::ConversionTicks);
  EXPECT_EQ(card.ReadPortWord(AdcDataPort), 3072);
  EXPECT_EQ(card.Conversions(), 1u);
}

// A fixed code replaces the signal. A read of the data port before ConversionTicks have passed
// since the conversion write still returns the previous result, 1234.
TEST(SimulatedCard, DataPortGivesThePreviousResultUntilTheNewOneIsReady) {
  SimulatedCard card = VirtualCard(Constant(-10.0));
  card.SetFixedCode(1234);
  EXPECT_EQ(ConvertSample(card), 1234);
  card.SetFixedCode(4000);
  card.WritePortWord(AdcDataPort, 0);
  EXPECT_EQ(card.ReadPortWord(AdcDataPort), 1234);
  card.Stall(SimulatedCard::ConversionTicks);
  EXPECT_EQ(card.ReadPortWord(AdcDataPort), 4000);
}

struct Input {
  double volts;
  std::uint8_t gain;
  std::uint16_t code;
};

class SimulatedCardInput : public ::testing::TestWithParam<Input> {};

// Offset binary: 2048 is 0 V, one step is 2 x full scale / 4096, clipped to 0..4095.
TEST_P(SimulatedCardInput, ConvertsEA0AtTheSelectedGain) {
  SimulatedCard card = VirtualCard(Constant(GetParam().volts));
  SelectInput(card, GetParam().gain);
  EXPECT_EQ(ConvertSample(card), GetParam().code);
}

INSTANTIATE_TEST_SUITE_P(Card, SimulatedCardInput,
                         ::testing::Values(Input{0.0, 0, 2048}, Input{5.0, 0, 3072},
                                           Input{-10.0, 0, 0}, Input{9.999, 0, 4095},
                                           Input{10.0, 0, 4095}, Input{-25.0, 0, 0},
                                           Input{5.0, 1, 4095}, Input{-2.5, 1, 1024},
                                           Input{1.25, 2, 3072}, Input{2.5, 2, 4095},
                                           Input{1.0, 3, 3686}, Input{-1.25, 3, 0},
                                           Input{0.0049, 0, 2049}, Input{-0.001, 0, 2047}));

TEST(SimulatedCard, OnlyChannelZeroIsWiredToTheSignal) {
  SimulatedCard card = VirtualCard(Constant(5.0));
  card.WritePortByte(AdcChannelPort, 1);
  // Channel 1 converts as 0 V (2048) even though the signal is 5 V.
  EXPECT_EQ(ConvertSample(card), 2048);
  card.WritePortByte(AdcChannelPort, 0);
  EXPECT_EQ(ConvertSample(card), 3072);
}

TEST(SimulatedCard, FixedCodeComesBackWithAllSixteenBits) {
  SimulatedCard card = VirtualCard();
  card.SetFixedCode(0xFFFF);
  // The fixed code is returned without being masked to 12 bits.
  EXPECT_EQ(ConvertSample(card), 0xFFFF);
}

TEST(SimulatedCard, ModeSetClearsPortAAndIsKept) {
  SimulatedCard card = VirtualCard();
  EXPECT_EQ(card.PpiMode(), PpiModeAllInput);
  PreparePpi(card);
  EXPECT_EQ(card.PpiMode(), PpiModeAOutput);
  EXPECT_EQ(card.PpiPortALatch(), PpiPortAActive);
  // Writing the mode word again zeroes the port A latch. ReleasePpi likewise leaves the latch at 0
  // even after port A was set active just before.
  card.WritePortByte(PpiControlPort, PpiModeAOutput);
  EXPECT_EQ(card.PpiPortALatch(), 0);
  card.WritePortByte(PpiPortA, PpiPortAActive);
  ReleasePpi(card);
  EXPECT_EQ(card.PpiMode(), PpiModeAllInput);
  EXPECT_EQ(card.PpiPortALatch(), 0);
}

TEST(SimulatedCard, OutputHoldsTheLastCodeUntilTheClearRead) {
  SimulatedCard card = VirtualCard();
  WriteOutputCode(card, 4095);
  EXPECT_EQ(card.OutputCode(), 4095);
  // Output code 2048 is 0 V and each step is 10 / 2048 V, so 4095 gives 10 − 10 / 2048 V and 0
  // gives −10 V.
  EXPECT_NEAR(card.OutputVolts(), 10.0 - 10.0 / 2048, 1e-9);
  WriteOutputCode(card, 0);
  EXPECT_DOUBLE_EQ(card.OutputVolts(), -10.0);
  ClearOutput(card);
  EXPECT_EQ(card.OutputCode(), 2048);
  EXPECT_DOUBLE_EQ(card.OutputVolts(), 0.0);
}

TEST(SimulatedCard, FrozenStatusBitsOverrideTheChips) {
  SimulatedCard card = VirtualCard();
  card.FreezeStatusBit(StatusConvertingBit, true);
  card.FreezeStatusBit(StatusPacingBit, false);
  EXPECT_EQ(card.ReadPortByte(StatusPort) & (StatusConverting | StatusPacing), StatusConverting);
  // With bit 0 held up, ConvertSample throws CardNotAnswering instead of returning a code.
  EXPECT_THROW(ConvertSample(card), CardNotAnswering);
  card.ReleaseStatusBits();
  EXPECT_NO_THROW(ConvertSample(card));
}

// A bit number past the status byte, or a bus that takes no time (with which
// a frozen bit would hold a wait for ever), is a mistake in the test itself.
TEST(SimulatedCard, TestHooksRefuseWhatTheCardCannotDo) {
  SimulatedCard card = VirtualCard();
  for (const int bit : {-1, 8, 31, 64}) {
    EXPECT_THROW(card.FreezeStatusBit(bit, true), std::out_of_range) << bit;
  }
  for (const Ticks ticks : {Ticks{0}, Ticks{-4}}) {
    EXPECT_THROW(card.SetBusTicks(ticks), std::invalid_argument) << ticks;
  }
  // ±1000 ppm is the accepted range, as the crystal tests use both ends, so just past either end
  // is refused, and NaN is refused too.
  for (const double ppm : {-1000.5, 1001.0, std::nan("")}) {
    EXPECT_THROW(card.SetCrystalErrorPpm(ppm), std::invalid_argument) << ppm;
  }
  // The refused calls left the card untouched: the pacing bit is still high, and this single read
  // is the only time that has passed.
  EXPECT_EQ(card.ReadPortByte(StatusPort) & StatusPacing, StatusPacing);
  EXPECT_EQ(card.NowTicks(), SimulatedCard::DefaultBusTicks);
}

// A stall is applied once, to the first access starting at or after its tick, whatever order the
// stalls were scheduled in. At the default 4 ticks per read, three reads reach tick 12, and the
// fourth read, starting at or after tick 10, costs 1000 + 4.
TEST(SimulatedCard, ScheduledStallsSkipTimeOnceEach) {
  SimulatedCard card = VirtualCard();
  card.ScheduleStall(2000, 300);
  card.ScheduleStall(10, 1000);
  for (int i = 0; i < 3; ++i) card.ReadPortByte(StatusPort);
  EXPECT_EQ(card.NowTicks(), 12);
  card.ReadPortByte(StatusPort);
  EXPECT_EQ(card.NowTicks(), 12 + 1000 + 4);
  card.ReadPortByte(StatusPort);
  EXPECT_EQ(card.NowTicks(), 12 + 1000 + 8);
  while (card.NowTicks() < 2000) card.ReadPortByte(StatusPort);
  card.ReadPortByte(StatusPort);
  EXPECT_EQ(card.NowTicks(), 2000 + 300 + 4);
}

TEST(SimulatedCard, RealTimeClockFollowsTheMachine) {
  SimulatedCard card(SimulatedCard::Clock::RealTime);
  const auto before = card.Now();
  const auto wallBefore = std::chrono::steady_clock::now();
  while (std::chrono::steady_clock::now() - wallBefore < std::chrono::milliseconds(2)) {
  }
  // The card's clock must have advanced with the busy wait on the steady clock, allowing 1 µs of
  // slack.
  EXPECT_GE(card.Now() - before, std::chrono::milliseconds(2) - std::chrono::microseconds(1));
}

}  // namespace
}  // namespace carvelo
