#include "analysis/measurements.h"

#include <cmath>
#include <stdexcept>

#include "analysis/amplitude.h"
#include "analysis/converter_quality.h"
#include "analysis/sine_fit.h"
#include "analysis/state_levels.h"
#include "analysis/transitions.h"

namespace carvelo {

namespace {

// A fit that lands further than this from the crossings' frequency, in bins,
// followed a harmonic or a spectrum too short to place the sine.
constexpr double FarFromCrossings = 1.0;

}  // namespace

Analysis Analyzer::Analyze(const VoltSamples& samples) {
  const std::span<const double> volts = samples.volts;
  if (volts.empty()) throw std::invalid_argument("aucun échantillon à mesurer");
  if (!(samples.times.samplingHz > 0)) {
    throw std::invalid_argument("fréquence d'échantillonnage nulle");
  }
  Analysis analysis;
  Measurements& figures = analysis.figures;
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
  const PulseFigures pulses =
      MeasurePulses(volts, samples.times, levels, amplitude.minVolts, amplitude.maxVolts);
  figures.frequencyHz = pulses.frequencyHz;
  figures.periodSeconds = pulses.periodSeconds;
  figures.dutyCycle = pulses.dutyCycle;
  figures.riseSeconds = pulses.riseSeconds;
  figures.fallSeconds = pulses.fallSeconds;

  const double samplingHz = samples.times.samplingHz;
  const std::span<const double> rms = transform_.RmsAmplitudes(volts);
  analysis.spectrum.binHz = samplingHz / static_cast<double>(volts.size());
  analysis.spectrum.dbv.resize(rms.size());
  for (std::size_t k = 0; k < rms.size(); ++k) analysis.spectrum.dbv[k] = Dbv(rms[k]);
  const std::optional<SpectrumPeak> peak = transform_.Peak(samplingHz);
  if (peak) {
    figures.spectrumPeakHz = peak->hz;
    figures.spectrumPeakDbv = Dbv(peak->rmsVolts);
  }
  if (!pulses.frequencyHz || !peak) return analysis;

  // From the spectrum's peak; from the crossings when that fails or lands
  // elsewhere, the better of the two kept.
  const double binHz = analysis.spectrum.binHz;
  std::vector<double> other;
  std::optional<SineFit> fit = FitSine(volts, samples.times, peak->hz, &residual_);
  if (!fit || std::abs(fit->frequencyHz - *pulses.frequencyHz) > FarFromCrossings * binHz) {
    const std::optional<SineFit> again = FitSine(volts, samples.times, *pulses.frequencyHz, &other);
    if (again && (!fit || again->nadVolts < fit->nadVolts)) {
      fit = again;
      residual_.swap(other);
    }
  }
  if (!fit) return analysis;
  figures.sineFrequencyHz = fit->frequencyHz;
  figures.sineAmplitudeVolts = fit->amplitudeVolts;
  figures.sineOffsetVolts = fit->offsetVolts;
  const ConverterQuality quality = MeasureConverter(*fit, transform_.RmsAmplitudes(residual_),
                                                    binHz, samplingHz, samples.fullRangeVolts);
  figures.sinadDb = quality.sinadDb;
  figures.thdDb = quality.thdDb;
  figures.snrDb = quality.snrDb;
  figures.sfdrDb = quality.sfdrDb;
  figures.enobBits = quality.enobBits;
  return analysis;
}

Analysis Analyzer::Analyze(std::span<const std::uint16_t> codes, const SignalScale& scale,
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
