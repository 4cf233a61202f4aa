/*
 * Picks the samples to draw for a view of a 16-bit signal. The samples in view run from
 * FirstSampleFrom(first) up to the floor of `last`, with one neighbour added on each side. When
 * they are no more than the columns, each is kept at its own place. Otherwise each column's
 * samples are cut off by rounding the next column's start up to a sample, and the column gives the
 * indices of its smallest and largest code at the column's middle.
 */
#include "signal/decimation.h"

#include <algorithm>
#include <cmath>

namespace carvelo {

namespace {

// The first sample at or after `position`, within 0..count.
std::size_t FirstSampleFrom(double position, std::size_t count) {
  // Written as a negated comparison so that NaN, like zero or a negative position, gives sample 0.
  if (!(position > 0.0)) return 0;
  const double index = std::ceil(position);
  // Clamped so that a position past the signal gives `count`; for example, 2.3 with 10 samples
  // gives 3.
  return index >= static_cast<double>(count) ? count : static_cast<std::size_t>(index);
}

DrawnSample AtItsOwnPlace(std::size_t index) {
  return {index, static_cast<double>(index)};
}

}  // namespace

std::vector<DrawnSample> MinMaxDecimate(std::span<const std::uint16_t> samples, double first,
                                        double last, std::size_t columns) {
  std::vector<DrawnSample> drawn;
  const std::size_t count = samples.size();
  // A view whose `last` is not after `first`, NaN included, gives nothing, as do zero columns or
  // an empty signal.
  if (columns == 0 || count == 0 || !(last > first)) return drawn;
  const double span = last - first;
  // Where column `c` (or, with a half, its middle) begins.
  const auto columnStart = [&](double c) {
    return first + span * c / static_cast<double>(columns);
  };
  std::size_t begin = FirstSampleFrom(first, count);
  // The last column takes in a sample that sits exactly on `last`.
  const std::size_t end =
      last < 0.0 ? 0 : std::min(count, static_cast<std::size_t>(std::floor(last)) + 1);
  // A view wholly past the signal, or between two samples, leaves begin past end; collapsing begin
  // keeps end - begin from wrapping below zero.
  if (begin >= end) begin = end;
  drawn.reserve(2 * columns + 2);
  if (begin > 0) drawn.push_back(AtItsOwnPlace(begin - 1));
  if (end - begin <= columns) {
    for (std::size_t index = begin; index < end; ++index) drawn.push_back(AtItsOwnPlace(index));
  } else {
    for (std::size_t column = 0; column < columns && begin < end; ++column) {
      // With first 0, last 100 and 10 columns, column 0 ends at sample 10, so it takes samples 0
      // to 9; the clamp keeps columns from overlapping or running past end.
      const std::size_t columnEnd =
          column + 1 == columns
              ? end
              : std::clamp(FirstSampleFrom(columnStart(static_cast<double>(column + 1)), count),
                           begin, end);
      // A column narrower than one sample spacing may hold no sample and then adds no point.
      if (columnEnd == begin) continue;
      const auto [smallest, largest] =
          std::minmax_element(samples.begin() + static_cast<std::ptrdiff_t>(begin),
                              samples.begin() + static_cast<std::ptrdiff_t>(columnEnd));
      const auto low = static_cast<std::size_t>(smallest - samples.begin());
      const auto high = static_cast<std::size_t>(largest - samples.begin());
      const double middle = columnStart(static_cast<double>(column) + 0.5);
      // Ordering the pair by index keeps the output ascending; only when one sample is both
      // extremes does a single point go out.
      drawn.push_back({std::min(low, high), middle});
      if (low != high) drawn.push_back({std::max(low, high), middle});
      begin = columnEnd;
    }
  }
  if (end < count) drawn.push_back(AtItsOwnPlace(end));
  return drawn;
}

}  // namespace carvelo
