/*
 * Measures a long stretch of a stored signal in one pass, reading it in parts of at most
 * PartSamples samples. Integer code sums give the extremes, mean, RMS and clipped count. When the
 * sample times are known, each part's gaps place its samples on slots, each part's pulses are
 * measured and added up, and the samples are routed into fixed segments of SegmentSlots slots.
 * CloseSegment transforms each well-filled segment, and the segments' powers are averaged into one
 * spectrum. Measure resets every member it shares with CloseSegment before reading.
 */
#include "analysis/streamed_range.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <stdexcept>

#include "analysis/state_levels.h"

namespace carvelo {

namespace {

// Signed, so that it divides the signed slot numbers directly.
constexpr auto Segment = static_cast<std::int64_t>(StreamedMeter::SegmentSlots);

// Part of a sum of codes: 4095² × 2^40 samples (ten years at 50000 Hz) still
// fits in 64 bits.
struct CodeSums {
  std::uint64_t sum = 0;
  std::uint64_t squares = 0;
  // Starts at the largest code, so that the first code read replaces it.
  std::uint16_t low = 0xFFFF;
  std::uint16_t high = 0;
  std::uint64_t clipped = 0;
};

}  // namespace

void StreamedMeter::CloseSegment(double samplingHz) {
  const std::size_t count = segmentVolts_.size();
  if (count == 0) return;
  // Its slots from its first sample, end to end.
  const std::int64_t from = segmentSlots_.front();
  // Slots from the segment's first sample to its last, holes included.
  const auto span = static_cast<std::size_t>(segmentSlots_.back() - from + 1);
  // Taken only when at least LeastFilled of its slots hold a sample and its span rounds up to
  // SegmentSlots; otherwise its samples are dropped, as its bins would differ from the others'.
  const bool whole = static_cast<double>(count) >= LeastFilled * static_cast<double>(Segment) &&
                     std::bit_ceil(span) == SegmentSlots;
  if (whole) {
    // Rebased so that the segment's first sample sits at slot 0.
    for (std::int64_t& slot : segmentSlots_) slot -= from;
    const bool even = span == count;
    const SampleTimes times(samplingHz, even ? std::span<const std::int64_t>() : segmentSlots_);
    const std::span<const double> rms = transform_.RmsAmplitudes(segmentVolts_, times, true);
    // Sized by the first segment taken after Measure clears it.
    if (power_.size() != rms.size()) power_.assign(rms.size(), 0.0);
    // Powers add, so the final spectrum is an RMS averaged over segments in power.
    for (std::size_t k = 0; k < rms.size(); ++k) power_[k] += rms[k] * rms[k];
    ++segments_;
    // A single segment whose holes make large images is enough to withhold the spectral peak at
    // the end.
    if (transform_.LargestImage() >= HighestImage) imagesHigh_ = true;
    if (const std::optional<SpectrumPeak> peak = transform_.Peak(samplingHz)) {
      peaks_.push_back(*peak);
    }
  }
  segmentVolts_.clear();
  segmentSlots_.clear();
}

const Analysis& StreamedMeter::Measure(const LongSignal& signal, SampleSpan span, bool timesKnown,
                                       const PassProgress& progress) {
  const std::uint64_t count = span.Count();
  if (count == 0) throw std::invalid_argument("aucun échantillon à mesurer");
  const double samplingHz = signal.Details().frequency;
  if (!(samplingHz > 0)) throw std::invalid_argument("fréquence d'échantillonnage nulle");
  const SignalScale scale = signal.Scale();
  const LongTimes& times = signal.Times();
  // Reused from call to call, which is why the result holds only until the next call.
  Analysis& analysis = analysis_;
  Measurements& figures = analysis.figures;
  figures = Measurements{};
  figures.samples = count;
  analysis.spectrum.binHz = 0;
  analysis.spectrum.dbv.clear();
  power_.clear();
  segments_ = 0;
  peaks_.clear();
  imagesHigh_ = false;
  segmentVolts_.clear();
  segmentSlots_.clear();
  segment_ = 0;

  CodeSums codes;
  // Slots throughout are counted from this period, the range's first.
  const std::int64_t firstPeriod = times.PeriodOf(span.first);
  std::uint64_t gapCount = 0;
  PulseSums pulses;
  bool periodic = true;
  std::vector<double> partPeriods;
  for (std::uint64_t at = span.first; at < span.end;) {
    // Called before each part with the samples done so far.
    if (progress && !progress(at - span.first, count)) throw PassCancelled();
    const auto n = static_cast<std::size_t>(std::min(PartSamples, span.end - at));
    codes_.resize(n);
    signal.Read(at, codes_);
    CodeSums part;
    for (const std::uint16_t code : codes_) {
      part.sum += code;
      part.squares += static_cast<std::uint64_t>(code) * code;
      part.low = std::min(part.low, code);
      part.high = std::max(part.high, code);
      part.clipped += scale.Clipped(code);
    }
    codes.sum += part.sum;
    codes.squares += part.squares;
    codes.low = std::min(codes.low, part.low);
    codes.high = std::max(codes.high, part.high);
    codes.clipped += part.clipped;
    // Without known times only the code figures are worked out.
    if (!timesKnown) {
      at += n;
      continue;
    }

    // A gap before the part's first sample lies between it and the part
    // before: it is the range's, but moves none of this part's slots.
    const std::vector<PacingGap> gaps = times.GapsAmong(at == span.first ? at + 1 : at, at + n);
    gapCount += gaps.size();
    slots_.resize(n);
    // Finds the first gap strictly after the part's first sample. A gap at `at` itself is counted
    // in gapCount but shifts no slot here, as PeriodOf(at) already includes it.
    auto gap = std::upper_bound(gaps.begin(), gaps.end(), at,
                                [](std::uint64_t i, const PacingGap& g) { return i < g.index; });
    std::int64_t lost = 0;
    for (std::size_t k = 0; k < n; ++k) {
      // Example: a gap of 2 periods at at + 3 puts samples 0, 1, 2 on slots 0, 1, 2 and sample 3
      // on slot 5.
      for (; gap != gaps.end() && gap->index <= at + k; ++gap) lost += gap->periods;
      slots_[k] = static_cast<std::int64_t>(k) + lost;
    }
    const bool even = lost == 0;
    volts_.resize(n);
    for (std::size_t k = 0; k < n; ++k) volts_[k] = scale.Volts(codes_[k]);

    // State levels come from this part's own extremes, so levels that drift across the range are
    // followed part by part.
    if (n >= 2) {
      const SampleTimes partTimes(samplingHz, even ? std::span<const std::int64_t>() : slots_);
      const StateLevels levels =
          FindStateLevels(volts_, scale.Volts(part.low), scale.Volts(part.high));
      pulses_.Measure(volts_, partTimes, levels);
      const PulseSums& sums = pulses_.Sums();
      if (sums.cycles > 0) {
        if (!sums.periodic) periodic = false;
        // Each part's mean period is kept for the agreement check after the loop.
        partPeriods.push_back(sums.seconds / sums.cycles);
        pulses.seconds += sums.seconds;
        pulses.cycles += sums.cycles;
        pulses.highSeconds += sums.highSeconds;
        pulses.highs += sums.highs;
        pulses.riseSeconds += sums.riseSeconds;
        pulses.rises += sums.rises;
        pulses.fallSeconds += sums.fallSeconds;
        pulses.falls += sums.falls;
      }
    }

    // The part's first period relative to the range; slots_ counts from the part's start.
    const std::int64_t partPeriod = times.PeriodOf(at) - firstPeriod;
    for (std::size_t k = 0; k < n; ++k) {
      const std::int64_t slot = partPeriod + slots_[k];
      // Example: slot 2 × Segment + 5 goes to segment 2 at offset 5. Leaving a segment closes it,
      // and it is kept only if it is whole.
      if (slot / Segment != segment_) {
        CloseSegment(samplingHz);
        segment_ = slot / Segment;
      }
      segmentVolts_.push_back(volts_[k]);
      segmentSlots_.push_back(slot - segment_ * Segment);
    }
    at += n;
  }
  if (progress && !progress(count, count)) throw PassCancelled();
  // The last segment counts only when the range spans it whole.
  const std::int64_t slotsSpanned = times.PeriodOf(span.end - 1) - firstPeriod + 1;
  if (timesKnown && slotsSpanned == (segment_ + 1) * Segment) CloseSegment(samplingHz);

  const auto samples = static_cast<double>(count);
  const double meanCode = static_cast<double>(codes.sum) / samples;
  const double meanSquareCode = static_cast<double>(codes.squares) / samples;
  // Volts are a step per code from the middle code: v = s (c - m).
  const double step = scale.StepVolts();
  // Example: 12 bits give a middle code of 2048.
  const double middle = static_cast<double>(1u << (scale.bits - 1));
  figures.minVolts = scale.Volts(codes.low);
  figures.maxVolts = scale.Volts(codes.high);
  figures.peakToPeakVolts = figures.maxVolts - figures.minVolts;
  figures.meanVolts = step * (meanCode - middle);
  // E[c²] − 2m E[c] + m² is E[(c − m)²], so no per-sample volts are needed. The max guards against
  // a rounding below zero.
  figures.rmsVolts =
      step * std::sqrt(std::max(0.0, meanSquareCode - 2 * middle * meanCode + middle * middle));
  figures.acRmsVolts = step * std::sqrt(std::max(0.0, meanSquareCode - meanCode * meanCode));
  figures.clipped = codes.clipped;
  if (!timesKnown) return analysis;

  // Example: 1000 samples spanning 1003 periods report 3 lost.
  figures.lostPeriods = slotsSpanned - static_cast<std::int64_t>(count);
  figures.gapCount = gapCount;

  if (periodic && pulses.cycles > 0) {
    const double period = pulses.seconds / pulses.cycles;
    // The frequency is reported only when every part's mean period lies within MostJitter of the
    // overall mean.
    const bool agree = std::all_of(partPeriods.begin(), partPeriods.end(), [&](double p) {
      return std::abs(p - period) <= MostJitter * period;
    });
    if (agree && period > 0) {
      figures.periodSeconds = period;
      figures.frequencyHz = 1 / period;
      if (pulses.highs > 0) {
        figures.dutyCycle = pulses.highSeconds / static_cast<double>(pulses.highs) / period;
      }
      // Edges faster than MinimumTransitionPeriods sampling periods cannot be resolved and are not
      // reported.
      const double shortest = MinimumTransitionPeriods / samplingHz;
      if (pulses.rises > 0) {
        const double rise = pulses.riseSeconds / static_cast<double>(pulses.rises);
        if (rise >= shortest) figures.riseSeconds = rise;
      }
      if (pulses.falls > 0) {
        const double fall = pulses.fallSeconds / static_cast<double>(pulses.falls);
        if (fall >= shortest) figures.fallSeconds = fall;
      }
    }
  }

  if (segments_ == 0) return analysis;
  const double binHz = samplingHz / static_cast<double>(SegmentSlots);
  analysis.spectrum.binHz = binHz;
  analysis.spectrum.dbv.resize(power_.size());
  std::vector<double>& rms = power_;
  // The mean power of each bin over the segments, back to RMS volts.
  for (double& bin : rms) bin = std::sqrt(bin / static_cast<double>(segments_));
  // Bin 0 takes the whole range's mean, not the segments' means.
  rms[0] = std::abs(figures.meanVolts);
  for (std::size_t k = 0; k < rms.size(); ++k) analysis.spectrum.dbv[k] = Dbv(rms[k]);
  figures.spectrumSpanSeconds =
      static_cast<double>(segments_) * static_cast<double>(SegmentSlots) / samplingHz;
  if (imagesHigh_ || rms.size() < 2) return analysis;
  const auto largest = std::max_element(rms.begin() + 1, rms.end());
  if (!(*largest > FloorVolts)) return analysis;
  const double peakBin = static_cast<double>(largest - rms.begin());
  // The segments whose own peak is this one, within its main lobe.
  double hz = 0;
  std::size_t agreeing = 0;
  for (const SpectrumPeak& peak : peaks_) {
    // Only segments whose own peak lies within PeakClearance bins of the averaged peak are
    // averaged, which places the peak between bins.
    if (std::abs(peak.hz / binHz - peakBin) <= PeakClearance) {
      hz += peak.hz;
      ++agreeing;
    }
  }
  // With none of them agreeing, the bin's own frequency is used.
  hz = agreeing > 0 ? hz / static_cast<double>(agreeing) : peakBin * binHz;
  // A peak closer than PeakClearance bins to 0 Hz or to half the sampling frequency is not
  // reported.
  if (hz >= PeakClearance * binHz && hz <= samplingHz / 2 - PeakClearance * binHz) {
    figures.spectrumPeakHz = hz;
    figures.spectrumPeakDbv = Dbv(*largest);
  }
  return analysis;
}

}  // namespace carvelo
