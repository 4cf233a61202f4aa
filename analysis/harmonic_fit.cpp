#include "analysis/harmonic_fit.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <vector>

#include "analysis/phases.h"

namespace carvelo {

namespace {

constexpr int Products = 2 * LastHarmonic;

// Where a component of `hz` lands once sampled at `samplingHz`.
double Folded(double hz, double samplingHz) {
  const double folded = std::fmod(hz, samplingHz);
  return folded > samplingHz / 2 ? samplingHz - folded : folded;
}

// The symmetric positive system g y = b by Cholesky's factors, scaled to a
// unit diagonal first so that one tolerance fits columns of any size.
class Normal {
 public:
  explicit Normal(std::size_t size) : size_(size), g_(size * size), unit_(size) {}

  double& At(std::size_t i, std::size_t j) { return g_[i * size_ + j]; }

  bool Factor() {
    for (std::size_t i = 0; i < size_; ++i) {
      if (!(At(i, i) > 0)) return false;
      unit_[i] = 1 / std::sqrt(At(i, i));
    }
    for (std::size_t i = 0; i < size_; ++i) {
      for (std::size_t j = 0; j < size_; ++j) At(i, j) *= unit_[i] * unit_[j];
    }
    for (std::size_t j = 0; j < size_; ++j) {
      double d = At(j, j);
      for (std::size_t k = 0; k < j; ++k) d -= At(j, k) * At(j, k);
      if (!(d > 1e-12)) return false;
      At(j, j) = std::sqrt(d);
      for (std::size_t i = j + 1; i < size_; ++i) {
        double v = At(i, j);
        for (std::size_t k = 0; k < j; ++k) v -= At(i, k) * At(j, k);
        At(i, j) = v / At(j, j);
      }
    }
    return true;
  }

  std::vector<double> Solve(std::vector<double> b) {
    for (std::size_t i = 0; i < size_; ++i) b[i] *= unit_[i];
    for (std::size_t i = 0; i < size_; ++i) {
      for (std::size_t k = 0; k < i; ++k) b[i] -= At(i, k) * b[k];
      b[i] /= At(i, i);
    }
    for (std::size_t i = size_; i-- > 0;) {
      for (std::size_t k = i + 1; k < size_; ++k) b[i] -= At(k, i) * b[k];
      b[i] /= At(i, i);
    }
    for (std::size_t i = 0; i < size_; ++i) b[i] *= unit_[i];
    return b;
  }

  // The diagonal element j of g's inverse.
  double InverseAt(std::size_t j) {
    std::vector<double> unit(size_);
    unit[j] = 1;
    return Solve(unit)[j];
  }

 private:
  std::size_t size_;
  std::vector<double> g_;
  std::vector<double> unit_;
};

}  // namespace

std::optional<HarmonicFit> FitHarmonics(std::span<const double> volts, const SampleTimes& times,
                                        double frequencyHz) {
  const std::size_t count = volts.size();
  if (count < 2) return {};
  const double fs = times.samplingHz;
  const double binHz = fs / static_cast<double>(times.SlotCount(count));
  const double fundamental = Folded(frequencyHz, fs);
  std::vector<int> orders{1};
  std::vector<double> taken{fundamental};
  for (int h = 2; h <= LastHarmonic; ++h) {
    const double at = Folded(h * frequencyHz, fs);
    const bool apart = at >= binHz && at <= fs / 2 - binHz &&
                       std::all_of(taken.begin(), taken.end(),
                                   [&](double other) { return std::abs(at - other) >= binHz; });
    if (apart) {
      orders.push_back(h);
      taken.push_back(at);
    }
  }
  const std::size_t parameters = 1 + 2 * orders.size();
  if (count < 2 * parameters) return {};

  // Every product of two columns is a cosine or a sine of a multiple of ωt,
  // so that the normal equations come from the sums of cos kωt and sin kωt,
  // k = 0 to 2 × LastHarmonic, and of the samples times cos hωt and sin hωt.
  std::array<double, Products + 1> cosines{};
  std::array<double, Products + 1> sines{};
  std::array<double, LastHarmonic + 1> withCosines{};
  std::array<double, LastHarmonic + 1> withSines{};
  double squares = 0;
  const double centre = (times.At(0) + times.At(count - 1)) / 2;
  const double omega = 2 * std::numbers::pi * frequencyHz;
  const auto slots = static_cast<std::size_t>(times.SlotCount(count));
  // The sums of cos kωt and sin kωt over the samples are those over every
  // slot, in closed form, less those over the empty slots, when they are the
  // fewer.
  const bool overSamples = slots - count > count;
  const auto powers = [&](double c, double s, int last, auto&& each)
      __attribute__((always_inline)) {
    double kc = 1;
    double ks = 0;
    for (int k = 1; k <= last; ++k) {
      const double next = kc * c - ks * s;
      ks = kc * s + ks * c;
      kc = next;
      each(k, kc, ks);
    }
  };
  ForEachPhase(
      count, times, centre,
      omega, [&](std::size_t n, double, double c, double s) __attribute__((always_inline)) {
        const double x = volts[n];
        squares += x * x;
        withCosines[0] += x;
        if (overSamples) {
          powers(c, s, Products, [&](int k, double kc, double ks) {
            cosines[k] += kc;
            sines[k] += ks;
            if (k <= LastHarmonic) {
              withCosines[k] += x * kc;
              withSines[k] += x * ks;
            }
          });
        } else {
          powers(c, s, LastHarmonic, [&](int k, double kc, double ks) {
            withCosines[k] += x * kc;
            withSines[k] += x * ks;
          });
        }
      });
  if (!overSamples) {
    const double dt = 1 / fs;
    // Σ e^{ikω(m dt - centre)} over m = 0 .. slots - 1: a Dirichlet kernel.
    for (int k = 1; k <= Products; ++k) {
      const double step = k * omega * dt;
      const double half = std::sin(step / 2);
      const double size = std::abs(half) < 1e-12
                              ? static_cast<double>(slots)
                              : std::sin(step * static_cast<double>(slots) / 2) / half;
      const double phase = step * static_cast<double>(slots - 1) / 2 - k * omega * centre;
      cosines[k] = size * std::cos(phase);
      sines[k] = size * std::sin(phase);
    }
    for (std::size_t n = 0; n + 1 < count; ++n) {
      for (std::int64_t m = times.Slot(n) + 1; m < times.Slot(n + 1); ++m) {
        const double theta = omega * (static_cast<double>(m) * dt - centre);
        powers(std::cos(theta), std::sin(theta), Products, [&](int k, double kc, double ks) {
          cosines[k] -= kc;
          sines[k] -= ks;
        });
      }
    }
  }
  cosines[0] = static_cast<double>(count);
  const auto C = [&](int k) { return cosines[static_cast<std::size_t>(std::abs(k))]; };
  const auto S = [&](int k) {
    return k < 0 ? -sines[static_cast<std::size_t>(-k)] : sines[static_cast<std::size_t>(k)];
  };

  // Column 0 the offset, then cos hωt and sin hωt for each order.
  Normal normal(parameters);
  std::vector<double> b(parameters);
  b[0] = withCosines[0];
  normal.At(0, 0) = C(0);
  for (std::size_t i = 0; i < orders.size(); ++i) {
    const int a = orders[i];
    const std::size_t ca = 1 + 2 * i;
    b[ca] = withCosines[static_cast<std::size_t>(a)];
    b[ca + 1] = withSines[static_cast<std::size_t>(a)];
    normal.At(0, ca) = normal.At(ca, 0) = C(a);
    normal.At(0, ca + 1) = normal.At(ca + 1, 0) = S(a);
    for (std::size_t j = 0; j < orders.size(); ++j) {
      const int o = orders[j];
      const std::size_t co = 1 + 2 * j;
      normal.At(ca, co) = (C(a - o) + C(a + o)) / 2;
      normal.At(ca + 1, co + 1) = (C(a - o) - C(a + o)) / 2;
      normal.At(ca, co + 1) = (S(a + o) - S(a - o)) / 2;
      normal.At(co + 1, ca) = normal.At(ca, co + 1);
    }
  }
  if (!normal.Factor()) return {};
  const std::vector<double> y = normal.Solve(b);

  double fitted = 0;
  for (std::size_t i = 0; i < parameters; ++i) fitted += y[i] * b[i];
  HarmonicFit fit;
  fit.noisePower = std::max(0.0, squares - fitted) / static_cast<double>(count - parameters);
  for (std::size_t i = 1; i < orders.size(); ++i) {
    const std::size_t c = 1 + 2 * i;
    HarmonicFit::Harmonic& harmonic = fit.harmonics[fit.count++];
    harmonic.order = orders[i];
    harmonic.power = (y[c] * y[c] + y[c + 1] * y[c + 1]) / 2;
    harmonic.noisePower = fit.noisePower * (normal.InverseAt(c) + normal.InverseAt(c + 1)) / 2;
  }
  return fit;
}

}  // namespace carvelo
