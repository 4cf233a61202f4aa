/*
 * Turns a user's level trigger into the two comparisons the paced loop makes on the card's raw
 * words, and checks, writes and reads triggers in French. LevelsFor validates through
 * TriggerProblem, takes the level in volts to codes at the stored resolution and range, widens
 * them by the hysteresis, and shapes each code as a TriggerStep with AtOrBelow or AtOrAbove.
 */
#include "signal/trigger.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>

#include "signal/signal_table.h"

namespace carvelo {
namespace {

// Bits kept for a resolution index, as the acquisition stores them.
int BitsFor(int resolutionIndex) {
  // Index 0, and any index other than 1 or 2, gives the full 12 bits.
  switch (resolutionIndex) {
    case 1:
      return 8;
    case 2:
      return 6;
    default:
      return 12;
  }
}

// Full scale of a gain code: 10, 5, 2.5 or 1.25 V.
double FullScaleVolts(std::uint8_t rangeCode) {
  // Only the two low bits of the code count: code 2 gives 10 / 4 = 2.5 V, and so does code 6.
  return 10.0 / (1 << (rangeCode & 3));
}

// The words whose code at `shift` bits below 12 is at most `code`, as a step
// reached on the words turned upside down.
TriggerStep AtOrBelow(std::int64_t code, int shift) {
  // The last word whose code is still `code`: at 8 bits (shift 4), code 100 gives (101 << 4) - 1 =
  // 1615, and inverting turns the test into 65535 - word >= 63920, that is word <= 1615.
  const auto highestWord = static_cast<std::uint16_t>(((code + 1) << shift) - 1);
  return {0xFFFF, static_cast<std::uint16_t>(~highestWord)};
}

TriggerStep AtOrAbove(std::int64_t code, int shift) {
  // Words from code << shift up: code 101 at shift 4 is reached from word 1616.
  return {0, static_cast<std::uint16_t>(code << shift)};
}

}  // namespace

std::size_t SamplesBefore(const Trigger& trigger) {
  return SampleCount * static_cast<std::size_t>(std::clamp(trigger.percentBefore, 0, 100)) / 100;
}

int HysteresisCodes(int bits) {
  // 2 % of 2^bits, rounded: 82 codes at 12 bits, 5 at 8, and 1 at 6 (1.28 rounded).
  return std::max(1, static_cast<int>(std::lround(0.02 * (1 << bits))));
}

std::string LevelProblem(double volts, std::uint8_t rangeCode) {
  const double fullScale = FullScaleVolts(rangeCode);
  if (std::abs(volts) <= fullScale) return {};
  const std::string limit = DecimalText(fullScale);
  return "le niveau doit être compris entre -" + limit + " et " + limit + " V (calibre ±" + limit +
         " V)";
}

std::string PercentBeforeProblem(int percent) {
  if (percent >= 0 && percent <= MaxPercentBefore) return {};
  return "la part avant le déclenchement doit être comprise entre 0 et " +
         std::to_string(MaxPercentBefore) + " %";
}

std::string WaitProblem(int seconds) {
  if (seconds >= MinWaitSeconds && seconds <= MaxWaitSeconds) return {};
  return "l'attente maximale doit être comprise entre " + std::to_string(MinWaitSeconds) + " et " +
         std::to_string(MaxWaitSeconds) + " s";
}

std::string TriggerProblem(const Trigger& trigger, std::uint8_t rangeCode) {
  for (const std::string& problem :
       {LevelProblem(trigger.levelVolts, rangeCode), PercentBeforeProblem(trigger.percentBefore),
        WaitProblem(trigger.waitSeconds)}) {
    if (!problem.empty()) return problem;
  }
  return {};
}

TriggerLevels LevelsFor(const Trigger& trigger, std::uint8_t rangeCode, int resolutionIndex) {
  if (const std::string problem = TriggerProblem(trigger, rangeCode); !problem.empty()) {
    throw InvalidTrigger("Déclenchement impossible : " + problem + ".");
  }
  const int bits = BitsFor(resolutionIndex);
  const int shift = 12 - bits;
  const std::int64_t top = (std::int64_t{1} << bits) - 1;
  const std::int64_t middle = std::int64_t{1} << (bits - 1);
  // The level in steps from 0 V, a step being 2 × full scale / 2^bits: 20 V
  // over 2^(bits + range code). The codes whose volts read at or above the
  // level start at its ceiling, those at or below end at its floor.
  const double steps = std::ldexp(trigger.levelVolts, bits + (rangeCode & 3)) / 20.0;
  // At ±10 V (code 0), 12 bits and 2.5 V: steps = 2.5 × 4096 / 20 = 512, so both ends are 2048 +
  // 512 = 2560; 1 V at 8 bits gives 12.8 steps, so 141 up and 140 down.
  const std::int64_t upFrom = static_cast<std::int64_t>(std::ceil(steps)) + middle;
  const std::int64_t downTo = static_cast<std::int64_t>(std::floor(steps)) + middle;
  const std::int64_t hysteresis = HysteresisCodes(bits);

  if (trigger.slope == Slope::Rising) {
    // Armed is at most top - 1, so fired, at least armed + 1, still has a code: at 10 V on 12 bits
    // both ends are 4096, armed is 4096 - 82 = 4014 and fired is clamped to 4095.
    const std::int64_t armed = std::clamp(downTo - hysteresis, std::int64_t{0}, top - 1);
    const std::int64_t fired = std::clamp(upFrom, armed + 1, top);
    return {AtOrBelow(armed, shift), AtOrAbove(fired, shift)};
  }
  // Mirrored for falling: armed at least 1 leaves fired a code from 0 to armed - 1.
  const std::int64_t armed = std::clamp(upFrom + hysteresis, std::int64_t{1}, top);
  const std::int64_t fired = std::clamp(downTo, std::int64_t{0}, armed - 1);
  return {AtOrAbove(armed, shift), AtOrBelow(fired, shift)};
}

TriggerNotSeen::TriggerNotSeen(const Trigger& trigger)
    : std::runtime_error("Aucun déclenchement en " + std::to_string(trigger.waitSeconds) +
                         " s : le signal n'a pas franchi " + VoltsText(trigger.levelVolts) +
                         (trigger.slope == Slope::Rising ? " en montant." : " en descendant.")) {}

std::string DecimalText(double value) {
  std::array<char, 64> digits{};
  // + 0.0: no minus sign before a zero.
  const auto [end, error] = std::to_chars(digits.data(), digits.data() + digits.size(), value + 0.0,
                                          std::chars_format::fixed);
  // A value whose fixed digits do not fit in 64 characters gives an empty text.
  std::string text(digits.data(), error == std::errc() ? end : digits.data());
  std::replace(text.begin(), text.end(), '.', ',');
  return text;
}

std::string VoltsText(double volts) {
  return DecimalText(volts) + " V";
}

std::string DescribeTrigger(const Trigger& trigger) {
  return std::string(trigger.slope == Slope::Rising ? "front montant" : "front descendant") +
         " à " + VoltsText(trigger.levelVolts) + ", " + std::to_string(trigger.percentBefore) +
         " % avant";
}

std::optional<double> ParseVolts(std::string_view text) {
  std::string number;
  bool separator = false;
  bool digit = false;
  // Digits are kept, the first comma or point becomes a point, and a sign is allowed only at the
  // start ('+' dropped); anything else, such as a blank, a second separator or an exponent, gives
  // nothing.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c >= '0' && c <= '9') {
      digit = true;
      number += c;
    } else if ((c == ',' || c == '.') && !separator) {
      separator = true;
      number += '.';
    } else if ((c == '-' || c == '+') && i == 0) {
      if (c == '-') number += c;
    } else {
      return {};
    }
  }
  if (!digit) return {};
  double value = 0.0;
  const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), value);
  if (error != std::errc() || end != number.data() + number.size() || !std::isfinite(value)) {
    return {};
  }
  // + 0.0 turns "-0" into 0.
  return value + 0.0;
}

}  // namespace carvelo
