#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

namespace carvelo {

// One point of a decimated trace: the sample whose value is drawn, and where
// along the time axis it is drawn, in sample positions (sample i sits at i).
struct DrawnSample {
  std::size_t index = 0;
  double position = 0.0;
  bool operator==(const DrawnSample&) const = default;
};

// The samples worth drawing when `samples` are shown across `columns` pixel
// columns that span sample positions `first` to `last` (the view may reach
// past either end of the signal). Column c covers positions [first + c·w,
// first + (c+1)·w) with w = (last - first) / columns, the last column `last`
// included.
//
// When the view holds more samples than columns, each column gives its
// smallest and its largest sample (one point when they are the same sample),
// in time order, both drawn at the column's middle: joined to their
// neighbours, they draw the column's whole span as an upright line, so that a
// signal of steady amplitude draws a band of steady height and a spike of one
// sample always shows. Otherwise every sample in view is drawn at its own
// position. Either way the nearest sample outside the view on each side comes
// at its own position, so that the line runs to the edges; there are at most
// 2 × columns + 2 points, in ascending index order.
std::vector<DrawnSample> MinMaxDecimate(std::span<const std::uint16_t> samples, double first,
                                        double last, std::size_t columns);

}  // namespace carvelo
