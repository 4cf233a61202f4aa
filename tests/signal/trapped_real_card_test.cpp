// The real card's own compiled loops, run without port rights: each IN and OUT
// they make faults, and the trap carries it out on a simulated card on its
// virtual clock. They must make exactly the accesses the same operations make
// on a simulated card driven directly, and store or put out the same codes.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "card/real_card.h"
#include "signal/acquisition.h"
#include "signal/emission.h"
#include "simulator/simulated_card.h"
#include "support/access_sequence.h"
#include "support/port_trap.h"
#include "support/scripted_panel.h"

namespace carvelo {
namespace {

using testing::LoggedSimulatedCard;
using testing::PortTrap;
using testing::PortTrapUnavailable;
using testing::SameAccesses;
using testing::ScriptedPanel;
using Clock = std::chrono::steady_clock;

// 20000 Hz on a bus of 4 µs per access: 12.5 accesses a period, and in every
// period each wait goes round at least once (a conversion still running at
// the first status read, the pacing clock still high after the sample or the
// code, then low for several reads). 2.5 million accesses an operation, where
// 1 µs per access would make 10 million of the same kind.
constexpr const char* Frequency = "20000";
constexpr SimulatedCard::Ticks BusTicks = 16;
constexpr std::size_t LogCapacity = 2'600'000;

// Names the first word where two sequences part.
::testing::AssertionResult SameWords(const std::vector<std::uint16_t>& actual,
                                     const std::vector<std::uint16_t>& expected) {
  const auto [a, e] = std::mismatch(actual.begin(), actual.end(), expected.begin(), expected.end());
  if (a == actual.end() && e == expected.end()) return ::testing::AssertionSuccess();
  auto failure = ::testing::AssertionFailure();
  failure << "word " << (a - actual.begin()) << " is ";
  if (a == actual.end()) {
    failure << "missing";
  } else {
    failure << *a;
  }
  failure << ", expected ";
  if (e == expected.end()) {
    failure << "nothing more";
  } else {
    failure << *e;
  }
  return failure;
}

std::vector<std::uint16_t> StoredSignal() {
  return {SignalTable.begin(), SignalTable.end()};
}

class TrappedRealCard : public ::testing::Test {
 protected:
  void SetUp() override {
    if (PortTrapUnavailable != nullptr) GTEST_SKIP() << PortTrapUnavailable;
    directCard.SetBusTicks(BusTicks);
    trappedCard.SetBusTicks(BusTicks);
  }
  void TearDown() override {
    SignalTable.fill(0);
    SignalInfo = {};
    RangeCode = 0;
  }

  // Runs `operation` on the real card's code with every port access trapped,
  // and says how long it took.
  template <class Operation>
  void RunTrapped(const char* what, Operation operation) {
    RealCard card = RealCardWithoutPortRights::Make();
    const Clock::time_point start = Clock::now();
    {
      PortTrap trap(trapped);
      operation(card);
    }
    const std::chrono::duration<double> took = Clock::now() - start;
    std::printf("trapped %s: %zu accesses in %.2f s, %.2f us each\n", what, trapped.Log().size(),
                took.count(), took.count() * 1e6 / static_cast<double>(trapped.Log().size()));
  }

  SimulatedCard directCard{SimulatedCard::Clock::Virtual};
  SimulatedCard trappedCard{SimulatedCard::Clock::Virtual};
  // Like the real card, neither logger has a clock of its own: both runs go
  // through the same operation code.
  LoggedSimulatedCard direct{directCard, LogCapacity};
  LoggedSimulatedCard trapped{trappedCard, LogCapacity};
  ScriptedPanel panel;
};

TEST_F(TrappedRealCard, AcquisitionMakesTheSameAccessesAndStoresTheSameSignal) {
  panel.acquisitionFrequency = Frequency;
  panel.rangeIndex = 1;
  RangeCode = 1;
  Acquire(panel, direct);
  const std::vector<std::uint16_t> expected = StoredSignal();

  SignalTable.fill(0xFFFF);
  RunTrapped("acquisition", [this](RealCard& card) { Acquire(panel, card); });
  EXPECT_EQ(trapped.Unlogged(), 0u);
  EXPECT_EQ(direct.Unlogged(), 0u);
  EXPECT_TRUE(SameAccesses(trapped.Log(), direct.Log()));
  EXPECT_TRUE(SameWords(StoredSignal(), expected));
  EXPECT_EQ(SignalInfo.frequency, 20000u);
}

// The default input, a 200 Hz sine of 5 V peak, crosses 0 V upwards within
// 5 ms of the samples from before being in.
TEST_F(TrappedRealCard, TriggeredAcquisitionMakesTheSameAccessesAndStoresTheSameSignal) {
  panel.acquisitionFrequency = Frequency;
  const Trigger trigger{Slope::Rising, 0.0, 10, 1};
  Acquire(panel, direct, trigger);
  const std::vector<std::uint16_t> expected = StoredSignal();
  ASSERT_TRUE(SignalInfo.trigger.has_value());

  SignalTable.fill(0xFFFF);
  SignalInfo = {};
  RunTrapped("triggered acquisition",
             [this, &trigger](RealCard& card) { Acquire(panel, card, trigger); });
  EXPECT_EQ(trapped.Unlogged(), 0u);
  EXPECT_EQ(direct.Unlogged(), 0u);
  EXPECT_TRUE(SameAccesses(trapped.Log(), direct.Log()));
  EXPECT_TRUE(SameWords(StoredSignal(), expected));
  EXPECT_EQ(SignalInfo.trigger, (TriggerMark{Slope::Rising, 0.0, 20000}));
}

class TrappedRealCardEmission : public TrappedRealCard,
                                public ::testing::WithParamInterface<int> {};

TEST_P(TrappedRealCardEmission, MakesTheSameAccessesAndPutsOutTheSameCodes) {
  // An 8-bit signal taken on ±5 V: the two modes put out different codes.
  SignalTable[RangeFactorIndex] = 2;
  SignalTable[ResolutionFactorIndex] = 16;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    SignalTable[FirstSampleIndex + k] = static_cast<std::uint16_t>(k * 37 % 256);
  }
  panel.emissionFrequency = Frequency;
  panel.outputMode = GetParam();
  Emit(panel, direct);

  RunTrapped("emission", [this](RealCard& card) { Emit(panel, card); });
  EXPECT_EQ(trapped.Unlogged(), 0u);
  EXPECT_EQ(direct.Unlogged(), 0u);
  EXPECT_TRUE(SameAccesses(trapped.Log(), direct.Log()));
  EXPECT_TRUE(SameWords(trapped.Outputs(), direct.Outputs()));
  EXPECT_EQ(trappedCard.OutputCode(), 2048);
}

INSTANTIATE_TEST_SUITE_P(Signal, TrappedRealCardEmission, ::testing::Values(0, 1),
                         [](const auto& info) {
                           return info.param == 0 ? "auto" : "plusMinus10V";
                         });

// The card's first and last ports, in both widths the program uses.
TEST_F(TrappedRealCard, CarriesOutByteAndWordAccessesUpToTheCardsLastPort) {
  RealCard card = RealCardWithoutPortRights::Make();
  std::uint8_t latch = 0;
  std::uint8_t aboveData = 0;
  std::uint16_t data = 0;
  // All 16 bits of the word must reach AX.
  trappedCard.SetFixedCode(0xA5C3);
  {
    PortTrap trap(trapped);
    card.WritePortByte(PpiPortA, 0x5A);
    latch = card.ReadPortByte(PpiPortA);
    card.WritePortWord(AdcDataPort, AdcStartConversion);
    aboveData = card.ReadPortByte(CardLastPort);
    data = card.ReadPortWord(AdcDataPort);
  }
  using R = RecordingCard;
  const testing::Accesses expected = {R::WriteByte(0x244, 0x5A), R::ReadByte(0x244, 0x5A),
                                      R::WriteWord(0x256, 0x0000), R::ReadByte(0x257, 0xFF),
                                      R::ReadWord(0x256, 0xA5C3)};
  EXPECT_TRUE(SameAccesses(trapped.Log(), expected));
  EXPECT_EQ(latch, 0x5A);
  EXPECT_EQ(aboveData, 0xFF);
  EXPECT_EQ(data, 0xA5C3);
}

#if CARVELO_PORT_TRAP
void InBelowTheCard() {
  asm volatile("inb %%dx, %%al" : : "d"(std::uint16_t{0x243}) : "rax");
}
void OutAboveTheCard() {
  asm volatile("outb %%al, %%dx" : : "a"(std::uint8_t{0}), "d"(std::uint16_t{0x258}));
}
void WordAcrossTheLastPort() {
  asm volatile("inw %%dx, %%ax" : : "d"(std::uint16_t{0x257}) : "rax");
}
void DoubleWordAtTheCard() {
  asm volatile("inl %%dx, %%eax" : : "d"(std::uint16_t{0x256}) : "rax");
}
void PortAsImmediate() {
  asm volatile("inb $0x80, %%al" : : : "rax");
}
#else
void InBelowTheCard() {}
void OutAboveTheCard() {}
void WordAcrossTheLastPort() {}
void DoubleWordAtTheCard() {}
void PortAsImmediate() {}
#endif
// A stray pointer into the first page, which is never mapped; not null, so
// that a build checked for undefined behaviour still makes the fault.
void StrayPointer() {
  volatile std::uintptr_t address = 16;
  *reinterpret_cast<volatile int*>(address) = 1;
}

struct Fault {
  const char* name;
  void (*make)();
};

void PrintTo(const Fault& fault, std::ostream* out) {
  *out << fault.name;
}

// Makes `fault` with the trap in place. A trap that let the fault come back
// for ever is stopped by the alarm, and shows as SIGALRM.
void MakeTrapped(const Fault& fault) {
  SimulatedCard simulated(SimulatedCard::Clock::Virtual);
  LoggedSimulatedCard card(simulated, 16);
  const rlimit noCoreFile{0, 0};
  setrlimit(RLIMIT_CORE, &noCoreFile);
  alarm(10);
  PortTrap trap(card);
  fault.make();
}

class PortTrapDeathTest : public ::testing::TestWithParam<Fault> {
 protected:
  void SetUp() override {
    if (PortTrapUnavailable != nullptr) GTEST_SKIP() << PortTrapUnavailable;
  }
};

TEST_P(PortTrapDeathTest, LetsAnyOtherFaultKillTheProcess) {
  EXPECT_EXIT(MakeTrapped(GetParam()), ::testing::KilledBySignal(SIGSEGV), "");
}

INSTANTIATE_TEST_SUITE_P(Signal, PortTrapDeathTest,
                         ::testing::Values(Fault{"InBelowTheCard", &InBelowTheCard},
                                           Fault{"OutAboveTheCard", &OutAboveTheCard},
                                           Fault{"WordAcrossTheLastPort", &WordAcrossTheLastPort},
                                           Fault{"DoubleWordAtTheCard", &DoubleWordAtTheCard},
                                           Fault{"PortAsImmediate", &PortAsImmediate},
                                           Fault{"StrayPointer", &StrayPointer}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace carvelo
