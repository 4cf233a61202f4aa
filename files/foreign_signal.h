#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "signal/signal_table.h"

// What other tools' files become: a 12-bit ±10 V signal.
namespace carvelo {

// Signal values in -1..1 (and beyond, clipped) as a 12-bit ±10 V table,
// repeated or cut to SampleCount, with the notice that says which. `total` is
// how many values the file held, `values` at least its first ones.
StoredSignal ForeignSignal(std::string_view path, const std::vector<double>& values,
                           std::uint64_t total, std::uint32_t frequency);

}  // namespace carvelo
