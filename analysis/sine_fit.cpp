#include "analysis/sine_fit.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>

#include "analysis/phases.h"

namespace carvelo {

namespace {

constexpr int MostSteps = 30;
// Radians of phase at the ends of the range: a sine of 10 V whose phase is
// that far off strays from the fitted one by 10 µV at most.
constexpr double Settled = 1e-6;

// Solves the normal equations a y = b, symmetric and positive, scaled to a
// unit diagonal first so that one tolerance fits columns of any unit;
// nothing when they are singular (a sine at 0 Hz or at half the sampling
// frequency is indistinguishable from the offset or from nothing).
template <std::size_t M>
std::optional<std::array<double, M>> Solve(std::array<std::array<double, M>, M> a,
                                           std::array<double, M> b) {
  std::array<double, M> unit{};
  for (std::size_t i = 0; i < M; ++i) {
    if (!(a[i][i] > 0)) return {};
    unit[i] = 1 / std::sqrt(a[i][i]);
  }
  for (std::size_t i = 0; i < M; ++i) {
    b[i] *= unit[i];
    for (std::size_t j = 0; j < M; ++j) a[i][j] *= unit[i] * unit[j];
  }
  for (std::size_t col = 0; col < M; ++col) {
    std::size_t pivot = col;
    for (std::size_t row = col + 1; row < M; ++row) {
      if (std::abs(a[row][col]) > std::abs(a[pivot][col])) pivot = row;
    }
    if (std::abs(a[pivot][col]) < 1e-12) return {};
    std::swap(a[col], a[pivot]);
    std::swap(b[col], b[pivot]);
    for (std::size_t row = col + 1; row < M; ++row) {
      const double factor = a[row][col] / a[col][col];
      for (std::size_t j = col; j < M; ++j) a[row][j] -= factor * a[col][j];
      b[row] -= factor * b[col];
    }
  }
  std::array<double, M> y{};
  for (std::size_t i = M; i-- > 0;) {
    double sum = b[i];
    for (std::size_t j = i + 1; j < M; ++j) sum -= a[i][j] * y[j];
    y[i] = sum / a[i][i];
  }
  for (std::size_t i = 0; i < M; ++i) y[i] *= unit[i];
  return y;
}

class Fitter {
 public:
  Fitter(std::span<const double> volts, const SampleTimes& times)
      : volts_(volts),
        times_(times),
        centre_((times.At(0) + times.At(volts.size() - 1)) / 2),
        span_(times.At(volts.size() - 1) - times.At(0)) {}

  double Span() const { return span_; }

  // What both fits at one ω need of the samples, in one pass: the four
  // parameters' column τ (B cos ωτ - A sin ωτ) is linear in A and B, so that
  // its sums come from sums weighted by τ and τ² once A and B are known.
  struct Sums {
    double cc = 0, cs = 0, ss = 0, c = 0, s = 0, xc = 0, xs = 0, x = 0;
    double tcc = 0, tcs = 0, tss = 0, tc = 0, ts = 0, xtc = 0, xts = 0;
    double ttcc = 0, ttcs = 0, ttss = 0;
  };

  // The sums' lambda is inlined by force: called once per sample, its
  // eighteen sums would otherwise go to memory and back each time.
  Sums SumsAt(double omega) const {
    Sums sums;
    ForEachPhase(
        volts_.size(), times_, centre_,
        omega, [&](std::size_t n, double tau, double c, double s) __attribute__((always_inline)) {
          const double x = volts_[n];
          const double cc = c * c;
          const double cs = c * s;
          const double ss = s * s;
          sums.cc += cc;
          sums.cs += cs;
          sums.ss += ss;
          sums.c += c;
          sums.s += s;
          sums.xc += x * c;
          sums.xs += x * s;
          sums.x += x;
          sums.tcc += tau * cc;
          sums.tcs += tau * cs;
          sums.tss += tau * ss;
          sums.tc += tau * c;
          sums.ts += tau * s;
          sums.xtc += x * tau * c;
          sums.xts += x * tau * s;
          sums.ttcc += tau * tau * cc;
          sums.ttcs += tau * tau * cs;
          sums.ttss += tau * tau * ss;
        });
    return sums;
  }

  // A cos ωτ + B sin ωτ + C at a known ω: a linear least-squares fit.
  std::optional<std::array<double, 3>> ThreeParameters(const Sums& u) const {
    const auto count = static_cast<double>(volts_.size());
    return Solve<3>({{{u.cc, u.cs, u.c}, {u.cs, u.ss, u.s}, {u.c, u.s, count}}}, {u.xc, u.xs, u.x});
  }

  // A', B', C' and the change of ω that best fit the samples with the model
  // made linear in ω around A cos ωτ + B sin ωτ: its derivative in ω is
  // d = τ (B cos ωτ - A sin ωτ).
  std::optional<std::array<double, 4>> FourParameters(const Sums& u, double a, double b) const {
    const auto count = static_cast<double>(volts_.size());
    const double cd = b * u.tcc - a * u.tcs;
    const double sd = b * u.tcs - a * u.tss;
    const double d = b * u.tc - a * u.ts;
    const double dd = b * b * u.ttcc - 2 * a * b * u.ttcs + a * a * u.ttss;
    const double xd = b * u.xtc - a * u.xts;
    return Solve<4>(
        {{{u.cc, u.cs, u.c, cd}, {u.cs, u.ss, u.s, sd}, {u.c, u.s, count, d}, {cd, sd, d, dd}}},
        {u.xc, u.xs, u.x, xd});
  }

  // The residual's RMS, each sample's residual into `residual` when given.
  double Nad(double omega, const std::array<double, 3>& p, std::vector<double>* residual) const {
    if (residual != nullptr) residual->resize(volts_.size());
    double sum = 0;
    ForEachPhase(
        volts_.size(), times_, centre_,
        omega, [&](std::size_t n, double, double c, double s) __attribute__((always_inline)) {
          const double r = volts_[n] - (p[0] * c + p[1] * s + p[2]);
          sum += r * r;
          if (residual != nullptr) (*residual)[n] = r;
        });
    return std::sqrt(sum / static_cast<double>(volts_.size()));
  }

  double Phase(double omega, const std::array<double, 3>& p) const {
    // A cos ωτ + B sin ωτ = R cos(ωτ - atan2(B, A)), at the first sample.
    const double phase = omega * (times_.At(0) - centre_) - std::atan2(p[1], p[0]);
    return std::remainder(phase, 2 * std::numbers::pi);
  }

 private:
  std::span<const double> volts_;
  const SampleTimes& times_;
  double centre_;
  double span_;
};

}  // namespace

std::optional<SineFit> FitSine(std::span<const double> volts, const SampleTimes& times,
                               double startHz, std::vector<double>* residual) {
  if (volts.size() < 4 || !(startHz > 0)) return {};
  const Fitter fitter(volts, times);
  if (!(fitter.Span() > 0)) return {};
  const double nyquist = std::numbers::pi * times.samplingHz;
  // Half a bin: a longer step would leave the valley the start lies in.
  const double longestStep = std::numbers::pi / fitter.Span();

  double omega = 2 * std::numbers::pi * startHz;
  std::optional<std::array<double, 3>> p;
  for (int step = 0; step < MostSteps && !p; ++step) {
    const Fitter::Sums sums = fitter.SumsAt(omega);
    const auto three = fitter.ThreeParameters(sums);
    if (!three) return {};
    const auto four = fitter.FourParameters(sums, (*three)[0], (*three)[1]);
    if (!four) return {};
    const double change = std::clamp((*four)[3], -longestStep, longestStep);
    omega += change;
    if (!(omega > 0 && omega < nyquist)) return {};
    if (std::abs(change) * fitter.Span() / 2 < Settled) p = {(*four)[0], (*four)[1], (*four)[2]};
  }
  if (!p) return {};

  SineFit fit;
  fit.frequencyHz = omega / (2 * std::numbers::pi);
  fit.amplitudeVolts = std::hypot((*p)[0], (*p)[1]);
  fit.offsetVolts = (*p)[2];
  fit.phaseRadians = fitter.Phase(omega, *p);
  fit.nadVolts = fitter.Nad(omega, *p, residual);
  return fit;
}

}  // namespace carvelo
