#pragma once

#include <ostream>

#include "card/pacing_gaps.h"

namespace carvelo {

// A gap as a failing test names it: "INDEX:PERIODS", as the files write it.
inline void PrintTo(const PacingGap& gap, std::ostream* out) {
  *out << gap.index << ':' << gap.periods;
}

}  // namespace carvelo
