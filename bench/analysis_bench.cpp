// Cost of measuring a whole stored signal of 200000 samples, step by step,
// then of the whole measurement after a zoom: a range of a length met
// before (its FFT plan kept) and of a new length; then of "carvelo mesures"
// on a file whose acquisition lost periods in 5000 gaps beside the same
// signal taken without a gap. Each figure is the best and the median of
// several runs, and the best of the processor time they took.
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/amplitude.h"
#include "analysis/converter_quality.h"
#include "analysis/harmonic_fit.h"
#include "analysis/measurements.h"
#include "analysis/signal_meter.h"
#include "analysis/sine_fit.h"
#include "analysis/spectrum.h"
#include "analysis/state_levels.h"
#include "analysis/transitions.h"
#include "command_line/measures_command.h"
#include "files/signal_file.h"
#include "signal/signal_scale.h"

namespace {

using namespace carvelo;
using Clock = std::chrono::steady_clock;

constexpr int Runs = 15;
constexpr std::size_t Samples = 200'000;
constexpr double SamplingHz = 25'000;

struct Timing {
  double best;
  double median;
  double processor;
};

// This thread's processor time: on a machine shared with other work, what
// the measurement itself costs, without the time spent waiting for a core.
double ProcessorMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// `prepare` runs untimed before each run.
Timing Milliseconds(const std::function<void()>& prepare, const std::function<void()>& run) {
  std::vector<double> runs;
  double processor = 1e300;
  for (int i = 0; i < Runs; ++i) {
    prepare();
    const auto start = Clock::now();
    const double startProcessor = ProcessorMilliseconds();
    run();
    processor = std::min(processor, ProcessorMilliseconds() - startProcessor);
    runs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  std::sort(runs.begin(), runs.end());
  return {runs.front(), runs[runs.size() / 2], processor};
}

void Row(const char* step, Timing timing) {
  std::printf("| %-44s | %7.2f | %9.2f | %12.2f |\n", step, timing.best, timing.median,
              timing.processor);
}

// A 1234,5 Hz sine of 9,5 V taken at 50000 Hz, 12 bits on ±10 V, one
// period lost at each of `gaps` samples spread at random: the samples after
// a gap at their true times.
StoredSignal SineWithGaps(std::size_t gaps) {
  std::vector<bool> after(SampleCount);
  std::mt19937 generator(9);
  std::uniform_int_distribution<std::size_t> place(1, SampleCount - 1);
  for (std::size_t placed = 0; placed < gaps;) {
    const std::size_t at = place(generator);
    if (!after[at]) {
      after[at] = true;
      ++placed;
    }
  }
  const SignalScale scale{10, 12};
  StoredSignal signal;
  signal.table.assign(SampleCount + FirstSampleIndex, 0);
  signal.table[RangeFactorIndex] = 1;
  signal.table[ResolutionFactorIndex] = 1;
  signal.frequency = 50'000;
  signal.origin = "simulated sine:1234.5:9.5";
  signal.acquiredAt = "2026-12-15T09:30:00Z";
  OperationReport report;
  std::int64_t lost = 0;
  for (std::size_t i = 0; i < SampleCount; ++i) {
    if (after[i]) {
      report.gaps.push_back({i, 1});
      ++lost;
    }
    const double t = static_cast<double>(static_cast<std::int64_t>(i) + lost) / 50'000;
    const double volts = 9.5 * std::sin(2 * std::numbers::pi * 1234.5 * t);
    signal.table[FirstSampleIndex + i] = static_cast<std::uint16_t>(
        std::clamp(std::floor(volts / scale.StepVolts()) + 2048, 0.0, 4095.0));
  }
  report.lostPeriods = lost;
  report.nominal = NominalDuration(50'000);
  report.measured = NominalDuration(50'000, SampleCount + static_cast<std::uint64_t>(lost));
  report.clockPpm = 0.0;
  signal.report = report;
  return signal;
}

void Header(const char* first) {
  std::printf("| %-44s | best ms | median ms | best CPU ms |\n", first);
  std::printf(
      "|----------------------------------------------|---------|-----------|--------------|\n");
}

}  // namespace

int main() {
  // A 1234,5 Hz sine of 9,5 V on ±10 V, 12 bits, with 2 mV of noise.
  const SignalScale scale{10, 12};
  std::mt19937 generator(5);
  std::normal_distribution<double> noise(0, 0.002);
  std::vector<std::uint16_t> codes(Samples);
  for (std::size_t n = 0; n < Samples; ++n) {
    const double volts =
        9.5 * std::sin(2 * std::numbers::pi * 1234.5 * static_cast<double>(n) / SamplingHz) +
        noise(generator);
    codes[n] = static_cast<std::uint16_t>(
        std::clamp(std::floor(volts / scale.StepVolts()) + 2048, 0.0, 4095.0));
  }
  std::vector<double> volts(Samples);
  for (std::size_t n = 0; n < Samples; ++n) volts[n] = scale.Volts(codes[n]);
  const SampleTimes times{SamplingHz};

  std::printf("Measuring %zu samples of a 12-bit sine, best and median of %d runs\n\n", Samples,
              Runs);
  Header("step");

  AmplitudeFigures amplitude;
  PulseMeter pulses;
  Row("amplitudes and clipping",
      Milliseconds(
          [] {}, [&] { amplitude = MeasureAmplitude(volts, scale.Volts(0), scale.Volts(4095)); }));
  Row("state levels, crossings, period and edges",
      Milliseconds([] {},
                   [&] {
                     const StateLevels levels =
                         FindStateLevels(volts, amplitude.minVolts, amplitude.maxVolts);
                     pulses.Measure(volts, times, levels);
                   }));
  SpectrumTransform transform;
  std::vector<double> dbv;
  Row("spectrum: FFT and flat-top, plan kept",
      Milliseconds([] {},
                   [&] {
                     const std::span<const double> rms = transform.RmsAmplitudes(volts, times);
                     dbv.assign(rms.begin(), rms.end());
                   }));
  Row("spectrum in dBV", Milliseconds([] {},
                                      [&] {
                                        for (double& bin : dbv) bin = Dbv(bin);
                                      }));
  Row("spectrum: the same with a fresh plan", Milliseconds([] {},
                                                           [&] {
                                                             SpectrumTransform fresh;
                                                             fresh.RmsAmplitudes(volts, times);
                                                           }));
  transform.RmsAmplitudes(volts, times);
  const double startHz = transform.Peak(SamplingHz)->hz;
  std::vector<double> residual;
  std::optional<SineFit> fit;
  std::optional<HarmonicFit> harmonics;
  Row("peak placed between bins", Milliseconds([] {}, [&] { transform.Peak(SamplingHz); }));
  Row("four-parameter sine fit and residual",
      Milliseconds([] {}, [&] { fit = FitSine(volts, times, startHz, &residual); }));
  Row("harmonics 2 to 10 fitted to the residual",
      Milliseconds([] {}, [&] { harmonics = FitHarmonics(residual, times, fit->frequencyHz); }));
  Row("residual's spectrum and converter figures",
      Milliseconds([] {},
                   [&] {
                     const std::span<const double> rms = transform.RmsAmplitudes(residual, times);
                     MeasureConverter(*fit, harmonics,
                                      *std::max_element(rms.begin() + 1, rms.end()), 20);
                   }));

  Analyzer analyzer;
  Measurements figures;
  Row("everything, from the codes, plan kept",
      Milliseconds([] {}, [&] { figures = analyzer.Analyze(codes, scale, times).figures; }));
  // A zoom: a range of a length not met before, so planned afresh.
  std::size_t zoomed = Samples;
  Row("everything after a zoom to a new length",
      Milliseconds([&] { --zoomed; },
                   [&] { analyzer.Analyze(std::span(codes).first(zoomed), scale, times); }));
  std::printf("\nFitted %.6f Hz, %.6f V; SINAD %.2f dB, ENOB %.3f bits\n",
              figures.sineFrequencyHz.value_or(0), figures.sineAmplitudeVolts.value_or(0),
              figures.sinadDb.value_or(0), figures.enobBits.value_or(0));

  // A fresh analyzer, as the plot window's after start-up: the whole signal,
  // then zooms in, then back out. A new padded length makes its FFT plan (and
  // the first range its buffers) then; once only, so timed once.
  std::printf("\nA fresh analyzer zooming in and back out, each range measured once:\n\n");
  std::printf("| %-44s | ms    | CPU ms |\n", "range (padded length, plan)");
  std::printf("|----------------------------------------------|-------|--------|\n");
  Analyzer zooming;
  struct Zoom {
    std::size_t length;
    const char* plan;
  };
  for (const Zoom zoom :
       {Zoom{200'000, "new"}, Zoom{200'000, "kept"}, Zoom{100'003, "new"}, Zoom{40'000, "new"},
        Zoom{12'345, "new"}, Zoom{100'003, "kept"}, Zoom{199'999, "kept"}}) {
    const auto start = Clock::now();
    const double startProcessor = ProcessorMilliseconds();
    zooming.Analyze(std::span(codes).first(zoom.length), scale, times);
    const double processor = ProcessorMilliseconds() - startProcessor;
    const double wall = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    char name[64];
    std::snprintf(name, sizeof name, "%zu samples (%zu, %s)", zoom.length,
                  std::bit_ceil(zoom.length), zoom.plan);
    std::printf("| %-44s | %5.2f | %6.2f |\n", name, wall, processor);
  }

  // "carvelo mesures FILE": the file read, the whole signal measured, the
  // figures printed, as the command line does it, but for its start-up.
  const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                       ("carvelo-analysis-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  std::printf(
      "\ncarvelo mesures on a 200000-sample CSV taken at 50000 Hz, with and without lost "
      "periods, best and median of %d runs\n\n",
      Runs);
  Header("file");
  Timing withoutGaps{};
  for (const std::size_t gaps : {std::size_t{0}, std::size_t{5000}}) {
    const std::string path = (folder / ("sine-" + std::to_string(gaps) + ".csv")).string();
    WriteSignalFile(path, SineWithGaps(gaps));
    MeasuresOptions options;
    options.file = path;
    std::ostringstream out;
    std::ostringstream err;
    const Timing whole = Milliseconds([&] { out.str(""); },
                                      [&] {
                                        RunMeasures(options, {out, err, nullptr});
                                      });
    const StoredSignal signal = ReadSignalFile(path);
    const MeasuredSignal measured = SignalToMeasure(signal.table, signal);
    SignalMeter meter;
    const Timing alone = Milliseconds([] {},
                                      [&] {
                                        meter.Measure(measured, {0, ExtentOf(measured).end});
                                      });
    char name[64];
    std::snprintf(name, sizeof name, "%zu gaps: read, measure, print", gaps);
    Row(name, whole);
    std::snprintf(name, sizeof name, "%zu gaps: measure alone", gaps);
    Row(name, alone);
    if (gaps == 0) {
      withoutGaps = whole;
    } else {
      std::printf(
          "\nWith %zu gaps against without: %.2f times the time, %.2f times the processor "
          "time (best against best)\n",
          gaps, whole.best / withoutGaps.best, whole.processor / withoutGaps.processor);
    }
  }
  std::filesystem::remove_all(folder);
  return 0;
}
