#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace carvelo {

// The samples worth drawing when `samples` are shown across `columns` pixel
// columns that span sample positions `first` to `last` (sample i sits at
// position i; the view may reach past either end of the signal). Column c
// covers positions [first + c·w, first + (c+1)·w) with w = (last - first) /
// columns, the last column `last` included. Of each column come its smallest
// and its largest sample (one index when they are the same sample), so that a
// spike of one sample always shows; then the nearest sample outside the view
// on each side, so that the line runs to the edges. Indices ascend; there are
// at most 2 × columns + 2 of them, and every sample in view when there are
// fewer samples than that.
std::vector<std::size_t> MinMaxDecimate(std::span<const std::uint16_t> samples, double first,
                                        double last, std::size_t columns);

}  // namespace carvelo
