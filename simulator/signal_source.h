#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace carvelo {

// What the simulated card sees at its input EA0.
struct SignalSource {
  enum class Kind { Sine, Square, Triangle, Constant, Pulse };

  Kind kind = Kind::Sine;
  double frequencyHz = 200.0;
  // A pulse's own level.
  double amplitudeVolts = 5.0;
  double offsetVolts = 0.0;
  // A pulse: amplitudeVolts for widthSeconds from the start of every period,
  // 0 V between.
  double periodSeconds = 0.01;
  double widthSeconds = 0.001;

  // Instantaneous voltage at `seconds` since the card was switched on.
  double VoltsAt(double seconds) const;
  // "sinus 200 Hz, 5 V crête, décalage 0 V": for the info window.
  std::string Describe() const;
};

// What a simulated signal may be: beyond these, the voltages and phases stop
// meaning anything (a frequency of 1e308 Hz gives no phase at all).
inline constexpr double MinSignalFrequencyHz = 0.01;
inline constexpr double MaxSignalFrequencyHz = 100000.0;
inline constexpr double MaxSignalVolts = 100.0;
inline constexpr double MinPulsePeriodSeconds = 0.01;
inline constexpr double MaxPulsePeriodSeconds = 100.0;

// Parses KIND[:FREQUENCY_HZ[:AMPLITUDE_V[:OFFSET_V]]], KIND being sine,
// square or triangle, or constant[:LEVEL_V], or
// impulsion:PERIOD_S[:WIDTH_S[:LEVEL_V]]. Missing fields keep the defaults
// above. Numbers are finite decimals with a point or a comma: the frequency from
// MinSignalFrequencyHz to MaxSignalFrequencyHz, the amplitude from 0 to
// MaxSignalVolts, the offset and the levels within ±MaxSignalVolts, a pulse's
// period from MinPulsePeriodSeconds to MaxPulsePeriodSeconds and its width
// above 0 and below its period. Returns nothing on any other text, and then
// says why in French in `why` if given.
std::optional<SignalSource> ParseSignalSource(std::string_view text, std::string* why = nullptr);

}  // namespace carvelo
