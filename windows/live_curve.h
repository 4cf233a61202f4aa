#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "signal/recording.h"
#include "signal/signal_scale.h"
#include "windows/curve_source.h"

namespace carvelo {

// The last seconds of a running recording as a curve, for a roll view: the
// smallest and largest code of each run of LiveSpanSamples samples, placed
// at the true time of its first sample, the periods lost before it counted;
// its newest sample at time 0, the older ones before it. Each refresh reads
// the recording's latest spans and only the gaps written since the one
// before, and never makes the recording wait.
class LiveCurve final : public CurveSource {
 public:
  // What is drawn from now on: a recording at `frequency`, its codes read at
  // `scale`, over its last `seconds`. Nothing is drawn until a refresh.
  void Use(std::uint32_t frequency, const SignalScale& scale, double seconds);
  // The same recording over another stretch; from the next refresh.
  void ShowSeconds(double seconds);
  // Takes in what the recording has written since the last refresh.
  void Refresh(const Recording& recording);

  double Start() const override { return -seconds_; }
  double Duration() const override { return seconds_; }
  // Runs of samples per second.
  double Rate() const override;
  double FullScaleVolts() const override { return scale_.rangeVolts; }
  std::size_t Count() const override { return spans_.size(); }
  std::size_t Nearest(double seconds) const override;
  double TimeOf(std::size_t index) const override;
  // The middle of the run's span.
  double VoltsAt(std::size_t index) const override;
  // Each run as its two ends at its time, or per pixel column the smallest
  // and largest of the runs in it, at the column's middle.
  void Columns(double low, double high, std::size_t columns,
               std::vector<CurvePoint>& points) const override;

 private:
  // Periods lost before sample `index`, from the gaps known; nothing when
  // they no longer reach back that far.
  std::optional<std::int64_t> LostBefore(std::uint64_t index) const;
  void TakeNewGaps(const Recording& recording);
  void PushRun(std::size_t run, std::vector<CurvePoint>& points) const;

  std::uint32_t frequency_ = 1;
  SignalScale scale_;
  double seconds_ = 10.0;

  // What the recording handed over, reused from one refresh to the next.
  std::vector<CodeSpan> fetched_;
  std::vector<LiveGap> fetchedGaps_;
  // The gaps of the stretch drawn and the last one before it, in order.
  std::vector<LiveGap> gaps_;
  // How many gaps the recording had written at the last refresh.
  std::uint64_t gapsSeen_ = 0;
  // Whether gaps_ reaches back to the recording's start, or to a gap before
  // the stretch drawn: every run's lost periods are then known.
  bool gapsComplete_ = true;

  // The runs drawn, oldest first, and their times from the newest sample.
  std::vector<CodeSpan> spans_;
  std::vector<double> times_;
};

}  // namespace carvelo
