#include "analysis/spectrum.h"

#include <fftw3.h>

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <complex>
#include <mutex>
#include <numbers>

namespace carvelo {

namespace {

// Heinzel's HFT95 flat-top window, w[n] = Σ (-1)^m a[m] cos(2π m n / N):
// sidelobes 95 dB down, flat within 0.0044 dB over a bin, noise bandwidth
// 3.81 bins.
constexpr std::array<double, 5> FlatTop{1.0, 1.9383379, 1.3045202, 0.4028270, 0.0350665};
// Powers of two from one sample to well past a stored signal.
constexpr std::size_t KeptPlans = 20;
// The range's own bins searched either side of where the flat top peaks.
constexpr std::ptrdiff_t Search = 1;

// FFTW's planner is not reentrant; its plans, once made, are.
std::mutex PlannerLock;

struct Buffer {
  void operator()(void* memory) const { fftw_free(memory); }
};

struct WindowSums {
  double values = 0;
  double squares = 0;
};

// The flat-top window over `count` samples, its cosines turned by a fixed
// rotation from one sample to the next and taken afresh every Block.
WindowSums FillWindow(std::vector<double>& window, std::size_t count) {
  constexpr std::size_t Block = 4096;
  window.resize(count);
  const double step = 2 * std::numbers::pi / static_cast<double>(count);
  const double turnCos = std::cos(step);
  const double turnSin = std::sin(step);
  WindowSums sums;
  for (std::size_t start = 0; start < count; start += Block) {
    double c = std::cos(step * static_cast<double>(start));
    double s = std::sin(step * static_cast<double>(start));
    for (std::size_t n = start; n < std::min(count, start + Block); ++n) {
      // cos 2θ, 3θ, 4θ from cos θ.
      const double c2 = 2 * c * c - 1;
      const double c3 = (2 * c2 - 1) * c;
      const double c4 = 2 * c2 * c2 - 1;
      window[n] = FlatTop[0] - FlatTop[1] * c + FlatTop[2] * c2 - FlatTop[3] * c3 + FlatTop[4] * c4;
      sums.values += window[n];
      sums.squares += window[n] * window[n];
      const double next = c * turnCos - s * turnSin;
      s = s * turnCos + c * turnSin;
      c = next;
    }
  }
  return sums;
}

// Bins first + 0 .. first + Count - 1 of the bare transform of `grid`, at
// its own spacing, by Goertzel's recurrence. The range
// goes in Parts pieces side by side, so that the processor has many
// recurrences to interleave; each piece's sum is turned to where it starts.
template <std::size_t Count>
std::array<std::complex<double>, Count> OwnBins(std::span<const double> grid,
                                                std::ptrdiff_t first) {
  constexpr std::size_t Parts = 4;
  const std::size_t count = grid.size();
  const std::size_t piece = count / Parts;
  std::array<double, Count> omega{};
  std::array<double, Count> twice{};
  for (std::size_t j = 0; j < Count; ++j) {
    omega[j] = 2 * std::numbers::pi * static_cast<double>(first + static_cast<std::ptrdiff_t>(j)) /
               static_cast<double>(count);
    twice[j] = 2 * std::cos(omega[j]);
  }
  std::array<std::array<double, Count>, Parts> last{};
  std::array<std::array<double, Count>, Parts> before{};
  const auto step = [&](std::size_t part, double v) {
    for (std::size_t j = 0; j < Count; ++j) {
      const double next = v + twice[j] * last[part][j] - before[part][j];
      before[part][j] = last[part][j];
      last[part][j] = next;
    }
  };
  for (std::size_t n = 0; n < piece; ++n) {
    for (std::size_t part = 0; part < Parts; ++part) step(part, grid[part * piece + n]);
  }
  // The last piece takes what the division leaves.
  for (std::size_t n = Parts * piece; n < count; ++n) step(Parts - 1, grid[n]);

  // A piece of L samples from sample a sums x[a + m] e^{-iω(a + m)} =
  // e^{-iωa} e^{-iω(L - 1)} (s[L-1] - e^{-iω} s[L-2]).
  std::array<std::complex<double>, Count> bins{};
  for (std::size_t part = 0; part < Parts; ++part) {
    const auto start = static_cast<double>(part * piece);
    const auto length = static_cast<double>(part + 1 < Parts ? piece : count - part * piece);
    for (std::size_t j = 0; j < Count; ++j) {
      const std::complex<double> tail =
          last[part][j] - std::polar(1.0, -omega[j]) * before[part][j];
      bins[j] += std::polar(1.0, -omega[j] * (start + length - 1)) * tail;
    }
  }
  return bins;
}

}  // namespace

double Dbv(double rmsVolts) {
  return rmsVolts > FloorVolts ? 20 * std::log10(rmsVolts) : DbvFloor;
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
    for (const Kept& one : kept) fftw_destroy_plan(one.plan);
  }

  // The plan for `count` samples, made once and moved to the front.
  fftw_plan For(std::size_t count) {
    if (count > capacity) {
      input.reset(fftw_alloc_real(count));
      output.reset(fftw_alloc_complex(count / 2 + 1));
      capacity = count;
    }
    const auto found = std::find_if(kept.begin(), kept.end(),
                                    [count](const Kept& one) { return one.count == count; });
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

double SpectrumTransform::BinFraction() const {
  return 1 / static_cast<double>(padded_);
}

double SpectrumTransform::NoiseBins() const {
  return static_cast<double>(padded_) * presentSquares_ / (presentSum_ * presentSum_);
}

double SpectrumTransform::LobeBins() const {
  return static_cast<double>(FlatTop.size() * padded_) / static_cast<double>(window_.size());
}

std::span<const double> SpectrumTransform::RmsAmplitudes(std::span<const double> volts,
                                                         const SampleTimes& times, bool images) {
  const std::size_t count = volts.size();
  const auto slots = static_cast<std::size_t>(times.SlotCount(count));
  padded_ = std::bit_ceil(slots);
  const fftw_plan plan = plans_->For(padded_);
  if (window_.size() != slots) {
    const WindowSums sums = FillWindow(window_, slots);
    windowSum_ = sums.values;
    windowSquares_ = sums.squares;
  }

  // The window over the slots that hold a sample: the empty ones weigh
  // nothing, so that a sine reads its own amplitude whatever was lost.
  double mean = 0;
  double weighted = 0;
  presentSum_ = times.Even() ? windowSum_ : 0.0;
  presentSquares_ = times.Even() ? windowSquares_ : 0.0;
  for (std::size_t n = 0; n < count; ++n) {
    const double w = window_[static_cast<std::size_t>(times.Slot(n))];
    mean += volts[n];
    weighted += w * volts[n];
    if (!times.Even()) {
      presentSum_ += w;
      presentSquares_ += w * w;
    }
  }
  mean /= static_cast<double>(count);
  // Less the mean as the window weighs it: what the bare mean leaves of a
  // part of a period would fill the window's lobe around 0 Hz.
  weighted /= presentSum_;
  grid_.resize(slots);
  if (!times.Even()) std::fill(grid_.begin(), grid_.end(), 0.0);
  for (std::size_t n = 0; n < count; ++n) {
    grid_[static_cast<std::size_t>(times.Slot(n))] = volts[n] - weighted;
  }
  double* input = plans_->input.get();
  for (std::size_t k = 0; k < slots; ++k) input[k] = grid_[k] * window_[k];
  std::fill(input + slots, input + padded_, 0.0);
  fftw_execute_dft_r2c(plan, input, plans_->output.get());

  // A sine of amplitude A puts A Σw / 2 into its bin; the bin at half the
  // sampling frequency has no mirror to share with.
  const std::size_t bins = padded_ / 2 + 1;
  rms_.resize(bins);
  const double scale = std::sqrt(2.0) / presentSum_;
  const fftw_complex* out = plans_->output.get();
  for (std::size_t k = 1; k < bins; ++k)
    rms_[k] = std::sqrt(out[k][0] * out[k][0] + out[k][1] * out[k][1]) * scale;
  if (padded_ > 1) rms_[bins - 1] /= std::sqrt(2.0);
  rms_[0] = std::abs(mean);

  // The window over the slots that hold a sample, transformed: what a sine
  // becomes in this spectrum. Beyond its main lobe, the images that the
  // pattern of the holes makes of it.
  largestImage_ = 0;
  if (images && !times.Even()) {
    std::fill(input, input + padded_, 0.0);
    for (std::size_t n = 0; n < count; ++n) {
      const auto k = static_cast<std::size_t>(times.Slot(n));
      input[k] = window_[k];
    }
    fftw_execute_dft_r2c(plan, input, plans_->output.get());
    const auto lobe = static_cast<std::size_t>(std::ceil(LobeBins()));
    double largest = 0;
    for (std::size_t k = lobe + 1; k < bins; ++k) {
      largest = std::max(largest, out[k][0] * out[k][0] + out[k][1] * out[k][1]);
    }
    largestImage_ = std::sqrt(largest) / presentSum_;
  }
  return rms_;
}

double SpectrumTransform::LargestImage() const {
  return largestImage_;
}

std::optional<SpectrumPeak> SpectrumTransform::Peak(double samplingHz) const {
  if (rms_.size() < 2) return {};
  const auto largest = std::max_element(rms_.begin() + 1, rms_.end());
  if (!(*largest > FloorVolts)) return {};
  SpectrumPeak peak;
  peak.rmsVolts = *largest;
  const auto at = static_cast<double>(largest - rms_.begin());
  peak.hz = at * samplingHz * BinFraction();
  const std::size_t slots = grid_.size();
  if (slots < 8) return peak;

  // The Hann window's bins are the bare ones', H(j) = U(j)/2 - (U(j-1) +
  // U(j+1))/4. For a sine d bins from the largest H, the larger neighbour
  // over it is a = (1 + d) / (2 - d).
  const auto centre =
      static_cast<std::ptrdiff_t>(std::lround(at * static_cast<double>(slots) * BinFraction()));
  constexpr std::size_t Bare = 2 * Search + 5;
  const std::ptrdiff_t first = centre - Search - 2;
  const auto bare = OwnBins<Bare>(grid_, first);
  const auto hann = [&](std::ptrdiff_t j) {
    const auto i = static_cast<std::size_t>(j - first);
    return std::abs(0.5 * bare[i] - 0.25 * (bare[i - 1] + bare[i + 1]));
  };
  const auto half = static_cast<std::ptrdiff_t>(slots / 2);
  std::ptrdiff_t top = std::clamp<std::ptrdiff_t>(centre, 1, half);
  for (std::ptrdiff_t j = std::max<std::ptrdiff_t>(1, centre - Search);
       j <= std::min(half, centre + Search); ++j) {
    if (hann(j) > hann(top)) top = j;
  }
  const double middle = hann(top);
  if (!(middle > 0)) return peak;
  const double left = hann(top - 1);
  const double right = hann(top + 1);
  const double ratio = std::max(left, right) / middle;
  const double offset = std::clamp((2 * ratio - 1) / (ratio + 1), 0.0, 0.5);
  const double bin = static_cast<double>(top) + (right >= left ? offset : -offset);
  peak.hz = bin * samplingHz / static_cast<double>(slots);
  return peak;
}

}  // namespace carvelo
