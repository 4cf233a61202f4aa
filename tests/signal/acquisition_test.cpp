/*
 * Drives Acquire against a RecordingCard, which logs every port access and replays scripted
 * answers in cycles, and a ScriptedPanel, which records each call with the number of card accesses
 * made so far. Tests compare the whole access log with SetUp followed by one SamplePeriod per
 * conversion, and check what lands in the global SignalTable and SignalInfo. Failure cases check
 * that the table is left as it was: frequency text that is not a number, a card that never
 * answers, a pacing clock far too slow, and a trigger never seen or out of range. SignalTable,
 * RangeCode and SignalInfo are shared globals, so each test resets what it changes.
 */
#include "signal/acquisition.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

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

// Status answers that let every wait of a sample period end at once: the
// conversion is ready, then the pacing bit is seen high, low, and high again.
const std::vector<std::uint16_t> OnePeriodOfStatus = {0x00, 0x08, 0x00, 0x08};

// The ten writes that open an acquisition, in order. The divisor is the fifth write and the range
// code the tenth, which is log index 9; the frequency text is read after the first three.
Accesses SetUp(std::uint8_t divisor, std::uint8_t rangeCode) {
  return {R::WriteByte(0x24F, 0x36),     R::WriteByte(0x24C, 0x14),    R::WriteByte(0x24C, 0x00),
          R::WriteByte(0x24F, 0x76),     R::WriteByte(0x24D, divisor), R::WriteByte(0x24D, 0x00),
          R::WriteByte(0x247, 0x8B),     R::WriteByte(0x244, 0x18),    R::WriteByte(0x253, 0x00),
          R::WriteByte(0x254, rangeCode)};
}

// One conversion's accesses: a word write, then status and data reads. The status values follow
// OnePeriodOfStatus, and `code` is what the data read returns.
Accesses SamplePeriod(std::uint16_t code) {
  return {R::WriteWord(0x256, 0x0000), R::ReadByte(0x255, 0x00), R::ReadWord(0x256, code),
          R::ReadByte(0x255, 0x08),    R::ReadByte(0x255, 0x00), R::ReadByte(0x255, 0x08)};
}

// SetUp and TearDown zero the global table and range code, so no test sees another's values. Every
// test starts with status answers that end each wait at once.
class AcquireTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SignalTable.fill(0);
    RangeCode = 0;
    // Replayed in a cycle, so every four status reads make one period, matching SamplePeriod.
    card.AnswerCycle(StatusPort, OnePeriodOfStatus);
  }
  void TearDown() override {
    SignalTable.fill(0);
    RangeCode = 0;
  }

  // Fills the table with a pattern that no acquisition here would store.
  void FillTableWithPattern() {
    for (std::size_t i = 0; i < SignalTable.size(); ++i) {
      SignalTable[i] = static_cast<std::uint16_t>(i * 7 + 3);
    }
  }

  RecordingCard card;
  // Each recorded panel call carries card.Log().size() at that moment, so the expected calls say
  // where in the access sequence each one happens.
  ScriptedPanel panel{[this] { return card.Log().size(); }};
};

class AcquireAtEachFrequency : public AcquireTest, public ::testing::WithParamInterface<Rate> {};

TEST_P(AcquireAtEachFrequency, CardSeesTheSetUpThenOneConversionAndEdgePerSample) {
  // Each offered rate's frequency text must give its own divisor in the fifth write.
  panel.acquisitionFrequency = GetParam().frequency;
  // The data port alternates two codes, so the log alternates two SamplePeriod shapes. With an
  // even SampleCount the first stored sample is 0x0123 and the last is 0x0ABC.
  card.AnswerCycle(AdcDataPort, {0x0123, 0x0ABC});
  Acquire(panel, card);

  // Qualified because, inside the fixture, the bare name SetUp means the fixture's own member.
  Accesses expected = ::carvelo::SetUp(GetParam().divisor, 0);
  for (std::size_t k = 0; k < SampleCount / 2; ++k) {
    testing::Append(expected, SamplePeriod(0x0123));
    testing::Append(expected, SamplePeriod(0x0ABC));
  }
  EXPECT_TRUE(SameAccesses(card.Log(), expected));
  EXPECT_EQ(SignalTable[FirstSampleIndex], 0x0123);
  EXPECT_EQ(SignalTable[FirstSampleIndex + SampleCount - 1], 0x0ABC);
}

INSTANTIATE_TEST_SUITE_P(Signal, AcquireAtEachFrequency, ::testing::ValuesIn(testing::OfferedRates),
                         testing::RateName);

TEST_F(AcquireTest, PanelIsCalledAroundTheCardAccessesInOrder) {
  Acquire(panel, card);
  const std::size_t total = card.Log().size();
  // The frequency text is asked for after three accesses. Range and resolution are asked for only
  // once every card access is done, and the buttons and hourglass calls bracket the whole run.
  EXPECT_EQ(panel.Calls(), (std::vector<Call>{{"DisableButtons", 0},
                                              {"ShowHourglass", 0},
                                              {"AcquisitionFrequencyText", 3},
                                              {"RangeIndex", total},
                                              {"ResolutionIndex", total},
                                              {"HideHourglass", total},
                                              {"EnableButtons", total}}));
}

TEST_F(AcquireTest, RangeCodeGoesToTheGainPort) {
  RangeCode = 3;
  Acquire(panel, card);
  // Index 9 is the last of SetUp's writes, the one that carries the range code.
  EXPECT_EQ(card.Log()[9], R::WriteByte(0x254, 3));
}

// One case: the panel indices, the two factors expected in words 0 and 1, and a cycle of raw codes
// with the value each is stored as. Traced from the rows: range indices 0 to 3 give factors 1, 2,
// 4 and 8, and indices -1 and 7 give 1. Resolution 1 shifts right by 4 (0xFFFF becomes 0x0FFF) and
// resolution 2 shifts by 6 (0x8040 becomes 0x201).
struct Stored {
  int rangeIndex;
  int resolutionIndex;
  std::uint16_t rangeFactor;
  std::uint16_t resolutionFactor;
  std::vector<std::uint16_t> raw;
  std::vector<std::uint16_t> kept;
};

class AcquireStores : public AcquireTest, public ::testing::WithParamInterface<Stored> {};

// Words 0 and 1 are the factors; the samples are shifted as read, with no
// mask, so values above 4095 show any bit that was dropped.
TEST_P(AcquireStores, FactorsAndSamplesAtTheChosenRangeAndResolution) {
  FillTableWithPattern();
  panel.rangeIndex = GetParam().rangeIndex;
  panel.resolutionIndex = GetParam().resolutionIndex;
  card.AnswerCycle(AdcDataPort, GetParam().raw);
  Acquire(panel, card);
  EXPECT_EQ(SignalTable[RangeFactorIndex], GetParam().rangeFactor);
  EXPECT_EQ(SignalTable[ResolutionFactorIndex], GetParam().resolutionFactor);
  // The card replays raw from the first conversion, so sample k received raw[k % cycle]. The first
  // and last four samples cover both ends of the table.
  const std::size_t cycle = GetParam().raw.size();
  for (std::size_t k : {std::size_t{0}, std::size_t{1}, std::size_t{2}, std::size_t{3},
                        SampleCount - 4, SampleCount - 3, SampleCount - 2, SampleCount - 1}) {
    EXPECT_EQ(SignalTable[FirstSampleIndex + k], GetParam().kept[k % cycle]) << "sample " << k;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Signal, AcquireStores,
    ::testing::Values(Stored{-1, 0, 1, 1, {0, 2048, 4095, 0xFFFF}, {0, 2048, 4095, 0xFFFF}},
                      Stored{0, 0, 1, 1, {0x1234, 1, 4095, 0x8000}, {0x1234, 1, 4095, 0x8000}},
                      Stored{1, 1, 2, 16, {0, 2048, 4095, 0xFFFF}, {0, 128, 255, 0x0FFF}},
                      Stored{2, 1, 4, 16, {15, 16, 4095, 0x1000}, {0, 1, 255, 0x100}},
                      Stored{3, 2, 8, 64, {0, 2048, 4095, 0xFFFF}, {0, 32, 63, 0x03FF}},
                      Stored{3, 2, 8, 64, {63, 64, 4032, 0x8040}, {0, 1, 63, 0x201}},
                      Stored{7, 0, 1, 1, {5, 6, 7, 8}, {5, 6, 7, 8}}));

TEST_F(AcquireTest, FrequencyTextThatIsNotANumberStopsAfterTheTimebase) {
  FillTableWithPattern();
  const auto before = SignalTable;
  // Empty text, digits with a space, and letters all make TextToInteger throw.
  for (const char* text : {"", "25 000", "abc"}) {
    card.ClearLog();
    // A fresh panel and a cleared log each round, so call counts and log indices start again from
    // zero.
    panel = ScriptedPanel([this] { return card.Log().size(); });
    panel.acquisitionFrequency = text;
    EXPECT_THROW(Acquire(panel, card), NotAnInteger) << text;
    // Reading the frequency text fails right after the first three writes: no further access, no
    // panel call after the text, and the table unchanged.
    EXPECT_TRUE(SameAccesses(card.Log(), {R::WriteByte(0x24F, 0x36), R::WriteByte(0x24C, 0x14),
                                          R::WriteByte(0x24C, 0x00)}));
    EXPECT_EQ(panel.Calls(),
              (std::vector<Call>{
                  {"DisableButtons", 0}, {"ShowHourglass", 0}, {"AcquisitionFrequencyText", 3}}));
    EXPECT_TRUE(SignalTable == before) << text;
  }
}

class AcquireOnASilentCard : public AcquireTest,
                             public ::testing::WithParamInterface<std::uint16_t> {};

TEST_P(AcquireOnASilentCard, GivesUpAndLeavesTheTableAsItWas) {
  FillTableWithPattern();
  const auto before = SignalTable;
  // A one-value cycle means the status never changes, so the wait on that bit never ends and
  // Acquire must give up with CardNotAnswering.
  card.AnswerCycle(StatusPort, {GetParam()});
  EXPECT_THROW(Acquire(panel, card), CardNotAnswering);
  EXPECT_TRUE(SignalTable == before);
  // The last panel call is still the frequency text; on this path no hourglass or button calls
  // follow.
  EXPECT_EQ(panel.Calls().back().name, "AcquisitionFrequencyText");
}

// Bit 0 stuck at 1; bit 3 stuck at 1; bit 3 stuck at 0.
INSTANTIATE_TEST_SUITE_P(Signal, AcquireOnASilentCard, ::testing::Values(0x01, 0x08, 0x00));

// Status answers of a pacing clock that runs, 10 ms a period at 1 µs a read,
// where 5 µs were asked for: each half of a period outlasts the reads a wait
// makes between two looks at the clock.
std::vector<std::uint16_t> SlowPeriodOfStatus(bool conversion) {
  std::vector<std::uint16_t> status;
  // The 0x00 read that shows the conversion ready starts a period only when a conversion is made.
  if (conversion) status.push_back(0x00);
  // 5000 reads high and then 5000 low: at 1 µs a read that is 10 ms a period, where a 200000 Hz
  // rate asks for 5 µs.
  status.insert(status.end(), 5000, 0x08);
  status.insert(status.end(), 5000, 0x00);
  status.push_back(0x08);
  return status;
}

// 200000 samples at 200000 Hz should take a second; the loop may run to three.
TEST_F(AcquireTest, GivesUpOnAPacingClockFarTooSlowAndKeepsThePreviousSignal) {
  FillTableWithPattern();
  const auto before = SignalTable;
  // Values from an earlier acquisition; the failed one must leave them in place.
  SignalInfo.frequency = 25000;
  SignalInfo.report = OperationReport{std::chrono::seconds(8), std::chrono::seconds(8), 0};
  panel.acquisitionFrequency = "200000";
  card.AnswerCycle(StatusPort, SlowPeriodOfStatus(true));
  EXPECT_THROW(Acquire(panel, card), PacingTooSlow);
  // The loop stops past three seconds of card time, but within two 10 ms periods of it.
  EXPECT_GE(card.Now(), std::chrono::seconds(3));
  EXPECT_LT(card.Now(), std::chrono::seconds(3) + std::chrono::milliseconds(20));
  EXPECT_TRUE(SignalTable == before);
  EXPECT_EQ(SignalInfo.frequency, 25000u);
  EXPECT_EQ(SignalInfo.report,
            (OperationReport{std::chrono::seconds(8), std::chrono::seconds(8), 0}));
  // SignalInfo is global, so it is reset for the tests that follow.
  SignalInfo = {};
}

// The codes of a pulse: conversion k reads 3000 (+4.6 V) for 50000
// conversions from `firstHigh` on, every 300000, and 1000 (-5.1 V) otherwise.
std::uint16_t PulseCode(std::size_t k, std::size_t firstHigh) {
  // Adding 300000 before subtracting keeps the unsigned difference from wrapping when k <
  // firstHigh. With firstHigh 240000: k = 0 gives 60000, low; k = 240000 gives 0, high; k = 290000
  // gives 50000, low again.
  return (k + 300000 - firstHigh) % 300000 < 50000 ? 3000 : 1000;
}

// Where the trigger falls: the share of the table kept from before it, and the first conversion of
// the pulse.
struct Around {
  int percentBefore;
  std::size_t firstHigh;
  friend void PrintTo(const Around& around, std::ostream* out) {
    *out << around.percentBefore << " % before, pulse from " << around.firstHigh;
  }
};

class AcquireOnATrigger : public AcquireTest, public ::testing::WithParamInterface<Around> {};

// The samples from before go in first; the ring turns (or not, for a pulse
// that comes soon enough) until the pulse; the table then starts that many
// samples before it. Every period makes the untriggered accesses.
TEST_P(AcquireOnATrigger, MakesTheUntriggeredPeriodsAndStoresTheSamplesAroundTheTrigger) {
  const auto [percent, firstHigh] = GetParam();
  std::vector<std::uint16_t> codes(300000);
  for (std::size_t k = 0; k < codes.size(); ++k) codes[k] = PulseCode(k, firstHigh);
  card.AnswerCycle(AdcDataPort, codes);
  const OperationReport report = Acquire(panel, card, Trigger{Slope::Rising, 0.0, percent, 10});

  // SampleCount is 200000, since the noise test counts 10 % as 20000 samples. For 10 % and a pulse
  // from 240000: before = 20000, first = 220000 and conversions = 420000, with the codes wrapping
  // past 300000.
  const std::size_t before = SampleCount * static_cast<std::size_t>(percent) / 100;
  // The table starts `before` conversions ahead of the pulse, so firstHigh must be at least
  // `before`. At 90 %, a pulse from 180001 leaves first at 1.
  const std::size_t first = firstHigh - before;
  const std::size_t conversions = first + SampleCount;
  // Divisor 8 goes with the default 25000 Hz, the rate the nominal duration is checked against.
  Accesses expected = ::carvelo::SetUp(8, 0);
  for (std::size_t k = 0; k < conversions; ++k)
    testing::Append(expected, SamplePeriod(codes[k % codes.size()]));
  EXPECT_TRUE(SameAccesses(card.Log(), expected));
  std::vector<std::uint16_t> stored(SampleCount);
  for (std::size_t j = 0; j < SampleCount; ++j) stored[j] = PulseCode(first + j, firstHigh);
  EXPECT_TRUE(std::equal(stored.begin(), stored.end(), SignalTable.begin() + FirstSampleIndex));
  // The mark holds the slope, the level, and the table index of the trigger sample, which is
  // `before`.
  EXPECT_EQ(SignalInfo.trigger, (TriggerMark{Slope::Rising, 0.0, before}));
  // The nominal duration counts every conversion made, including those made before the stored
  // stretch begins.
  EXPECT_EQ(report.nominal, NominalDuration(25000, conversions));
  SignalInfo = {};
}

// Test names come out as, for example, 10PercentBeforeFrom240000.
INSTANTIATE_TEST_SUITE_P(Signal, AcquireOnATrigger,
                         ::testing::Values(Around{0, 240000}, Around{10, 240000},
                                           Around{90, 240000}, Around{10, 150000},
                                           Around{90, 180001}),
                         [](const auto& info) {
                           return std::to_string(info.param.percentBefore) + "PercentBeforeFrom" +
                                  std::to_string(info.param.firstHigh);
                         });

// The level becomes codes before the card is set up, at the resolution the
// samples are stored at.
TEST_F(AcquireTest, TriggerReadsTheResolutionBeforeTheCardIsTouched) {
  card.AnswerCycle(AdcDataPort, {1000, 3000});
  // A default Trigger. The two alternating codes give the low and high samples it needs to fire,
  // so no exception is expected.
  Acquire(panel, card, Trigger{});
  const std::size_t total = card.Log().size();
  // With a trigger, ResolutionIndex is asked before any access and not again afterwards;
  // RangeIndex still comes at the end.
  EXPECT_EQ(panel.Calls(), (std::vector<Call>{{"DisableButtons", 0},
                                              {"ShowHourglass", 0},
                                              {"ResolutionIndex", 0},
                                              {"AcquisitionFrequencyText", 3},
                                              {"RangeIndex", total},
                                              {"HideHourglass", total},
                                              {"EnableButtons", total}}));
  SignalInfo = {};
}

TEST_F(AcquireTest, TriggerLevelOutsideTheRangeStopsBeforeTheCardIsTouched) {
  FillTableWithPattern();
  const auto before = SignalTable;
  // Range code 2 is the ±2.5 V range the message names, so a -2.6 V level is refused with no card
  // access and the table untouched.
  RangeCode = 2;
  try {
    Acquire(panel, card, Trigger{Slope::Falling, -2.6, 10, 10});
    ADD_FAILURE() << "no InvalidTrigger";
  } catch (const InvalidTrigger& refused) {
    EXPECT_STREQ(refused.what(),
                 "Déclenchement impossible : le niveau doit être compris entre -2,5 et 2,5 V "
                 "(calibre ±2,5 V).");
  }
  EXPECT_TRUE(card.Log().empty());
  EXPECT_TRUE(SignalTable == before);
}

// Noise at a 0 V level: two codes in turn, the first where the hysteresis
// arms (or not), the second where the level fires (or not). The hysteresis
// is 82 codes at 12 bits, 5 at 8 bits and 1 at 6 bits.
struct Noise {
  const char* name;
  Slope slope;
  int resolutionIndex;
  // Read first: to arm, a rising slope needs it at or below the level less the hysteresis, and a
  // falling slope at or above the level plus the hysteresis.
  std::uint16_t arming;
  // Read next: it must reach the level in the slope's direction to fire.
  std::uint16_t firing;
  bool fires;
  friend void PrintTo(const Noise& noise, std::ostream* out) { *out << noise.name; }
};

class AcquireOnNoise : public AcquireTest, public ::testing::WithParamInterface<Noise> {};

TEST_P(AcquireOnNoise, TriggersOnlyOnNoiseBeyondTheHysteresisAndOverTheLevel) {
  const Noise& noise = GetParam();
  FillTableWithPattern();
  const auto before = SignalTable;
  panel.resolutionIndex = noise.resolutionIndex;
  card.AnswerCycle(AdcDataPort, {noise.arming, noise.firing});
  // Level 0 V, 10 % before, and 1 in the last field, which gives the 25000 conversions counted
  // after the 20000 when nothing fires.
  const Trigger trigger{noise.slope, 0.0, 10, 1};
  if (!noise.fires) {
    EXPECT_THROW(Acquire(panel, card, trigger), TriggerNotSeen);
    // The 20000 samples from before, then a second at 25000 Hz.
    EXPECT_EQ(std::count(card.Log().begin(), card.Log().end(), R::WriteWord(0x256, 0)),
              20000 + 25000);
    EXPECT_TRUE(SignalTable == before);
    EXPECT_EQ(panel.Calls().back().name, "AcquisitionFrequencyText");
    return;
  }
  Acquire(panel, card, trigger);
  // Resolution 1 stores codes shifted right by 4 and resolution 2 by 6, as in AcquireStores.
  const unsigned shift = noise.resolutionIndex == 0 ? 0 : noise.resolutionIndex == 1 ? 4 : 6;
  // The firing code is the trigger sample at index 20000, and the arming code is the one before
  // it.
  EXPECT_EQ(SignalTable[FirstSampleIndex + 19999], noise.arming >> shift);
  EXPECT_EQ(SignalTable[FirstSampleIndex + 20000], noise.firing >> shift);
  SignalInfo = {};
}

// At 12 bits the level is code 2048: rising arms at 1966 = 2048 − 82 but not at 1967, and falling
// arms at 2130 but not at 2129. At 8 bits the shifted codes are compared against level 128: 1983
// >> 4 = 123 = 128 − 5 arms, while 1984 >> 4 = 124 does not. At 6 bits, level 32, both 2000 and
// 2047 shift to 31 and arm, but 31 as the firing code stays below 32.
INSTANTIATE_TEST_SUITE_P(
    Signal, AcquireOnNoise,
    ::testing::Values(Noise{"RisingWithinTheHysteresis", Slope::Rising, 0, 1967, 2048, false},
                      Noise{"RisingBeyondTheHysteresis", Slope::Rising, 0, 1966, 2048, true},
                      Noise{"RisingShortOfTheLevel", Slope::Rising, 0, 1966, 2047, false},
                      Noise{"FallingWithinTheHysteresis", Slope::Falling, 0, 2129, 2048, false},
                      Noise{"FallingBeyondTheHysteresis", Slope::Falling, 0, 2130, 2048, true},
                      Noise{"FallingShortOfTheLevel", Slope::Falling, 0, 2130, 2049, false},
                      Noise{"RisingWithinTheHysteresisAt8Bits", Slope::Rising, 1, 1984, 2048,
                            false},
                      Noise{"RisingBeyondTheHysteresisAt8Bits", Slope::Rising, 1, 1983, 2048, true},
                      Noise{"RisingWithinOneCodeAt6Bits", Slope::Rising, 2, 2000, 2047, false},
                      Noise{"RisingOverOneCodeAt6Bits", Slope::Rising, 2, 2047, 2048, true}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace carvelo
