/*
 * Checks the card operations against a recording card that logs every port access and answers
 * reads from scripted status and data cycles, and against a simulated card with a virtual clock.
 * Fixed operations are compared access by access with the exact writes and reads they must leave
 * in the log. The waits are driven by status values that either change or stay stuck, so each wait
 * must end on the right read or throw CardNotAnswering or PacingTooSlow. Durations are read from
 * the card's own clock, which advances with the accesses, so the tests never depend on wall time.
 */
#include "card/card_operations.h"

#include <gtest/gtest.h>

#include <functional>

#include "simulator/simulated_card.h"
#include "support/access_sequence.h"
#include "support/recording_card.h"

namespace carvelo {
namespace {

using testing::Accesses;
using testing::SameAccesses;
using R = RecordingCard;

// One operation run on a fresh recording card, with the exact accesses it must log; `name` becomes
// the case's test name.
struct FixedSequence {
  const char* name;
  std::function<void(RecordingCard&)> run;
  Accesses expected;
};

class CardOperationSequence : public ::testing::TestWithParam<FixedSequence> {};

TEST_P(CardOperationSequence, PlaysExactlyItsAccesses) {
  RecordingCard card;
  GetParam().run(card);
  EXPECT_TRUE(SameAccesses(card.Log(), GetParam().expected));
}

// The rate cases trace 200000 divided by the rate: 10000 gives 20, 25000 gives 8, and 50000 gives
// 4, each followed by a write of 0.
INSTANTIATE_TEST_SUITE_P(
    Card, CardOperationSequence,
    ::testing::Values(
        FixedSequence{
            "StartTimebase",
            [](R& c) { StartTimebase(c); },
            {R::WriteByte(0x24F, 0x36), R::WriteByte(0x24C, 0x14), R::WriteByte(0x24C, 0x00)}},
        FixedSequence{"PacingRate10000",
                      [](R& c) { SetPacingRate(c, 10000); },
                      {R::WriteByte(0x24F, 0x76), R::WriteByte(0x24D, 20), R::WriteByte(0x24D, 0)}},
        FixedSequence{"PacingRate20000",
                      [](R& c) { SetPacingRate(c, 20000); },
                      {R::WriteByte(0x24F, 0x76), R::WriteByte(0x24D, 10), R::WriteByte(0x24D, 0)}},
        FixedSequence{"PacingRate25000",
                      [](R& c) { SetPacingRate(c, 25000); },
                      {R::WriteByte(0x24F, 0x76), R::WriteByte(0x24D, 8), R::WriteByte(0x24D, 0)}},
        FixedSequence{"PacingRate40000",
                      [](R& c) { SetPacingRate(c, 40000); },
                      {R::WriteByte(0x24F, 0x76), R::WriteByte(0x24D, 5), R::WriteByte(0x24D, 0)}},
        FixedSequence{"PacingRate50000",
                      [](R& c) { SetPacingRate(c, 50000); },
                      {R::WriteByte(0x24F, 0x76), R::WriteByte(0x24D, 4), R::WriteByte(0x24D, 0)}},
        // 200000 div 500 = 400: only the low byte goes to the counter.
        FixedSequence{
            "PacingRateKeepsLowByte",
            [](R& c) { SetPacingRate(c, 500); },
            {R::WriteByte(0x24F, 0x76), R::WriteByte(0x24D, 0x90), R::WriteByte(0x24D, 0)}},
        FixedSequence{"PreparePpi",
                      [](R& c) { PreparePpi(c); },
                      {R::WriteByte(0x247, 0x8B), R::WriteByte(0x244, 0x18)}},
        FixedSequence{"SelectInput",
                      [](R& c) { SelectInput(c, 3); },
                      {R::WriteByte(0x253, 0x00), R::WriteByte(0x254, 3)}},
        FixedSequence{"WriteOutputCode",
                      [](R& c) { WriteOutputCode(c, 2048); },
                      {R::WriteWord(0x250, 0x0800), R::WriteWord(0x251, 0x0800)}},
        FixedSequence{"ClearOutput", [](R& c) { ClearOutput(c); }, {R::ReadWord(0x252, 0)}},
        FixedSequence{
            "ReleasePpi",
            [](R& c) { ReleasePpi(c); },
            {R::WriteByte(0x247, 0x8B), R::WriteByte(0x244, 0x00), R::WriteByte(0x247, 0x9B)}}),
    [](const auto& info) { return std::string(info.param.name); });

// Bit 0 of status 0xFF and 0x09 is set, so the wait reads again; 0xFE clears it, and only then is
// the data word read, whole, including its top bits.
TEST(ConvertSample, StartsTheConversionThenWaitsForBitZeroAndReturnsTheWholeWord) {
  RecordingCard card;
  card.AnswerCycle(StatusPort, {0xFF, 0x09, 0xFE});
  card.AnswerCycle(AdcDataPort, {0xF123});
  EXPECT_EQ(ConvertSample(card), 0xF123);
  EXPECT_TRUE(SameAccesses(
      card.Log(), {R::WriteWord(0x256, 0), R::ReadByte(0x255, 0xFF), R::ReadByte(0x255, 0x09),
                   R::ReadByte(0x255, 0xFE), R::ReadWord(0x256, 0xF123)}));
}

// With no cycle answered, every read returns 0, so each conversion ends on its first status read;
// the log shows the start write comes before the status read on both calls.
TEST(ConvertSample, StartsAConversionBeforeLookingAtTheStatusEveryTime) {
  RecordingCard card;
  ConvertSample(card);
  ConvertSample(card);
  EXPECT_TRUE(SameAccesses(card.Log(),
                           {R::WriteWord(0x256, 0), R::ReadByte(0x255, 0), R::ReadWord(0x256, 0),
                            R::WriteWord(0x256, 0), R::ReadByte(0x255, 0), R::ReadWord(0x256, 0)}));
}

// The status values answered in turn, and how many of them the wait must read before it returns.
struct EdgeCase {
  const char* name;
  std::vector<std::uint16_t> status;
  std::size_t reads;
};

class WaitPacingEdgeReads : public ::testing::TestWithParam<EdgeCase> {};

// Entered on the high half it waits for the fall, then the rise; entered on
// the low half, for the rise only. It returns on the first read that sees 1.
TEST_P(WaitPacingEdgeReads, ReturnsOnTheFirstReadAfterARisingEdge) {
  RecordingCard card;
  card.AnswerCycle(StatusPort, GetParam().status);
  WaitPacingEdge(card);
  Accesses expected;
  for (std::size_t i = 0; i < GetParam().reads; ++i) {
    expected.push_back(R::ReadByte(0x255, static_cast<std::uint8_t>(GetParam().status[i])));
  }
  EXPECT_TRUE(SameAccesses(card.Log(), expected));
}

// EnteredHigh reads 0x08 twice, falls to 0x00, stays low once and rises on the fifth read.
// EnteredLow rises on the third read, so its fourth value is never read. In OtherBitsIgnored, 0xF7
// has bit 3 clear and counts as low.
INSTANTIATE_TEST_SUITE_P(
    Card, WaitPacingEdgeReads,
    ::testing::Values(EdgeCase{"EnteredHigh", {0x08, 0x08, 0x00, 0x00, 0x08}, 5},
                      EdgeCase{"EnteredLow", {0x00, 0x00, 0x08, 0x00}, 3},
                      EdgeCase{"OtherBitsIgnored", {0xF7, 0x08}, 2}),
    [](const auto& info) { return std::string(info.param.name); });

// The operation, the one status value repeated on every read, and the bit and stuck level that
// CardNotAnswering must report.
struct SilentCase {
  const char* name;
  std::function<void(RecordingCard&)> run;
  std::uint16_t status;
  int bit;
  bool level;
};

class SilentCard : public ::testing::TestWithParam<SilentCase> {};

TEST_P(SilentCard, WaitGivesUpAfterAboutASecondNamingTheBit) {
  RecordingCard card;
  card.AnswerCycle(StatusPort, {GetParam().status});
  try {
    GetParam().run(card);
    FAIL() << "the wait never gave up";
  } catch (const CardNotAnswering& silent) {
    EXPECT_EQ(silent.Bit(), GetParam().bit);
    EXPECT_EQ(silent.StuckLevel(), GetParam().level);
    const std::string message = silent.what();
    EXPECT_NE(message.find("bit " + std::to_string(GetParam().bit)), std::string::npos) << message;
    EXPECT_NE(message.find("0x255"), std::string::npos) << message;
  }
  // The card's clock moves 1 µs per access.
  EXPECT_GE(card.Now(), CardAnswerLimit);
  // At 1 µs per access, the 20 ms margin is about twenty thousand status reads past the limit.
  EXPECT_LT(card.Now(), CardAnswerLimit + std::chrono::milliseconds(20));
}

INSTANTIATE_TEST_SUITE_P(
    Card, SilentCard,
    ::testing::Values(
        SilentCase{"ConversionNeverEnds", [](R& c) { ConvertSample(c); }, 0x01, 0, true},
        SilentCase{"PacingStuckHigh", [](R& c) { WaitPacingEdge(c); }, 0x08, 3, true},
        SilentCase{"PacingStuckLow", [](R& c) { WaitPacingEdge(c); }, 0x00, 3, false}),
    [](const auto& info) { return std::string(info.param.name); });

// A recording card whose bus takes a given time per access.
class SlowBusCard : public RecordingCard {
 public:
  // Time here is the access count times the cost of one access: at 250 µs per access, 4000
  // accesses make one second.
  explicit SlowBusCard(std::chrono::nanoseconds perAccess) : perAccess_(perAccess) {}
  std::chrono::nanoseconds Now() const {
    return perAccess_ * static_cast<std::int64_t>(Log().size());
  }

 private:
  std::chrono::nanoseconds perAccess_;
};

class SilentCardOnASlowBus : public ::testing::TestWithParam<std::chrono::nanoseconds> {};

// However long a status read takes, a silent card is given up on about a
// second after the wait began, not after a fixed number of reads.
TEST_P(SilentCardOnASlowBus, WaitGivesUpAfterAboutASecond) {
  SlowBusCard card(GetParam());
  card.AnswerCycle(StatusPort, {0x08});
  // The same waits serve two waits in a row, so the second shows that its limit runs from its own
  // start and not from the first wait's.
  PacedWaits waits;
  for (int wait = 0; wait < 2; ++wait) {
    const std::chrono::nanoseconds began = card.Now();
    EXPECT_THROW(WaitPacingEdge(card, waits), CardNotAnswering);
    const std::chrono::nanoseconds waited = card.Now() - began;
    EXPECT_GE(waited, CardAnswerLimit) << "wait " << wait;
    // The bound leaves ClockCheckInterval and two accesses of slack past the limit.
    EXPECT_LE(waited, CardAnswerLimit + ClockCheckInterval + 2 * GetParam()) << "wait " << wait;
  }
}

INSTANTIATE_TEST_SUITE_P(
    Card, SilentCardOnASlowBus,
    ::testing::Values(std::chrono::microseconds(1), std::chrono::microseconds(30),
                      std::chrono::microseconds(250), std::chrono::milliseconds(1),
                      std::chrono::milliseconds(10)),
    [](const auto& info) { return std::to_string(info.param.count()) + "ns"; });

// The whole loop's deadline is looked at only by a wait that goes long: a
// pacing period of a third of a second (a count of 0 is 65536 timebase
// ticks) makes every wait long. A stall of a few seconds before the deadline
// leaves the waits alone; past it, the next one gives up.
TEST(PacedWaits, LongWaitGivesUpOncePastTheLoopsDeadline) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  StartTimebase(card);
  // 200000 div 781 is 256, whose low byte is 0, a count of 65536 ticks.
  SetPacingRate(card, 781);
  PacedWaits waits = PacedWaitsFor(card.Now(), std::chrono::seconds(1));
  // The loop's deadline is three times the duration it was given, counted from now.
  EXPECT_EQ(waits.deadline, card.Now() + std::chrono::seconds(3));
  WaitPacingEdge(card, waits);
  card.Stall(2 * SimulatedCard::TicksPerSecond);
  // Two seconds of stall still leave the waits under the deadline, so this wait returns normally.
  WaitPacingEdge(card, waits);
  EXPECT_LT(card.Now(), waits.deadline);
  card.Stall(SimulatedCard::TicksPerSecond);
  const std::chrono::nanoseconds began = card.Now();
  // One more second puts the clock past the deadline before the wait even begins.
  ASSERT_GT(began, waits.deadline);
  try {
    WaitPacingEdge(card, waits);
    FAIL() << "the wait went on past the deadline";
  } catch (const PacingTooSlow& slow) {
    EXPECT_STREQ(slow.what(),
                 "L'horloge de cadencement de la carte bat beaucoup trop lentement : après 3 s, "
                 "l'opération n'est pas finie alors qu'elle devait durer 1 s. Vérifiez le "
                 "temporisateur de la carte.");
  }
  // Once past the deadline, the wait gives up within one ClockCheckInterval and does not wait out
  // a further second.
  EXPECT_LT(card.Now() - began, ClockCheckInterval);
}

TEST(SetPacingRate, RefusesZeroWithoutTouchingTheCard) {
  RecordingCard card;
  // A rate of 0 would divide by zero; it is refused before any port access.
  EXPECT_THROW(SetPacingRate(card, 0), InvalidFrequency);
  EXPECT_TRUE(card.Log().empty());
}

}  // namespace
}  // namespace carvelo
