#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

// A level trigger: the acquisition waits for the signal to cross a level in a
// chosen direction, and keeps a share of its samples from before.
namespace carvelo {

enum class Slope : std::uint8_t { Rising, Falling };

inline constexpr int MaxPercentBefore = 90;
inline constexpr int DefaultPercentBefore = 10;
inline constexpr int MinWaitSeconds = 1;
inline constexpr int MaxWaitSeconds = 60;
inline constexpr int DefaultWaitSeconds = 10;

// What the user asks for. Rising: the signal was at or below the level minus
// the hysteresis, then is at or above the level; falling: at or above the
// level plus the hysteresis, then at or below the level.
struct Trigger {
  Slope slope = Slope::Rising;
  double levelVolts = 0.0;
  // Share of the SampleCount samples taken before the trigger, 0 to 90 %.
  int percentBefore = DefaultPercentBefore;
  // Longest wait for the trigger once those samples are in, 1 to 60 s.
  int waitSeconds = DefaultWaitSeconds;
  bool operator==(const Trigger&) const = default;
};

// What a stored signal keeps of the trigger it was taken on.
struct TriggerMark {
  Slope slope = Slope::Rising;
  double levelVolts = 0.0;
  // Index of the trigger sample among the stored samples; as many were taken
  // before it, a share of index / SampleCount.
  std::size_t index = 0;
  bool operator==(const TriggerMark&) const = default;
};

// Samples kept from before the trigger: percentBefore % of SampleCount.
std::size_t SamplesBefore(const Trigger& trigger);

// Hysteresis, in codes at `bits` bits: 2 % of the span from minus to plus full
// scale (0.4 V on ±10 V), at least one code.
int HysteresisCodes(int bits);

// One step of the trigger as the paced loop takes it, on the 16-bit words as
// read from the card: reached once (word ^ mask) >= from. A mask of all ones
// turns the words upside down, so that "at or below" is compared as "at or
// above": one comparison per period either way.
struct TriggerStep {
  std::uint16_t mask = 0;
  std::uint16_t from = 0;
};

// The two steps of a trigger: armed beyond the hysteresis, then fired on the
// level.
struct TriggerLevels {
  TriggerStep arm;
  TriggerStep fire;
};

// Why a trigger cannot be used on the input range of this gain code (0..3),
// in French, starting lower case with no full stop; empty when it can. The
// level, the share before and the wait are checked in this order, each also
// on its own.
std::string TriggerProblem(const Trigger& trigger, std::uint8_t rangeCode);
std::string LevelProblem(double volts, std::uint8_t rangeCode);
std::string PercentBeforeProblem(int percent);
std::string WaitProblem(int seconds);

// The trigger's level as codes at the range of `rangeCode` and at the
// resolution of `resolutionIndex` (0, 1, 2 for 12, 8, 6 bits, as stored),
// taken back to the words the card returns. A level at either end of the
// range still leaves one code to arm on and one to fire on. Throws
// InvalidTrigger when TriggerProblem has something to say.
TriggerLevels LevelsFor(const Trigger& trigger, std::uint8_t rangeCode, int resolutionIndex);

// A trigger the acquisition cannot use.
class InvalidTrigger : public std::invalid_argument {
 public:
  using std::invalid_argument::invalid_argument;
};

// The wait for the trigger ran out: "Aucun déclenchement en 10 s : le signal
// n'a pas franchi 2,5 V en montant."
class TriggerNotSeen : public std::runtime_error {
 public:
  explicit TriggerNotSeen(const Trigger& trigger);
};

// "2,5", "-0,125": as few digits as give the number back, with a decimal comma.
std::string DecimalText(double value);

// "2,5 V": volts as the user reads them.
std::string VoltsText(double volts);

// "front montant à 2,5 V, 10 % avant".
std::string DescribeTrigger(const Trigger& trigger);

// A decimal number of volts written with a comma or a point ("2,5", "-1.25");
// nothing for any other text.
std::optional<double> ParseVolts(std::string_view text);

}  // namespace carvelo
