// Triggered acquisitions on the simulated card, on its virtual clock: where
// the trigger sample falls, and a trigger that never comes.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "signal/acquisition.h"
#include "signal/signal_scale.h"
#include "simulator/simulated_card.h"
#include "support/scripted_panel.h"

namespace carvelo {
namespace {

using testing::ScriptedPanel;

// The simulated card, keeping every conversion result in the order read.
class ConversionLoggingCard : public SimulatedCard {
 public:
  explicit ConversionLoggingCard(const SignalSource& source)
      : SimulatedCard(Clock::Virtual, source) {}
  std::uint16_t ReadPortWord(std::uint16_t port) {
    const std::uint16_t word = SimulatedCard::ReadPortWord(port);
    if (port == AdcDataPort) conversions.push_back(word);
    return word;
  }
  std::vector<std::uint16_t> conversions;
};

struct Crossing {
  const char* name;
  const char* signal;
  Slope slope;
  double level;
  int percentBefore;
  int rangeIndex;
  int resolutionIndex;
  friend void PrintTo(const Crossing& crossing, std::ostream* out) { *out << crossing.name; }
};

class TriggeredRun : public ::testing::TestWithParam<Crossing> {
 protected:
  void TearDown() override {
    SignalTable.fill(0);
    SignalInfo = {};
    RangeCode = 0;
  }
};

// The table is the last SampleCount conversions, the trigger sample `before`
// from its start on the level's far side and the conversion before it, in the
// table or not, on the near side.
TEST_P(TriggeredRun, PutsTheCrossingAtTheTriggerIndex) {
  const Crossing& crossing = GetParam();
  ConversionLoggingCard card(*ParseSignalSource(crossing.signal));
  ScriptedPanel panel;
  panel.rangeIndex = crossing.rangeIndex;
  panel.resolutionIndex = crossing.resolutionIndex;
  RangeCode = static_cast<std::uint8_t>(crossing.rangeIndex);
  const Trigger trigger{crossing.slope, crossing.level, crossing.percentBefore, 10};
  const OperationReport report = Acquire(panel, card, trigger);

  const std::size_t before = SampleCount * static_cast<std::size_t>(crossing.percentBefore) / 100;
  ASSERT_GE(card.conversions.size(), SampleCount);
  const std::size_t first = card.conversions.size() - SampleCount;
  const unsigned shift = crossing.resolutionIndex == 0 ? 0 : crossing.resolutionIndex == 1 ? 4 : 6;
  std::vector<std::uint16_t> expected(card.conversions.begin() + static_cast<std::ptrdiff_t>(first),
                                      card.conversions.end());
  for (std::uint16_t& code : expected) code = static_cast<std::uint16_t>(code >> shift);
  EXPECT_TRUE(std::equal(expected.begin(), expected.end(), SignalTable.begin() + FirstSampleIndex));

  const SignalScale scale = StoredSignalScale();
  const double at = scale.Volts(SignalTable[FirstSampleIndex + before]);
  const double previous =
      scale.Volts(static_cast<std::uint16_t>(card.conversions[first + before - 1] >> shift));
  if (crossing.slope == Slope::Rising) {
    EXPECT_LT(previous, crossing.level);
    EXPECT_GE(at, crossing.level);
  } else {
    EXPECT_GT(previous, crossing.level);
    EXPECT_LE(at, crossing.level);
  }
  EXPECT_EQ(SignalInfo.trigger, (TriggerMark{crossing.slope, crossing.level, before}));
  EXPECT_EQ(report.lostPeriods, 0);
  EXPECT_EQ(report.nominal, NominalDuration(25000, card.conversions.size()));
}

// A 5 V pulse of 10 ms every 50 ms; sines of 30 Hz.
INSTANTIATE_TEST_SUITE_P(
    Signal, TriggeredRun,
    ::testing::Values(
        Crossing{"PulseRisingNoneBefore", "impulsion:0.05:0.01:5", Slope::Rising, 2.5, 0, 0, 0},
        Crossing{"PulseRising10PercentBefore", "impulsion:0.05:0.01:5", Slope::Rising, 2.5, 10, 0,
                 0},
        Crossing{"PulseRising90PercentBefore", "impulsion:0.05:0.01:5", Slope::Rising, 2.5, 90, 0,
                 0},
        Crossing{"PulseFallingNoneBefore", "impulsion:0.05:0.01:5", Slope::Falling, 2.5, 0, 0, 0},
        Crossing{"PulseFalling10PercentBefore", "impulsion:0.05:0.01:5", Slope::Falling, 2.5, 10, 0,
                 0},
        Crossing{"PulseFalling90PercentBefore", "impulsion:0.05:0.01:5", Slope::Falling, 2.5, 90, 0,
                 0},
        Crossing{"SineRising", "sine:30:4", Slope::Rising, 1.0, 10, 0, 0},
        Crossing{"SineFalling", "sine:30:4", Slope::Falling, -1.5, 10, 0, 0},
        Crossing{"SineRisingAt8BitsOn5V", "sine:30:4", Slope::Rising, 0.3, 0, 1, 1},
        Crossing{"SineFallingAt6BitsOn2_5V", "sine:30:2", Slope::Falling, -0.7, 90, 2, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// 0 V where 2,5 V is awaited: the samples from before, then the wait, and the
// acquisition stops with the stored signal as it was.
TEST(TriggeredRunWait, TriggerThatNeverComesFailsInTheWaitGivenAndKeepsTheStoredSignal) {
  SignalSource zero;
  zero.kind = SignalSource::Kind::Constant;
  zero.offsetVolts = 0.0;
  ConversionLoggingCard card(zero);
  ScriptedPanel panel;
  Acquire(panel, card);
  const StoredSignal stored = CurrentSignal();

  const SimulatedCard::Ticks start = card.NowTicks();
  try {
    Acquire(panel, card, Trigger{Slope::Rising, 2.5, 10, 2});
    ADD_FAILURE() << "no TriggerNotSeen";
  } catch (const TriggerNotSeen& failure) {
    EXPECT_STREQ(failure.what(),
                 "Aucun déclenchement en 2 s : le signal n'a pas franchi 2,5 V en montant.");
  }
  // 20000 samples and 2 s at 25000 Hz: 70000 periods of 40 µs.
  const double seconds =
      static_cast<double>(card.NowTicks() - start) / SimulatedCard::TicksPerSecond;
  EXPECT_GE(seconds, 2.8);
  EXPECT_LT(seconds, 2.8 + 0.001);
  EXPECT_EQ(card.conversions.size(), SampleCount + 70000);
  EXPECT_TRUE(CurrentSignal() == stored);
  SignalTable.fill(0);
  SignalInfo = {};
}

}  // namespace
}  // namespace carvelo
