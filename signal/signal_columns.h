#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "signal/long_signal.h"

namespace carvelo {

// What one pixel column of a view holds: the samples whose true times fall in
// it, and the gaps whose lost periods begin in it.
struct SignalColumn {
  // The first of them; with one sample, draw it at its own time.
  std::uint64_t first = 0;
  // None: the column lies in a gap, or beyond an end of the signal.
  std::uint64_t samples = 0;
  // Their smallest and largest code (the scale's end codes: clipped).
  MinMax extremes;
  std::uint64_t gaps = 0;
  std::int64_t lostPeriods = 0;
  bool operator==(const SignalColumn&) const = default;
};

// A sample just outside a view, so that the line runs on to its edge.
struct EdgeSample {
  std::uint64_t index = 0;
  std::uint16_t code = 0;
  bool operator==(const EdgeSample&) const = default;
};

struct SignalColumns {
  std::vector<SignalColumn> columns;
  std::optional<EdgeSample> before;
  std::optional<EdgeSample> after;
};

// The view from `fromSeconds` to `toSeconds` (true times from the first
// sample; either may lie beyond the signal) over `count` columns of equal
// time, column c from from + c × span / count on. Each column's extremes are
// those of exactly its samples: whole blocks from the pyramid's coarsest level
// that fits in it, and the samples of the finest blocks it shares with its
// neighbours read from the source, as are all the samples of a view of fewer
// than FinestBlock per column. The signal must have been scanned.
SignalColumns MinMaxColumns(const LongSignal& signal, double fromSeconds, double toSeconds,
                            std::size_t count);

}  // namespace carvelo
