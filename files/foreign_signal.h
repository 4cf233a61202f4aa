#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "signal/signal_table.h"

// What other tools' files become: a 12-bit ±10 V signal.
namespace carvelo {

struct ForeignValues {
  // The file's first values (at most SampleCount), as parts of ±10 V full
  // scale: -1..1, and beyond, clipped; never NaN.
  std::vector<double> values;
  // How many values the file held, or, with `atLeast`, how many were seen
  // before reading stopped with more to come.
  std::uint64_t total = 0;
  bool atLeast = false;
  std::uint32_t frequency = 0;
  // What the user is told first, in order: why the file is read as a foreign
  // one, what was assumed, anything else of note. The count's remark follows.
  std::vector<std::string> remarks;
};

// The values as a 12-bit ±10 V table, repeated or cut to SampleCount, origin
// "imported NAME", and the notice made of the remarks and of what was done
// to the count.
StoredSignal ForeignSignal(std::string_view path, const ForeignValues& foreign);

// "1 échantillon", "4410 échantillons".
std::string SamplesText(std::uint64_t count);

}  // namespace carvelo
