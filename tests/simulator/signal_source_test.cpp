/*
 * Tests the SignalSource waveform model and the text parser that builds it. VoltsAt is checked at
 * the peaks and crossings of each kind, and ParseSignalSource is checked on accepted texts. Those
 * texts cover defaults, inclusive bounds, decimal commas and minus zero, and refused texts are
 * judged by the reason written into an optional string. Describe is checked for its French
 * wording. Each table case streams its text, so a failure names the input that caused it.
 */
#include "simulator/signal_source.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>

namespace carvelo {
namespace {

using Kind = SignalSource::Kind;

// All points share one source of 100 Hz, 2 V amplitude and 1 V offset. The sine is at 1 + 2 = 3 V
// a quarter period in (2.5 ms) and at 1 − 2 = −1 V at three quarters (7.5 ms). The square is high
// in the first half (1 ms) and low in the second (6 ms). The triangle starts at its minimum, peaks
// at half a period, and at 12.5 ms is a quarter into the next period, so it is midway at 1 V.
TEST(SignalSource, WavesReachTheirPeaksWhereExpected) {
  struct Point {
    Kind kind;
    double seconds;
    double volts;
  };
  // 100 Hz, 2 V peak, 1 V offset: a period is 10 ms.
  for (const Point& point : {Point{Kind::Sine, 0.0, 1.0}, Point{Kind::Sine, 0.0025, 3.0},
                             Point{Kind::Sine, 0.0075, -1.0}, Point{Kind::Square, 0.001, 3.0},
                             Point{Kind::Square, 0.006, -1.0}, Point{Kind::Triangle, 0.0, -1.0},
                             Point{Kind::Triangle, 0.005, 3.0}, Point{Kind::Triangle, 0.0125, 1.0},
                             Point{Kind::Constant, 0.003, 1.0}}) {
    // The brace order is kind, frequency, amplitude, offset, the same order every case table below
    // uses.
    const SignalSource source{point.kind, 100.0, 2.0, 1.0};
    // A tolerance rather than exact equality because the sine at a quarter period is not exact in
    // floating point; the kind is printed as its integer value.
    EXPECT_NEAR(source.VoltsAt(point.seconds), point.volts, 1e-9)
        << static_cast<int>(point.kind) << " at " << point.seconds;
  }
}

// Missing fields default to 200 Hz, 5 V amplitude and 0 V offset, read in the order
// frequency:amplitude:offset. A constant takes its one number as the offset and keeps amplitude 0
// and the default frequency.
TEST(ParseSignalSource, ReadsKindAndOptionalNumbers) {
  struct Case {
    const char* text;
    SignalSource expected;
  };
  for (const Case& c : {Case{"sine", {Kind::Sine, 200.0, 5.0, 0.0}},
                        Case{"square:50", {Kind::Square, 50.0, 5.0, 0.0}},
                        Case{"triangle:1000:2.5", {Kind::Triangle, 1000.0, 2.5, 0.0}},
                        Case{"sine:60:1:-0.5", {Kind::Sine, 60.0, 1.0, -0.5}},
                        // A decimal comma as a French user writes it.
                        Case{"sine:60,5:1,25:-0,5", {Kind::Sine, 60.5, 1.25, -0.5}},
                        Case{"constant", {Kind::Constant, 200.0, 0.0, 0.0}},
                        Case{"constant:2.5", {Kind::Constant, 200.0, 0.0, 2.5}}}) {
    // The result tests false when the text is refused and is read through ->.
    const auto source = ParseSignalSource(c.text);
    ASSERT_TRUE(source) << c.text;
    EXPECT_EQ(source->kind, c.expected.kind) << c.text;
    EXPECT_DOUBLE_EQ(source->frequencyHz, c.expected.frequencyHz) << c.text;
    EXPECT_DOUBLE_EQ(source->amplitudeVolts, c.expected.amplitudeVolts) << c.text;
    EXPECT_DOUBLE_EQ(source->offsetVolts, c.expected.offsetVolts) << c.text;
  }
}

// Each limit itself is accepted: frequency 0.01 and 100000 Hz, amplitude 0 and 100 V, offset and
// voltage −100 V. A "-0" offset is stored as plain zero.
TEST(ParseSignalSource, BoundsAreInclusiveAndMinusZeroIsZero) {
  struct Case {
    const char* text;
    SignalSource expected;
  };
  for (const Case& c : {Case{"sine:0.01:0", {Kind::Sine, 0.01, 0.0, 0.0}},
                        Case{"square:100000:100:-100", {Kind::Square, 100000.0, 100.0, -100.0}},
                        Case{"triangle:50:1:-0", {Kind::Triangle, 50.0, 1.0, 0.0}},
                        Case{"constant:-100", {Kind::Constant, 200.0, 0.0, -100.0}},
                        Case{"constant:-0", {Kind::Constant, 200.0, 0.0, 0.0}}}) {
    const auto source = ParseSignalSource(c.text);
    ASSERT_TRUE(source) << c.text;
    EXPECT_DOUBLE_EQ(source->frequencyHz, c.expected.frequencyHz) << c.text;
    EXPECT_DOUBLE_EQ(source->amplitudeVolts, c.expected.amplitudeVolts) << c.text;
    // Exact equality cannot tell −0 from +0 because they compare equal; the signbit check that
    // follows is what proves the minus sign was dropped.
    EXPECT_EQ(source->offsetVolts, c.expected.offsetVolts) << c.text;
    EXPECT_EQ(std::signbit(source->offsetVolts), std::signbit(c.expected.offsetVolts)) << c.text;
  }
}

// A pulse is high from the start of each period for its width, 0 V between.
TEST(SignalSource, PulseIsHighForItsWidthAtTheStartOfEachPeriod) {
  // Fields are period, width and level. At 10.0625 s, twenty periods plus 0.0625 s, the pulse is
  // still within its width; at 10.25 s it is past it.
  const auto pulse = ParseSignalSource("impulsion:0.5:0.125:-2.5");
  ASSERT_TRUE(pulse);
  EXPECT_EQ(pulse->kind, Kind::Pulse);
  for (const auto& [seconds, volts] : {std::pair{0.0, -2.5},
                                       {0.124, -2.5},
                                       {0.125, 0.0},
                                       {0.49, 0.0},
                                       {0.5, -2.5},
                                       {10.0625, -2.5},
                                       {10.25, 0.0}}) {
    EXPECT_EQ(pulse->VoltsAt(seconds), volts) << seconds;
  }
  // Numbers in the description use a decimal comma, and the level is given with its sign.
  EXPECT_EQ(pulse->Describe(), "impulsion de -2,5 V pendant 0,125 s toutes les 0,5 s");

  // With only the period given, the width defaults to 1 ms and the level to 5 V, stored in
  // amplitudeVolts.
  const auto defaults = ParseSignalSource("impulsion:100");
  ASSERT_TRUE(defaults);
  EXPECT_EQ(defaults->periodSeconds, 100.0);
  EXPECT_EQ(defaults->widthSeconds, 0.001);
  EXPECT_EQ(defaults->amplitudeVolts, 5.0);
  // The shortest period (0.01 s) with a width just under it and the highest level is still
  // accepted.
  EXPECT_TRUE(ParseSignalSource("impulsion:0.01:0.009:100"));
}

// Each refusal says why, in the words the user reads after "signal incorrect".
TEST(ParseSignalSource, RefusesWithTheReason) {
  struct Case {
    const char* text;
    const char* reason;
  };
  // Range checks come after number parsing. Minus zero is refused as a frequency or an amplitude,
  // though accepted as an offset, and 5e-324 is positive but under 0.01. "1e400" overflows and
  // counts as not finite, as do a leading plus and a comma mixed with a point.
  const char* frequency = "la fréquence doit être comprise entre 0,01 et 100000 Hz";
  const char* amplitude = "l'amplitude doit être comprise entre 0 et 100 V";
  const char* notANumber = "n'est pas un nombre décimal fini";
  for (const Case& c :
       {Case{"", "il manque le type"},
        Case{"Sine", "type « Sine » inconnu"},
        Case{"sine:", "un champ est vide"},
        Case{"sine::5", "un champ est vide"},
        Case{"sine:abc", "« abc » n'est pas"},
        Case{"square:50Hz", notANumber},
        Case{"sine:inf", notANumber},
        Case{"sine:nan", notANumber},
        Case{"sine:1e400", notANumber},
        Case{"sine:+5", notANumber},
        Case{"sine:2,5.0", notANumber},
        Case{"sine:1,2,3", notANumber},
        Case{"sine:0", frequency},
        Case{"sine:-0", frequency},
        Case{"sine:-5", frequency},
        Case{"sine:5e-324", frequency},
        Case{"triangle:1e308", frequency},
        Case{"sine:100000.5", frequency},
        Case{"sine:50:-1", amplitude},
        Case{"sine:50:-0", amplitude},
        Case{"sine:50:1e308", amplitude},
        Case{"sine:50:100.5", amplitude},
        Case{"sine:50:1:101", "le décalage doit être compris entre -100 et 100 V"},
        Case{"sine:1:2:3:4", "trop de champs"},
        Case{"constant:1:2", "constant ne prend qu'un nombre"},
        Case{"constant:-1:-1:2", "constant ne prend qu'un nombre"},
        Case{"constant:-1e308", "la tension doit être comprise entre -100 et 100 V"},
        Case{"impulsion", "la forme est impulsion:PÉRIODE_S[:LARGEUR_S[:NIVEAU_V]]"},
        Case{"impulsion:1:0.1:5:0", "la forme est impulsion"},
        Case{"impulsion:0.009", "la période doit être comprise entre 0,01 et 100 s"},
        Case{"impulsion:100.5", "la période doit être comprise"},
        Case{"impulsion:1:0", "la largeur doit être plus grande que 0"},
        Case{"impulsion:1:1", "et plus petite que la période"},
        Case{"impulsion:1:0.5:-101", "le niveau doit être compris entre -100 et 100 V"}}) {
    // Only a fragment of each reason must appear in `why`, so a case such as "« abc » n'est pas"
    // matches the full message.
    std::string why;
    EXPECT_FALSE(ParseSignalSource(c.text, &why)) << c.text;
    EXPECT_NE(why.find(c.reason), std::string::npos) << c.text << ": " << why;
  }
}

// Sine and square leave out the offset when it is zero, and a constant is described by its offset
// as the voltage.
TEST(SignalSource, DescribesItselfInFrench) {
  EXPECT_EQ((SignalSource{Kind::Sine, 200.0, 5.0, 0.0}.Describe()), "sinus 200 Hz, 5 V crête");
  EXPECT_EQ((SignalSource{Kind::Square, 50.0, 2.5, -1.0}.Describe()),
            "carré 50 Hz, 2,5 V crête, décalage -1 V");
  EXPECT_EQ((SignalSource{Kind::Constant, 50.0, 0.0, 1.5}.Describe()), "tension continue de 1,5 V");
}

}  // namespace
}  // namespace carvelo
