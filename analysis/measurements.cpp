#include "analysis/measurements.h"

#include <cmath>
#include <stdexcept>

#include "analysis/amplitude.h"
#include "analysis/converter_quality.h"
#include "analysis/sine_fit.h"
#include "analysis/state_levels.h"

namespace carvelo {

namespace {

// A fit that lands further than this from the crossings' frequency, in the
// range's own bins (the sampling frequency over its length), followed a harmonic or a spectrum too
// short to place the sine.
constexpr double FarFromCrossings = 1.0;

}  // namespace

const Analysis& Analyzer::Analyze(const VoltSamples& samples) {
  const std::span<const double> volts = samples.volts;
  if (volts.empty()) throw std::invalid_argument("aucun échantillon à mesurer");
  if (!(samples.times.samplingHz > 0)) {
    throw std::invalid_argument("fréquence d'échantillonnage nulle");
  }
  Analysis& analysis = analysis_;
  Measurements& figures = analysis.figures;
  figures = Measurements{};
  figures.samples = volts.size();

  const AmplitudeFigures amplitude =
      MeasureAmplitude(volts, samples.lowestVolts, samples.highestVolts);
  figures.minVolts = amplitude.minVolts;
  figures.maxVolts = amplitude.maxVolts;
  figures.peakToPeakVolts = amplitude.maxVolts - amplitude.minVolts;
  figures.meanVolts = amplitude.meanVolts;
  figures.rmsVolts = amplitude.rmsVolts;
  figures.acRmsVolts = amplitude.acRmsVolts;
  figures.clipped = amplitude.clipped;

  const StateLevels levels = FindStateLevels(volts, amplitude.minVolts, amplitude.maxVolts);
  const PulseFigures pulses = pulses_.Measure(volts, samples.times, levels);
  figures.frequencyHz = pulses.frequencyHz;
  figures.periodSeconds = pulses.periodSeconds;
  figures.dutyCycle = pulses.dutyCycle;
  figures.riseSeconds = pulses.riseSeconds;
  figures.fallSeconds = pulses.fallSeconds;

  const double samplingHz = samples.times.samplingHz;
  const std::span<const double> rms = transform_.RmsAmplitudes(volts);
  analysis.spectrum.binHz = samplingHz * transform_.BinFraction();
  analysis.spectrum.dbv.resize(rms.size());
  for (std::size_t k = 0; k < rms.size(); ++k) analysis.spectrum.dbv[k] = Dbv(rms[k]);
  const std::optional<SpectrumPeak> peak = transform_.Peak(volts, samplingHz);
  if (peak) {
    figures.spectrumPeakHz = peak->hz;
    figures.spectrumPeakDbv = Dbv(peak->rmsVolts);
  }
  if (!pulses.frequencyHz || !peak) return analysis;

  // From the spectrum's peak; from the crossings when that fails or lands
  // elsewhere, the better of the two kept.
  const double ownBinHz = samplingHz / static_cast<double>(volts.size());
  std::optional<SineFit> fit = FitSine(volts, samples.times, peak->hz, &residual_);
  if (!fit || std::abs(fit->frequencyHz - *pulses.frequencyHz) > FarFromCrossings * ownBinHz) {
    const std::optional<SineFit> again =
        FitSine(volts, samples.times, *pulses.frequencyHz, &otherResidual_);
    if (again && (!fit || again->nadVolts < fit->nadVolts)) {
      fit = again;
      residual_.swap(otherResidual_);
    }
  }
  // A sine that leaves more than it accounts for (SINAD below 0 dB) is not
  // what the range holds: narrow pulses, or a sine cut by lost periods.
  if (!fit || !(fit->amplitudeVolts / std::sqrt(2.0) > fit->nadVolts)) return analysis;
  figures.sineFrequencyHz = fit->frequencyHz;
  figures.sineAmplitudeVolts = fit->amplitudeVolts;
  figures.sineOffsetVolts = fit->offsetVolts;
  ResidualSpectrum residual;
  residual.rmsVolts = transform_.RmsAmplitudes(residual_);
  residual.binHz = analysis.spectrum.binHz;
  residual.noiseBins = transform_.NoiseBins();
  residual.lobeBins = transform_.LobeBins();
  const ConverterQuality quality =
      MeasureConverter(*fit, residual, samplingHz, samples.fullRangeVolts);
  figures.sinadDb = quality.sinadDb;
  figures.thdDb = quality.thdDb;
  figures.snrDb = quality.snrDb;
  figures.sfdrDb = quality.sfdrDb;
  figures.enobBits = quality.enobBits;
  return analysis;
}

const Analysis& Analyzer::Analyze(std::span<const std::uint16_t> codes, const SignalScale& scale,
                                  const SampleTimes& times) {
  volts_.resize(codes.size());
  for (std::size_t n = 0; n < codes.size(); ++n) volts_[n] = scale.Volts(codes[n]);
  VoltSamples samples;
  samples.volts = volts_;
  samples.times = times;
  samples.lowestVolts = scale.Volts(0);
  samples.highestVolts = scale.Volts(scale.TopCode());
  samples.fullRangeVolts = 2 * scale.rangeVolts;
  return Analyze(samples);
}

}  // namespace carvelo
