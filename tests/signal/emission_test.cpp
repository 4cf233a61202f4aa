/*
 * Drives Emit against a RecordingCard that logs every port access and a ScriptedPanel that records
 * each call with the log size at that moment. Tests can therefore check the exact port traffic and
 * where each panel call falls within it. Each EmitTest fills the global SignalTable with a ramp
 * and factors of 1, and makes the status port answer one rising edge per sample. TearDown zeroes
 * the table again because every test shares it. Other tests cover the conversion in
 * PrepareOutputCodes and how Emit stops on a bad range factor, unreadable frequency text, a stuck
 * status bit or a slow pacing clock.
 */
#include "signal/emission.h"

#include <gtest/gtest.h>

#include "support/access_sequence.h"
#include "support/offered_rates.h"
#include "support/recording_card.h"
#include "support/scripted_panel.h"

namespace carvelo {
namespace {

using testing::Accesses;
using testing::Rate;
using testing::SameAccesses;
using testing::ScriptedPanel;
using Call = ScriptedPanel::Call;
using R = RecordingCard;

// The pacing bit seen high, low, then high again: one rising edge.
const std::vector<std::uint16_t> OneEdgeOfStatus = {0x08, 0x00, 0x08};

// These four accesses end every emission, failed ones included once the card was set up; the tests
// compare the last entries of the log against them.
const Accesses Tail = {R::ReadWord(0x252, 0), R::WriteByte(0x247, 0x8B), R::WriteByte(0x244, 0x00),
                       R::WriteByte(0x247, 0x9B)};

class EmitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A 12-bit acquisition on "+/- 10V": samples 0, 1, 2, ...
    SignalTable.fill(0);
    SignalTable[RangeFactorIndex] = 1;
    SignalTable[ResolutionFactorIndex] = 1;
    for (std::size_t k = 0; k < SampleCount; ++k) {
      // k % 4096 keeps every code within 12 bits, whatever SampleCount is.
      SignalTable[FirstSampleIndex + k] = static_cast<std::uint16_t>(k % 4096);
    }
    // Each status read takes the next value of this cycle, so every sample sees high, low, high.
    card.AnswerCycle(StatusPort, OneEdgeOfStatus);
  }
  void TearDown() override { SignalTable.fill(0); }

  RecordingCard card;
  // The panel stamps each call with the card's log length, which is why the expected calls carry
  // access counts.
  ScriptedPanel panel{[this] { return card.Log().size(); }};
};

class EmitAtEachFrequency : public EmitTest, public ::testing::WithParamInterface<Rate> {};

TEST_P(EmitAtEachFrequency, CardSeesTheSetUpOneCodePerEdgeThenTheClearAndRelease) {
  panel.emissionFrequency = GetParam().frequency;
  Emit(panel, card);

  // Eight set-up writes come before the samples; the divisor byte is the only one that depends on
  // the rate.
  Accesses expected = {R::WriteByte(0x24F, 0x36),
                       R::WriteByte(0x24C, 0x14),
                       R::WriteByte(0x24C, 0x00),
                       R::WriteByte(0x24F, 0x76),
                       R::WriteByte(0x24D, GetParam().divisor),
                       R::WriteByte(0x24D, 0x00),
                       R::WriteByte(0x247, 0x8B),
                       R::WriteByte(0x244, 0x18)};
  // For each sample, the code is written to two ports and then three status reads use up one cycle
  // of OneEdgeOfStatus.
  for (std::size_t k = 0; k < SampleCount; ++k) {
    const auto code = static_cast<std::uint16_t>(k % 4096);
    testing::Append(expected,
                    {R::WriteWord(0x250, code), R::WriteWord(0x251, code), R::ReadByte(0x255, 0x08),
                     R::ReadByte(0x255, 0x00), R::ReadByte(0x255, 0x08)});
  }
  testing::Append(expected, Tail);
  EXPECT_TRUE(SameAccesses(card.Log(), expected));
}

INSTANTIATE_TEST_SUITE_P(Signal, EmitAtEachFrequency, ::testing::ValuesIn(testing::OfferedRates),
                         testing::RateName);

TEST_F(EmitTest, PanelIsCalledAroundTheCardAccessesInOrder) {
  Emit(panel, card);
  const std::size_t total = card.Log().size();
  // Buttons are disabled and the mode is read before any access. The frequency text is read after
  // the first three writes and the hourglass is shown after all eight set-up writes. Hiding it and
  // re-enabling the buttons come only after the last access.
  EXPECT_EQ(panel.Calls(), (std::vector<Call>{{"DisableButtons", 0},
                                              {"OutputModeIndex", 0},
                                              {"EmissionFrequencyText", 3},
                                              {"ShowHourglass", 8},
                                              {"HideHourglass", total},
                                              {"EnableButtons", total}}));
}

// The expected log of the second run is the first one, and SignalTable must be unchanged
// afterwards, so a second run starts from the same input.
TEST_F(EmitTest, LeavesTheTableAsItWasAndGivesTheSameCodesTwice) {
  const auto before = SignalTable;
  Emit(panel, card);
  const Accesses first = card.Log();
  card.ClearLog();
  Emit(panel, card);
  EXPECT_TRUE(SameAccesses(card.Log(), first));
  EXPECT_TRUE(SignalTable == before);
}

struct Codes {
  std::uint16_t rangeFactor;
  std::uint16_t resolutionFactor;
  int mode;
  std::vector<std::uint16_t> stored;
  std::vector<std::uint16_t> codes;
};

class OutputCodes : public ::testing::TestWithParam<Codes> {
 protected:
  void TearDown() override { SignalTable.fill(0); }
};

TEST_P(OutputCodes, FollowTheStoredFactorsAndTheChosenMode) {
  const Codes& c = GetParam();
  SignalTable.fill(0);
  SignalTable[RangeFactorIndex] = c.rangeFactor;
  SignalTable[ResolutionFactorIndex] = c.resolutionFactor;
  for (std::size_t i = 0; i < c.stored.size(); ++i) {
    // The stored values go at the very end of the sample area and are read back from the same
    // positions.
    SignalTable[FirstSampleIndex + SampleCount - c.stored.size() + i] = c.stored[i];
  }
  auto buffer = std::make_unique<WorkBuffer>();
  PrepareOutputCodes(*buffer, c.mode);
  for (std::size_t i = 0; i < c.stored.size(); ++i) {
    EXPECT_EQ((*buffer)[SampleCount - c.stored.size() + i], c.codes[i]) << "stored " << c.stored[i];
  }
}

constexpr int Auto = 0;
constexpr int FullScale = 1;

// In auto mode the expected code is stored times resolution factor, divided by range factor, plus
// 2048 - 2048 / range factor. Range 2 and resolution 1 take 4095 to 2047 + 1024 = 3071. Range 8
// and resolution 16 take 200 to 3200 / 8 + 1792 = 2192. In 32 bits, 0x1000 times 16 is 65536,
// halved to 32768, plus 1024 gives 33792. 0xFFFF times 64 is 4194240, whose low 16 bits are
// 0xFFC0.
INSTANTIATE_TEST_SUITE_P(
    Signal, OutputCodes,
    ::testing::Values(
        // "auto" restores the measured voltages: 2048 stays 2048.
        Codes{1, 1, Auto, {0, 2048, 4095}, {0, 2048, 4095}},
        Codes{2, 1, Auto, {0, 2048, 4095}, {1024, 2048, 3071}},
        Codes{4, 1, Auto, {0, 2048, 4095}, {1536, 2048, 2559}},
        Codes{8, 1, Auto, {0, 2048, 4095}, {1792, 2048, 2303}},
        Codes{8, 16, Auto, {200, 255}, {2192, 2302}}, Codes{1, 16, Auto, {255}, {4080}},
        Codes{1, 64, Auto, {63, 32}, {4032, 2048}},
        // The product is taken in 32 bits before the division, the sum in 16.
        Codes{2, 16, Auto, {0x1000}, {33792}}, Codes{1, 64, Auto, {0xFFFF}, {0xFFC0}},
        // "+/-10V" only undoes the resolution, whatever the range was.
        Codes{2, 1, FullScale, {0, 2048, 4095}, {0, 2048, 4095}},
        Codes{8, 16, FullScale, {255, 200}, {4080, 3200}}, Codes{4, 64, FullScale, {63}, {4032}},
        // A 16-bit product: only its low 16 bits go out.
        Codes{1, 16, FullScale, {0x1000, 0x1001}, {0, 16}}));

// Factors 0, 3 and 16 are refused in both modes before the first port access. The panel is rebuilt
// each round so that its call record starts empty.
TEST_F(EmitTest, RefusesARangeFactorItCannotRestoreBeforeTouchingTheCard) {
  for (const std::uint16_t factor : {0, 3, 16}) {
    SignalTable[RangeFactorIndex] = factor;
    for (const int mode : {Auto, FullScale}) {
      card.ClearLog();
      panel = ScriptedPanel([this] { return card.Log().size(); });
      panel.outputMode = mode;
      EXPECT_THROW(Emit(panel, card), InvalidRangeFactor) << factor;
      EXPECT_TRUE(card.Log().empty());
      EXPECT_EQ(panel.Calls(), (std::vector<Call>{{"DisableButtons", 0}, {"OutputModeIndex", 0}}));
    }
  }
}

// An empty frequency text fails only once the text is read, after the first three writes. The
// expected panel calls end there, with no hourglass and no re-enabling.
TEST_F(EmitTest, FrequencyTextThatIsNotANumberStopsBeforeAnyOutput) {
  panel.emissionFrequency = "";
  EXPECT_THROW(Emit(panel, card), NotAnInteger);
  EXPECT_TRUE(SameAccesses(card.Log(), {R::WriteByte(0x24F, 0x36), R::WriteByte(0x24C, 0x14),
                                        R::WriteByte(0x24C, 0x00)}));
  EXPECT_EQ(panel.Calls(),
            (std::vector<Call>{
                {"DisableButtons", 0}, {"OutputModeIndex", 0}, {"EmissionFrequencyText", 3}}));
}

class EmitOnASilentCard : public EmitTest, public ::testing::WithParamInterface<std::uint16_t> {};

// With the status bit stuck either way, Emit throws after writing the tail, and the hourglass is
// left shown.
TEST_P(EmitOnASilentCard, ClearsTheOutputAndReleasesTheInterfaceBeforeGivingUp) {
  card.AnswerCycle(StatusPort, {GetParam()});
  EXPECT_THROW(Emit(panel, card), CardNotAnswering);
  const Accesses& log = card.Log();
  // This guarantees the log is long enough for the tail subrange taken below.
  ASSERT_GT(log.size(), Tail.size());
  EXPECT_TRUE(SameAccesses(Accesses(log.end() - Tail.size(), log.end()), Tail));
  EXPECT_EQ(panel.Calls().back().name, "ShowHourglass");
}

// Bit 3 stuck at 1, then at 0.
INSTANTIATE_TEST_SUITE_P(Signal, EmitOnASilentCard, ::testing::Values(0x08, 0x00));

// A pacing clock that runs at 100 Hz where 200000 Hz were asked for: the
// emission of a second gives up after three, with the output cleared.
TEST_F(EmitTest, GivesUpOnAPacingClockFarTooSlowAfterClearingTheOutput) {
  // 5000 high reads, 5000 low and one high give a single rising edge per 10001 status reads.
  std::vector<std::uint16_t> slowPeriod(5000, 0x08);
  slowPeriod.insert(slowPeriod.end(), 5000, 0x00);
  slowPeriod.push_back(0x08);
  card.AnswerCycle(StatusPort, slowPeriod);
  panel.emissionFrequency = "200000";
  EXPECT_THROW(Emit(panel, card), PacingTooSlow);
  // On the card's own clock, giving up must come at three seconds, within 20 ms.
  EXPECT_GE(card.Now(), std::chrono::seconds(3));
  EXPECT_LT(card.Now(), std::chrono::seconds(3) + std::chrono::milliseconds(20));
  const Accesses& log = card.Log();
  EXPECT_TRUE(SameAccesses(Accesses(log.end() - Tail.size(), log.end()), Tail));
}

}  // namespace
}  // namespace carvelo
