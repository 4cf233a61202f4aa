/*
 * Checks SignalSource in three ways: the volts a waveform gives at chosen instants, reading the
 * text form "kind[:frequency[:amplitude[:offset]]]" into its fields, and the French description.
 * Parsing fills missing numbers with 200 Hz, 5 V peak and 0 V offset. For "constant", the single
 * number is the offset and the amplitude is 0.
 */
#include "card/signal_source.h"

#include <gtest/gtest.h>

namespace carvelo {
namespace {

using Kind = SignalSource::Kind;

// Traced at 100 Hz: a sine is at its offset at 0 s, at 1 + 2 = 3 V a quarter period in (2.5 ms),
// and at −1 V at three quarters. A square is high in the first half (1 ms) and low in the second
// (6 ms). A triangle starts at its trough, peaks at 5 ms, and is back at mid-height 2.5 ms into
// its second period. A constant ignores time.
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
    // The brace order is kind, frequency, amplitude, offset.
    const SignalSource source{point.kind, 100.0, 2.0, 1.0};
    EXPECT_NEAR(source.VoltsAt(point.seconds), point.volts, 1e-9)
        << static_cast<int>(point.kind) << " at " << point.seconds;
  }
}

TEST(ParseSignalSource, ReadsKindAndOptionalNumbers) {
  struct Case {
    const char* text;
    SignalSource expected;
  };
  for (const Case& c : {Case{"sine", {Kind::Sine, 200.0, 5.0, 0.0}},
                        Case{"square:50", {Kind::Square, 50.0, 5.0, 0.0}},
                        Case{"triangle:1000:2.5", {Kind::Triangle, 1000.0, 2.5, 0.0}},
                        Case{"sine:60:1:-0.5", {Kind::Sine, 60.0, 1.0, -0.5}},
                        Case{"constant", {Kind::Constant, 200.0, 0.0, 0.0}},
                        Case{"constant:2.5", {Kind::Constant, 200.0, 0.0, 2.5}}}) {
    const auto source = ParseSignalSource(c.text);
    ASSERT_TRUE(source) << c.text;
    EXPECT_EQ(source->kind, c.expected.kind) << c.text;
    EXPECT_DOUBLE_EQ(source->frequencyHz, c.expected.frequencyHz) << c.text;
    EXPECT_DOUBLE_EQ(source->amplitudeVolts, c.expected.amplitudeVolts) << c.text;
    EXPECT_DOUBLE_EQ(source->offsetVolts, c.expected.offsetVolts) << c.text;
  }
}

// Each text breaks one rule: an unknown or capitalised kind, a trailing colon, a non-number, a
// frequency of zero or below, a negative amplitude, a unit suffix, an infinite value, or too many
// fields. For "constant", one field too many is enough.
TEST(ParseSignalSource, RefusesMalformedText) {
  for (const char* text : {"", "sinus", "sine:", "sine:abc", "sine:0", "sine:-5", "sine:50:-1",
                           "sine:1:2:3:4", "square:50Hz", "constant:1:2", "sine:inf", "Sine"}) {
    EXPECT_FALSE(ParseSignalSource(text)) << text;
  }
}

TEST(SignalSource, DescribesItselfInFrench) {
  // Numbers take a decimal comma. The offset shows only where it is nonzero, and a constant is
  // described by its offset alone.
  EXPECT_EQ((SignalSource{Kind::Sine, 200.0, 5.0, 0.0}.Describe()), "sinus 200 Hz, 5 V crête");
  EXPECT_EQ((SignalSource{Kind::Square, 50.0, 2.5, -1.0}.Describe()),
            "carré 50 Hz, 2,5 V crête, décalage -1 V");
  EXPECT_EQ((SignalSource{Kind::Constant, 50.0, 0.0, 1.5}.Describe()), "tension continue de 1,5 V");
}

}  // namespace
}  // namespace carvelo
