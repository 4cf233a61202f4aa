#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace carvelo {

// What the simulated card sees at its input EA0.
struct SignalSource {
  enum class Kind { Sine, Square, Triangle, Constant };

  Kind kind = Kind::Sine;
  double frequencyHz = 200.0;
  double amplitudeVolts = 5.0;
  double offsetVolts = 0.0;

  // Instantaneous voltage at `seconds` since the card was switched on.
  double VoltsAt(double seconds) const;
  // "sinus 200 Hz, 5 V crête, décalage 0 V": for the info window.
  std::string Describe() const;
};

// Parses KIND[:FREQUENCY_HZ[:AMPLITUDE_V[:OFFSET_V]]], KIND being sine,
// square, triangle or constant (constant takes its level as OFFSET_V, or as
// its only number: "constant:2.5"). Missing fields keep the defaults above.
// Returns nothing on malformed text.
std::optional<SignalSource> ParseSignalSource(std::string_view text);

}  // namespace carvelo
