/*
 * Measures a range in stages. First come the voltage figures. When the times are known, it then
 * adds lost periods and gaps, the pulse figures from the state levels, and the spectrum when the
 * samples fill enough of their slots. A sine is fitted last, and the harmonic fit and converter
 * quality are drawn from its residual. Each stage may return early, which leaves the later figures
 * empty. Results live in analysis_ and are reused from call to call.
 */
#include "analysis/measurements.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "analysis/amplitude.h"
#include "analysis/converter_quality.h"
#include "analysis/harmonic_fit.h"
#include "analysis/sine_fit.h"
#include "analysis/state_levels.h"

namespace carvelo {

namespace {

// A fit that lands further than this from the spectrum's peak, in the
// range's own bins (the sampling frequency over its slots), may have
// followed a subharmonic: the crossings of a signal whose largest component
// is a harmonic of its period.
constexpr double FarFromPeak = 1.0;

}  // namespace

const Analysis& Analyzer::Analyze(const VoltSamples& samples) {
  const std::span<const double> volts = samples.volts;
  if (volts.empty()) throw std::invalid_argument("aucun échantillon à mesurer");
  const SampleTimes& times = samples.times;
  if (!(times.samplingHz > 0)) throw std::invalid_argument("fréquence d'échantillonnage nulle");
  Analysis& analysis = analysis_;
  Measurements& figures = analysis.figures;
  // Resets every figure and the spectrum so that an early return leaves nothing from the previous
  // range.
  figures = Measurements{};
  figures.samples = volts.size();
  analysis.spectrum.binHz = 0;
  analysis.spectrum.dbv.clear();

  const AmplitudeFigures amplitude =
      MeasureAmplitude(volts, samples.lowestVolts, samples.highestVolts);
  figures.minVolts = amplitude.minVolts;
  figures.maxVolts = amplitude.maxVolts;
  figures.peakToPeakVolts = amplitude.maxVolts - amplitude.minVolts;
  figures.meanVolts = amplitude.meanVolts;
  figures.rmsVolts = amplitude.rmsVolts;
  figures.acRmsVolts = amplitude.acRmsVolts;
  figures.clipped = amplitude.clipped;
  // Without known times, only the figures of the voltages alone are given.
  if (!samples.timesKnown) return analysis;

  const auto slots = static_cast<double>(times.SlotCount(volts.size()));
  // Slots less samples: samples in slots 0, 1 and 4 span 5 slots, so 2 periods were lost.
  figures.lostPeriods = times.SlotCount(volts.size()) - static_cast<std::int64_t>(volts.size());
  std::size_t gaps = 0;
  // An even range has no gaps and gives 0. Slots 0, 1 and 4 give one gap.
  for (std::size_t n = 0; !times.Even() && n + 1 < volts.size(); ++n) gaps += !times.Adjacent(n);
  figures.gapCount = gaps;

  const StateLevels levels = FindStateLevels(volts, amplitude.minVolts, amplitude.maxVolts);
  const PulseFigures pulses = pulses_.Measure(volts, times, levels);
  figures.frequencyHz = pulses.frequencyHz;
  figures.periodSeconds = pulses.periodSeconds;
  figures.dutyCycle = pulses.dutyCycle;
  figures.riseSeconds = pulses.riseSeconds;
  figures.fallSeconds = pulses.fallSeconds;

  const double samplingHz = times.samplingHz;
  const double ownBinHz = samplingHz / slots;
  // For example, 100 samples over 1000 slots fall short of 125, so no spectrum is made.
  const bool spectral = static_cast<double>(volts.size()) >= LeastFilled * slots;
  std::optional<SpectrumPeak> peak;
  if (spectral) {
    const std::span<const double> rms = transform_.RmsAmplitudes(volts, times, true);
    analysis.spectrum.binHz = samplingHz * transform_.BinFraction();
    analysis.spectrum.dbv.resize(rms.size());
    for (std::size_t k = 0; k < rms.size(); ++k) analysis.spectrum.dbv[k] = Dbv(rms[k]);
    figures.spectrumSpanSeconds = slots / samplingHz;
    // The peak is kept only while the holes' images stay below half the component's height.
    if (transform_.LargestImage() < HighestImage) peak = transform_.Peak(samplingHz);
    // At 10 kHz over 1000 slots the own bin is 10 Hz, so the peak must lie between 50 Hz and 4950
    // Hz.
    if (peak && peak->hz >= PeakClearance * ownBinHz &&
        peak->hz <= samplingHz / 2 - PeakClearance * ownBinHz) {
      figures.spectrumPeakHz = peak->hz;
      figures.spectrumPeakDbv = Dbv(peak->rmsVolts);
    }
  }
  if (!pulses.frequencyHz) return analysis;

  // From the crossings, whose frequency is the finer start; from the
  // spectrum's peak too when that fails or lands elsewhere, the better of the
  // two kept.
  std::optional<SineFit> fit = FitSine(volts, times, *pulses.frequencyHz, &residual_);
  // Refits from the spectral peak when the first fit failed or lies more than one own bin from it.
  if (peak && (!fit || std::abs(fit->frequencyHz - peak->hz) > FarFromPeak * ownBinHz)) {
    const std::optional<SineFit> again = FitSine(volts, times, peak->hz, &otherResidual_);
    if (again && (!fit || again->nadVolts < fit->nadVolts)) {
      fit = again;
      // The swap keeps the kept fit's residual in residual_, which the harmonic fit and the spur
      // read.
      residual_.swap(otherResidual_);
    }
  }
  // A sine that leaves more than it accounts for (SINAD below 0 dB) is not
  // what the range holds: narrow pulses, say.
  if (!fit || !(fit->amplitudeVolts / std::sqrt(2.0) > fit->nadVolts)) return analysis;
  figures.sineFrequencyHz = fit->frequencyHz;
  figures.sineAmplitudeVolts = fit->amplitudeVolts;
  figures.sineOffsetVolts = fit->offsetVolts;
  const std::optional<HarmonicFit> harmonics = FitHarmonics(residual_, times, fit->frequencyHz);
  double spur = 0;
  if (spectral) {
    const std::span<const double> rms = transform_.RmsAmplitudes(residual_, times);
    // Bin 0 is left out, and the largest remaining bin is taken as the spur.
    if (rms.size() > 1) spur = *std::max_element(rms.begin() + 1, rms.end());
  }
  const ConverterQuality quality = MeasureConverter(*fit, harmonics, spur, samples.fullRangeVolts);
  figures.sinadDb = quality.sinadDb;
  figures.thdDb = quality.thdDb;
  figures.snrDb = quality.snrDb;
  figures.sfdrDb = quality.sfdrDb;
  figures.enobBits = quality.enobBits;
  return analysis;
}

const Analysis& Analyzer::Analyze(std::span<const std::uint16_t> codes, const SignalScale& scale,
                                  const SampleTimes& times, bool timesKnown) {
  volts_.resize(codes.size());
  // Converts each stored code through the scale into the reused volts_ buffer.
  for (std::size_t n = 0; n < codes.size(); ++n) volts_[n] = scale.Volts(codes[n]);
  VoltSamples samples;
  samples.volts = volts_;
  samples.times = times;
  samples.timesKnown = timesKnown;
  // Clipping is judged at the volts of code 0 and of the top code. The full range is twice
  // rangeVolts, 20 V for 10.
  samples.lowestVolts = scale.Volts(0);
  samples.highestVolts = scale.Volts(scale.TopCode());
  samples.fullRangeVolts = 2 * scale.rangeVolts;
  return Analyze(samples);
}

}  // namespace carvelo
