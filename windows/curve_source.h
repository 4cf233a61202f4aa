#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace carvelo {

// One point of a curve as it is drawn: where along the time axis, in
// seconds, and at what voltage; clipped when the sample sits at an end code.
struct CurvePoint {
  double seconds = 0.0;
  double volts = 0.0;
  bool clipped = false;
};

// Samples as a curve of volts against time draws them, whatever holds them
// (the stored table, a recording's ring, the levels of a long file): the
// curve asks for the pixel columns of a time range and never reaches the
// samples themselves. Times are those of the plot's axis, in seconds.
class CurveSource {
 public:
  virtual ~CurveSource() = default;

  // The first sample's time, and the span from it to a period past the last.
  virtual double Start() const = 0;
  virtual double Duration() const = 0;
  // Samples per second, never 0.
  virtual double Rate() const = 0;
  // The input range: the curve spans ± this many volts.
  virtual double FullScaleVolts() const = 0;
  virtual std::size_t Count() const = 0;
  // The sample nearest to a time, that sample's own time and its voltage.
  virtual std::size_t Nearest(double seconds) const = 0;
  virtual double TimeOf(std::size_t index) const = 0;
  virtual double VoltsAt(std::size_t index) const = 0;

  // The points that draw `low` to `high` seconds across `columns` pixel
  // columns, in time order, in place of those in `points`: per column its
  // smallest and its largest sample at the column's middle, or every sample
  // at its own time when the range holds no more samples than columns; and
  // the nearest sample outside the range on either side, so that the line
  // runs to the edges. A clipped sample is the smallest or the largest of
  // its column: it is always among them.
  virtual void Columns(double low, double high, std::size_t columns,
                       std::vector<CurvePoint>& points) const = 0;
};

}  // namespace carvelo
