#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "signal/long_signal.h"
#include "signal/signal_columns.h"
#include "windows/curve_source.h"

namespace carvelo {

// A signal of any length as a curve, each sample at its true time: the
// stored table as a signal of its own, or an hour's recording read where it
// lies. Each pixel column comes from its smallest and largest sample
// (MinMaxColumns: the pyramid's blocks, and the samples of the blocks at
// its edges read from the file), a column of one sample at that sample's
// own time; a column without a sample draws nothing, the line running from
// the sample before to the one after.
class LongCurve final : public CurveSource {
 public:
  // A scanned signal, its first sample at `start` seconds on the axis.
  void Use(std::shared_ptr<const LongSignal> signal, double start);
  const LongSignal* Signal() const { return signal_.get(); }

  double Start() const override { return start_; }
  double Duration() const override;
  double Rate() const override;
  double FullScaleVolts() const override;
  std::size_t Count() const override;
  std::size_t Nearest(double seconds) const override;
  double TimeOf(std::size_t index) const override;
  double VoltsAt(std::size_t index) const override;
  void Columns(double low, double high, std::size_t columns,
               std::vector<CurvePoint>& points) const override;

  // The columns drawn last, the time they span, in seconds on the axis.
  const SignalColumns& DrawnColumns() const { return drawn_; }
  double DrawnLow() const { return drawnLow_; }
  double DrawnHigh() const { return drawnHigh_; }

 private:
  CurvePoint AtItsTime(std::uint64_t index, std::uint16_t code) const;

  std::shared_ptr<const LongSignal> signal_;
  SignalScale scale_;
  double start_ = 0.0;
  mutable SignalColumns drawn_;
  mutable double drawnLow_ = 0.0;
  mutable double drawnHigh_ = 0.0;
  mutable std::vector<std::uint16_t> codes_;
};

}  // namespace carvelo
