#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "analysis/sample_times.h"
#include "analysis/spectrum.h"
#include "analysis/transitions.h"
#include "signal/signal_scale.h"

// Every figure of a range of samples, and its spectrum: what the plot window
// shows beside the curve and "carvelo mesures" prints.
namespace carvelo {

// A range of samples in volts, with what the figures need to know of the
// converter that took them.
struct VoltSamples {
  // At least one.
  std::span<const double> volts;
  SampleTimes times;
  // False when periods were lost among the samples without a record of
  // where: only the figures of the voltages alone can then be given.
  bool timesKnown = true;
  // The voltages of the converter's lowest and highest codes: a sample at or
  // beyond either is clipped.
  double lowestVolts = 0;
  double highestVolts = 0;
  // The input range's whole span, 20 V at ±10 V.
  double fullRangeVolts = 0;
};

// Figures that do not apply to a range, or that too little of it is left to
// tell, are empty: the periodic ones for a signal with no period; the rise
// and fall times for edges steeper than the sampling shows; the spectrum's
// peak for a constant, or a peak too near 0 Hz or half the sampling
// frequency for its level to be its own; the sine's for a signal with no
// period, a fit that does not converge, or a fitted sine that leaves more
// than it accounts for (SINAD below 0 dB); THD when no harmonic stands out of
// the noise; everything that needs the samples' times when they are not known.
struct Measurements {
  std::size_t samples = 0;
  // The pacing periods lost between the first sample and the last, and in
  // how many gaps.
  std::optional<std::int64_t> lostPeriods;
  std::optional<std::size_t> gapCount;

  double minVolts = 0;
  double maxVolts = 0;
  double peakToPeakVolts = 0;
  double meanVolts = 0;
  double rmsVolts = 0;
  double acRmsVolts = 0;
  std::size_t clipped = 0;

  std::optional<double> frequencyHz;
  std::optional<double> periodSeconds;
  std::optional<double> dutyCycle;
  std::optional<double> riseSeconds;
  std::optional<double> fallSeconds;

  // The time the spectrum covers: from the first sample to a period after
  // the last, the lost periods included.
  std::optional<double> spectrumSpanSeconds;
  std::optional<double> spectrumPeakHz;
  std::optional<double> spectrumPeakDbv;

  std::optional<double> sineFrequencyHz;
  std::optional<double> sineAmplitudeVolts;
  std::optional<double> sineOffsetVolts;
  std::optional<double> sinadDb;
  std::optional<double> thdDb;
  std::optional<double> snrDb;
  std::optional<double> sfdrDb;
  std::optional<double> enobBits;
};

// The flat top's main lobe reaches five of the range's own bins either side
// of a sine: a peak nearer than that to 0 Hz (a range of fewer than five
// periods) or to half the sampling frequency overlaps its own mirror image,
// and reads neither its level nor its frequency.
inline constexpr double PeakClearance = 5;
// The spectrum of samples that fill less than this part of their slots
// would be mostly the pattern of the holes.
inline constexpr double LeastFilled = 1.0 / 8;
// Holes in so regular a pattern that they make images of a component half
// as high as itself (one period lost after every sample halves the sampling
// frequency, and makes them as high) leave its peak in doubt.
inline constexpr double HighestImage = 0.5;

// The spectrum is empty (no bins) when the samples' times are not known, or
// when they fill less than an eighth of the time they span.
struct Analysis {
  Measurements figures;
  Spectrum spectrum;
};

// Measures ranges one after the other, keeping its FFT plans and all its
// memory between them, the answer's included: after a first range, the
// next of no greater length takes no fresh page. Hold one for as long as
// ranges are to be measured. Not to be shared between threads.
class Analyzer {
 public:
  // Valid until the next call. Throws std::invalid_argument for an empty
  // range or a sampling frequency that is not positive.
  const Analysis& Analyze(const VoltSamples& samples);

  // Stored codes at `scale` (offset binary at its resolution), read in volts;
  // clipped at the scale's end codes, the effective bits counted against its
  // full range.
  const Analysis& Analyze(std::span<const std::uint16_t> codes, const SignalScale& scale,
                          const SampleTimes& times, bool timesKnown = true);

 private:
  SpectrumTransform transform_;
  PulseMeter pulses_;
  Analysis analysis_;
  std::vector<double> volts_;
  std::vector<double> residual_;
  std::vector<double> otherResidual_;
};

}  // namespace carvelo
