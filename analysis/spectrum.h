#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "analysis/sample_times.h"

namespace carvelo {

// A single-sided amplitude spectrum in dBV (dB relative to 1 V RMS): bin k
// is at k × binHz, from 0 to half the sampling frequency; bin 0 holds the
// mean.
struct Spectrum {
  double binHz = 0;
  std::vector<double> dbv;
};

// The largest component of a spectrum beyond its mean.
struct SpectrumPeak {
  // Placed between bins.
  double hz = 0;
  double rmsVolts = 0;
};

// What a bin of `rmsVolts` reads in dBV. Anything below FloorVolts, far
// below a step of the finest input range, is the rounding of the transform
// and reads DbvFloor.
inline constexpr double FloorVolts = 1e-10;
inline constexpr double DbvFloor = -200;
double Dbv(double rmsVolts);

// Spectra of ranges of samples through FFTW. A range's samples stand on its
// N slots, one a pacing period, from its first sample to its last; less
// their mean, they go through a flat-top window and are padded with zeros to
// the next power of two: a zoom or a pan then needs one of a few lengths,
// whose plans are made once and kept (making one costs more than a
// transform, and the lengths of a zoom are any at all), and the bins come
// closer together than the range's own, 1/N of the sampling frequency apart.
//
// A slot whose period was lost holds no sample: it is left out (a zero in
// the windowed signal) and the window is normalized over the slots that hold
// one, so that a sine reads its own amplitude at its own frequency. What the
// holes cost is a floor of leakage spread over the whole spectrum, as high
// under a sine as the share of slots left empty.
//
// The flat top makes a sine read its own RMS amplitude within 0.01 dB
// wherever its frequency falls, at the cost of a main lobe ten of the
// range's own bins wide; the peak is then placed between those bins by the
// Hann-windowed transform at a few of them around it.
//
// Keeps its plans, window and buffers from one range to the next; not to be
// shared between threads.
class SpectrumTransform {
 public:
  SpectrumTransform();
  ~SpectrumTransform();
  SpectrumTransform(const SpectrumTransform&) = delete;
  SpectrumTransform& operator=(const SpectrumTransform&) = delete;

  // The RMS volts in each bin of `volts` (at least one sample) taken at
  // `times`, from 0 to half the sampling frequency; valid until the next
  // call. With `images`, LargestImage is worked out too.
  std::span<const double> RmsAmplitudes(std::span<const double> volts, const SampleTimes& times,
                                        bool images = false);
  // The bins' spacing for the last range, as a part of the sampling frequency.
  double BinFraction() const;
  // How many bins' worth of a white noise each bin reads (the window's noise
  // bandwidth), and half the width of a sine's main lobe, in bins of the
  // last range.
  double NoiseBins() const;
  double LobeBins() const;
  // The largest image a sine makes of itself beyond its main lobe in the
  // last spectrum taken with its images, as a part of its own height: 0 for
  // a range that lost no period, 1 where the holes fall one slot in two.
  double LargestImage() const;

  // The largest of the last amplitudes beyond bin 0; nothing when none
  // reaches FloorVolts.
  std::optional<SpectrumPeak> Peak(double samplingHz) const;

 private:
  struct Plans;

  std::unique_ptr<Plans> plans_;
  std::size_t padded_ = 0;
  std::vector<double> window_;
  double windowSum_ = 0;
  double windowSquares_ = 0;
  // The window's sums over the slots of the last range that held a sample.
  double presentSum_ = 0;
  double presentSquares_ = 0;
  double largestImage_ = 0;
  // The last range on its slots, less its mean, 0 in the empty ones.
  std::vector<double> grid_;
  std::vector<double> rms_;
};

}  // namespace carvelo
