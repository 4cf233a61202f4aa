#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "signal/signal_scale.h"

// The pieces of a Carvelo CSV's rows, "index,time_s,code,volts", made from
// integers and tables so that millions of rows cost little to write.
namespace carvelo {

// More than the longest row: an index, a time in its shortest fixed form
// (under 30 characters for any frequency from 1 Hz), a code and its volts.
inline constexpr std::size_t RowRoom = 96;

// Writes `value` at `at`; returns the end.
char* PutIndex(char* at, std::uint64_t value);

// The time of sample k at `frequency`, counted in samples from the trigger
// sample (k - its index: negative before it), as to_chars writes
// k / frequency in its shortest fixed form. For a frequency that divides a
// power of ten (all five the card offers) k / f is a short exact decimal,
// which is that shortest form: it is made from integers, digit by digit.
class TimeWriter {
 public:
  explicit TimeWriter(std::uint32_t frequency);
  char* Put(char* at, std::int64_t k) const;

 private:
  std::uint32_t frequency_;
  std::uint64_t scale_ = 0;
  int digits_ = 0;
};

// Each code's ",code,volts" text, made once for a whole file: at most 4096
// of them.
std::vector<std::string> CodeTexts(const SignalScale& scale);

}  // namespace carvelo
