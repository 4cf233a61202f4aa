#pragma once

#include <complex>
#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

namespace carvelo {

// A single-sided amplitude spectrum in dBV (dB relative to 1 V RMS): bin k,
// from 0 to N/2 for N samples, is at k × binHz; bin 0 holds the mean.
struct Spectrum {
  double binHz = 0;
  std::vector<double> dbv;
};

// The largest component of a spectrum beyond its mean.
struct SpectrumPeak {
  std::size_t bin = 0;
  // Between bins, interpolated.
  double hz = 0;
  double rmsVolts = 0;
};

// What a bin of `rmsVolts` reads in dBV; 0 V reads DbvFloor.
inline constexpr double DbvFloor = -200;
double Dbv(double rmsVolts);

// Spectra of ranges of samples, each through one real FFT (FFTW) of the range
// less its mean. A plan is made once per length and kept with the last few,
// so that measuring the same range again, or ranges of a few lengths in
// turn, plans nothing. Not to be shared between threads.
//
// Each bin reads through a flat-top window: a sine reads its own RMS
// amplitude within 0.01 dB wherever its frequency falls between two bins, at
// the cost of a main lobe ten bins wide. The window is applied to the FFT's
// bins as the short sum of their neighbours that its few cosine terms make,
// which leaves the bins of the bare range at hand for the Hann window that
// places a peak between bins.
class SpectrumTransform {
 public:
  SpectrumTransform();
  ~SpectrumTransform();
  SpectrumTransform(const SpectrumTransform&) = delete;
  SpectrumTransform& operator=(const SpectrumTransform&) = delete;

  // The RMS volts of bins 0 .. N/2 of `volts` (N of them, at least one);
  // valid until the next call.
  std::span<const double> RmsAmplitudes(std::span<const double> volts);

  // The largest of the last amplitudes beyond bin 0, with its frequency
  // interpolated from the Hann-windowed bins around it; nothing when every
  // one of them is zero.
  std::optional<SpectrumPeak> Peak(double samplingHz) const;

 private:
  struct Plans;

  // Bin j of the full transform of the last range, any j: the real input
  // makes bin -j the conjugate of bin j, and bins repeat every N.
  std::complex<double> Bin(std::ptrdiff_t j) const;
  double HannMagnitude(std::ptrdiff_t j) const;

  std::unique_ptr<Plans> plans_;
  std::size_t count_ = 0;
  std::vector<double> rms_;
};

}  // namespace carvelo
