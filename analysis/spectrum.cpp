#include "analysis/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <mutex>

namespace carvelo {

namespace {

// Heinzel's HFT95 flat-top window, w[n] = Σ (-1)^m a[m] cos(2π m n / N):
// sidelobes 95 dB down, flat within 0.0044 dB over a bin, noise bandwidth
// 3.81 bins.
constexpr std::array<double, 5> FlatTop{1.0, 1.9383379, 1.3045202, 0.4028270, 0.0350665};
// The plans kept: a zoom goes back and forth between a few lengths.
constexpr std::size_t KeptPlans = 8;

// FFTW's planner is not reentrant; its plans, once made, are.
std::mutex PlannerLock;

struct Buffer {
  void operator()(void* memory) const { fftw_free(memory); }
};

}  // namespace

double Dbv(double rmsVolts) {
  return rmsVolts > 0 ? std::max(DbvFloor, 20 * std::log10(rmsVolts)) : DbvFloor;
}

// Every plan works on the two buffers, which FFTW allocates with the
// alignment its plans expect; they grow with the longest range.
struct SpectrumTransform::Plans {
  struct Kept {
    std::size_t count;
    fftw_plan plan;
  };

  ~Plans() {
    const std::lock_guard lock(PlannerLock);
    for (const Kept& kept : kept) fftw_destroy_plan(kept.plan);
  }

  // The plan for `count` samples, made once and moved to the front.
  fftw_plan For(std::size_t count) {
    if (count > capacity) {
      input.reset(fftw_alloc_real(count));
      output.reset(fftw_alloc_complex(count / 2 + 1));
      capacity = count;
    }
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [count](const Kept& kept) { return kept.count == count; });
    if (found != kept.end()) {
      std::rotate(kept.begin(), found, found + 1);
      return kept.front().plan;
    }
    const std::lock_guard lock(PlannerLock);
    if (kept.size() == KeptPlans) {
      fftw_destroy_plan(kept.back().plan);
      kept.pop_back();
    }
    const fftw_plan plan =
        fftw_plan_dft_r2c_1d(static_cast<int>(count), input.get(), output.get(), FFTW_ESTIMATE);
    kept.insert(kept.begin(), {count, plan});
    return plan;
  }

  std::unique_ptr<double, Buffer> input;
  std::unique_ptr<fftw_complex, Buffer> output;
  std::size_t capacity = 0;
  std::vector<Kept> kept;
};

SpectrumTransform::SpectrumTransform() : plans_(std::make_unique<Plans>()) {}

SpectrumTransform::~SpectrumTransform() = default;

std::complex<double> SpectrumTransform::Bin(std::ptrdiff_t j) const {
  const auto count = static_cast<std::ptrdiff_t>(count_);
  j %= count;
  if (j < 0) j += count;
  const fftw_complex* bins = plans_->output.get();
  if (j <= count / 2) return {bins[j][0], bins[j][1]};
  return {bins[count - j][0], -bins[count - j][1]};
}

double SpectrumTransform::HannMagnitude(std::ptrdiff_t j) const {
  return std::abs(0.5 * Bin(j) - 0.25 * (Bin(j - 1) + Bin(j + 1)));
}

std::span<const double> SpectrumTransform::RmsAmplitudes(std::span<const double> volts) {
  count_ = volts.size();
  const fftw_plan plan = plans_->For(count_);
  double mean = 0;
  for (const double v : volts) mean += v;
  mean /= static_cast<double>(count_);
  double* input = plans_->input.get();
  for (std::size_t n = 0; n < count_; ++n) input[n] = volts[n] - mean;
  fftw_execute_dft_r2c(plan, input, plans_->output.get());
  // Less the mean as the window weighs it, not as the bare range does: what
  // the bare mean leaves of a partial period would fill the window's lobe
  // around 0 Hz. Bin 0 then holds whatever makes the windowed bin 0 nought
  // (when the lobe does not wrap around a range of a few samples).
  fftw_complex* out = plans_->output.get();
  if (count_ > 2 * FlatTop.size()) {
    double windowedZero = 0;
    for (std::size_t m = 1; m < FlatTop.size(); ++m) {
      windowedZero += (m % 2 == 1 ? -1 : 1) * FlatTop[m] * out[m][0];
    }
    out[0][0] = -windowedZero / FlatTop[0];
  }

  const std::size_t bins = count_ / 2 + 1;
  rms_.resize(bins);
  rms_[0] = std::abs(mean);
  // A sine of amplitude A puts A N a0 / 2 into its bin; the bin at N/2 of an
  // even count has no mirror to share with.
  const double scale = std::sqrt(2.0) / (static_cast<double>(count_) * FlatTop[0]);
  const auto edge = static_cast<std::ptrdiff_t>(FlatTop.size() - 1);
  for (std::size_t k = 1; k < bins; ++k) {
    const auto at = static_cast<std::ptrdiff_t>(k);
    double re = FlatTop[0] * out[k][0];
    double im = FlatTop[0] * out[k][1];
    const bool inside = at > edge && at + edge < static_cast<std::ptrdiff_t>(bins);
    for (std::ptrdiff_t m = 1; m <= edge; ++m) {
      const double weight = (m % 2 == 1 ? -0.5 : 0.5) * FlatTop[static_cast<std::size_t>(m)];
      if (inside) {
        re += weight * (out[k - m][0] + out[k + m][0]);
        im += weight * (out[k - m][1] + out[k + m][1]);
      } else {
        const std::complex<double> sum = Bin(at - m) + Bin(at + m);
        re += weight * sum.real();
        im += weight * sum.imag();
      }
    }
    rms_[k] = std::hypot(re, im) * scale;
  }
  if (count_ % 2 == 0 && count_ > 1) rms_[bins - 1] /= std::sqrt(2.0);
  return rms_;
}

std::optional<SpectrumPeak> SpectrumTransform::Peak(double samplingHz) const {
  if (rms_.size() < 2) return {};
  const auto largest = std::max_element(rms_.begin() + 1, rms_.end());
  if (!(*largest > 0)) return {};
  SpectrumPeak peak;
  peak.bin = static_cast<std::size_t>(largest - rms_.begin());
  peak.rmsVolts = *largest;

  // The flat top places a tone only within a bin or two: the Hann window's
  // largest bin nearby and the larger of its two neighbours place it within
  // a small part of a bin, their ratio a being (1 + d) / (2 - d) for a tone
  // d bins away.
  const auto last = static_cast<std::ptrdiff_t>(rms_.size() - 1);
  const auto at = static_cast<std::ptrdiff_t>(peak.bin);
  std::ptrdiff_t top = at;
  for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(1, at - 2); j <= std::min(last, at + 2); ++j) {
    if (HannMagnitude(j) > HannMagnitude(top)) top = j;
  }
  const double centre = HannMagnitude(top);
  if (!(centre > 0)) {
    peak.hz = static_cast<double>(peak.bin) * samplingHz / static_cast<double>(count_);
    return peak;
  }
  const double left = HannMagnitude(top - 1);
  const double right = HannMagnitude(top + 1);
  const double ratio = std::max(left, right) / centre;
  const double offset = std::clamp((2 * ratio - 1) / (ratio + 1), 0.0, 0.5);
  const double bin = static_cast<double>(top) + (right >= left ? offset : -offset);
  peak.hz = bin * samplingHz / static_cast<double>(count_);
  return peak;
}

}  // namespace carvelo
