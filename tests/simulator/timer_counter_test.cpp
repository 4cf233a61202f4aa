#include "simulator/timer_counter.h"

#include <gtest/gtest.h>

#include <string>

namespace carvelo {
namespace {

constexpr std::uint8_t Counter0Mode3 = 0x36;

// The output level clock by clock, as a string of 1s and 0s.
std::string Trace(TimerCounter& counter, std::int64_t from, std::int64_t to) {
  std::string levels;
  for (std::int64_t clock = from; clock < to; ++clock) levels += counter.Output(clock) ? '1' : '0';
  return levels;
}

void Load(TimerCounter& counter, std::uint16_t count, std::int64_t clock) {
  counter.WriteCount(static_cast<std::uint8_t>(count), clock);
  counter.WriteCount(static_cast<std::uint8_t>(count >> 8), clock);
}

struct Wave {
  std::uint16_t count;
  std::string threePeriods;
};

class TimerCounterSquareWave : public ::testing::TestWithParam<Wave> {};

// Count loaded at clock 10: high from the control word, loaded at clock 11,
// then high for ceil(N/2) and low for floor(N/2).
TEST_P(TimerCounterSquareWave, IsHighForCeilAndLowForFloorOfHalfTheCount) {
  TimerCounter counter;
  counter.WriteControl(Counter0Mode3, 5);
  EXPECT_EQ(Trace(counter, 5, 10), "11111");
  Load(counter, GetParam().count, 10);
  EXPECT_EQ(Trace(counter, 10, 11 + 3 * GetParam().count), "1" + GetParam().threePeriods);
  EXPECT_EQ(counter.RisingEdges(11 + 3 * GetParam().count), 3);
  // Each period falls once, at the end of its high half.
  const int high = (GetParam().count + 1) / 2;
  EXPECT_EQ(counter.FallingEdges(11 + high - 1), 0);
  EXPECT_EQ(counter.FallingEdges(11 + high), 1);
  EXPECT_EQ(counter.FallingEdges(11 + 3 * GetParam().count - 1), 3);
}

INSTANTIATE_TEST_SUITE_P(Card, TimerCounterSquareWave,
                         ::testing::Values(Wave{2, "101010"}, Wave{4, "110011001100"},
                                           Wave{5, "111001110011100"},
                                           Wave{7, "111100011110001111000"}),
                         [](const auto& info) { return std::to_string(info.param.count); });

TEST(TimerCounter, CountOfZeroMeans65536) {
  TimerCounter counter;
  counter.WriteControl(Counter0Mode3, 0);
  Load(counter, 0, 0);
  EXPECT_TRUE(counter.Output(1 + 32767));
  EXPECT_FALSE(counter.Output(1 + 32768));
  EXPECT_EQ(counter.RisingEdges(1 + 65536), 1);
}

TEST(TimerCounter, ControlWordStopsCountingWithTheOutputHigh) {
  TimerCounter counter;
  counter.WriteControl(Counter0Mode3, 0);
  Load(counter, 4, 0);
  EXPECT_FALSE(counter.Output(3));
  counter.WriteControl(Counter0Mode3, 3);
  EXPECT_EQ(Trace(counter, 3, 20), std::string(17, '1'));
  EXPECT_EQ(counter.RisingEdges(20), 0);
  // The low byte alone does not start it.
  counter.WriteCount(4, 20);
  EXPECT_EQ(Trace(counter, 20, 30), std::string(10, '1'));
}

// Edges counted before the control word carry on into the new count.
TEST(TimerCounter, EdgesAddUpAcrossReprogramming) {
  TimerCounter counter;
  counter.WriteControl(Counter0Mode3, 0);
  Load(counter, 4, 0);
  EXPECT_EQ(counter.RisingEdges(1 + 8), 2);
  EXPECT_EQ(counter.FallingEdges(1 + 8), 2);
  counter.WriteControl(Counter0Mode3, 10);
  Load(counter, 2, 10);
  EXPECT_EQ(counter.RisingEdges(11 + 6), 2 + 3);
  EXPECT_EQ(counter.FallingEdges(11 + 6), 2 + 3);
}

TEST(TimerCounter, NewCountDuringTheHighHalfStartsAfterIt) {
  TimerCounter counter;
  counter.WriteControl(Counter0Mode3, 0);
  Load(counter, 8, 0);  // period from clock 1: high 1..4, low 5..8
  Load(counter, 4, 2);  // high half ends at 5; the new count starts with its low half
  EXPECT_EQ(Trace(counter, 1, 15),
            "1111"
            "00"
            "1100"
            "1100");
  EXPECT_EQ(counter.RisingEdges(14), 2);
  EXPECT_EQ(counter.FallingEdges(14), 3);
}

TEST(TimerCounter, NewCountDuringTheLowHalfStartsAtTheNextPeriod) {
  TimerCounter counter;
  counter.WriteControl(Counter0Mode3, 0);
  Load(counter, 8, 0);
  Load(counter, 2, 6);  // low half ends at 9
  EXPECT_EQ(Trace(counter, 1, 15),
            "11110000"
            "101010");
  EXPECT_EQ(counter.RisingEdges(14), 1 + 2);
  EXPECT_EQ(counter.FallingEdges(14), 1 + 3);
}

TEST(TimerCounter, ModesOtherThanSquareWaveDoNotCount) {
  TimerCounter counter;
  counter.WriteControl(0x30, 0);  // mode 0
  Load(counter, 4, 0);
  EXPECT_EQ(Trace(counter, 0, 12), std::string(12, '1'));
}

}  // namespace
}  // namespace carvelo
