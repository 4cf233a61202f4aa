// Cost of drawing a whole stored signal of 200000 samples in the plot window
// at 1600 × 960, rendered offscreen.
//
// The first table sets the window's curve (min-max per pixel column) against
// every sample as one line series in a chart of the same size. The second
// times each kind of view change as a user makes it, with the measurements
// panel shown, then with the spectrum as well: "redrawn" from the key or the
// call to the window painted afresh, "figures" from the same moment to the
// panel and the spectrum showing the new time in view, measured on their
// own thread meanwhile; "thread" is the processor time the window's thread
// spent on the redraw, which waits for a processor on a busy machine leave
// out. Each figure is the median of several runs, the slowest beside it.
//
// Then a one-hour recording at 50000 Hz (a 360 MB WAV with four million
// gaps, made in FOLDER, the system's temporary folder by default): opened in
// the window and drawn whole against reading the file once with cat, warm
// cache; the program's own memory (anonymous) with the hour shown; and each
// view change on it, from the whole hour down to single samples, the figures
// of a second in view following. build/bench/carvelo-plot-bench [FOLDER]
#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QLineSeries>
#include <QPixmap>
#include <QValueAxis>
#include <QtTest/QTest>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <numbers>
#include <random>
#include <vector>

#include "files/long_signal_file.h"
#include "hour_recording.h"
#include "signal/decimation.h"
#include "signal/signal_scale.h"
#include "signal/signal_table.h"
#include "windows/look.h"
#include "windows/plot_window.h"

namespace {

using namespace carvelo;
using Clock = std::chrono::steady_clock;

constexpr int Runs = 9;
constexpr std::uint32_t Frequency = 25000;
const QSize WindowSize(1600, 960);

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

// The processor time this thread has used, in milliseconds: on a machine
// shared with other work, what a redraw costs apart from the waits for a
// processor.
double ThreadMilliseconds() {
  timespec now{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

struct Spread {
  double median = 0.0;
  double slowest = 0.0;
};

Spread SpreadOf(std::vector<double> runs) {
  std::sort(runs.begin(), runs.end());
  return {runs[runs.size() / 2], runs.back()};
}

// A 50 Hz sine of nearly full scale with a little noise, clipped at the top.
void StoreTestSignal() {
  SignalTable[RangeFactorIndex] = 1;
  SignalTable[ResolutionFactorIndex] = 1;
  SignalInfo.frequency = Frequency;
  std::mt19937 noise(50);
  std::normal_distribution<double> jitter(0.0, 6.0);
  for (std::size_t i = 0; i < SampleCount; ++i) {
    const double code =
        2048.0 +
        2200.0 * std::sin(2.0 * std::numbers::pi * 50.0 * static_cast<double>(i) / Frequency) +
        jitter(noise);
    SignalTable[FirstSampleIndex + i] = static_cast<std::uint16_t>(std::clamp(code, 0.0, 4095.0));
  }
}

void CompareWithEverySample(TPlotWindow& window, QChartView& decimatedView) {
  // The same chart with every sample in one series, at the same size.
  const SignalScale scale = StoredSignalScale();
  QList<QPointF> everySample;
  everySample.reserve(SampleCount);
  for (std::size_t i = 0; i < SampleCount; ++i) {
    everySample.append(
        {static_cast<double>(i) / Frequency, scale.Volts(SignalTable[FirstSampleIndex + i])});
  }
  auto* naiveChart = new QChart;
  naiveChart->legend()->hide();
  auto* naiveAxis = new QValueAxis;
  auto* voltAxis = new QValueAxis;
  voltAxis->setRange(-scale.rangeVolts, scale.rangeVolts);
  naiveChart->addAxis(naiveAxis, Qt::AlignBottom);
  naiveChart->addAxis(voltAxis, Qt::AlignLeft);
  auto* naiveSeries = new QLineSeries;
  naiveSeries->setPen(QPen(QColor(0, 0, 160), 1));
  naiveChart->addSeries(naiveSeries);
  naiveSeries->attachAxis(naiveAxis);
  naiveSeries->attachAxis(voltAxis);
  naiveSeries->replace(everySample);
  QChartView naiveView(naiveChart);
  naiveView.resize(decimatedView.size());
  naiveView.show();
  if (!QTest::qWaitForWindowExposed(&naiveView)) return;

  const double duration = static_cast<double>(SampleCount) / Frequency;
  struct View {
    const char* name;
    double low;
    double high;
  };
  const View views[] = {{"full view (8 s)", 0.0, duration},
                        {"10x zoom (0.8 s)", 0.45 * duration, 0.55 * duration}};

  std::printf("Drawing 200000 samples, the chart %dx%d pixels offscreen, median of %d\n\n",
              decimatedView.width(), decimatedView.height(), Runs);
  std::printf(
      "| view             | points drawn | decimate ms | decimated redraw ms "
      "| every sample ms | ratio |\n");
  std::printf(
      "|------------------|--------------|-------------|---------------------"
      "|-----------------|-------|\n");
  const auto samples = std::span<const std::uint16_t>(SignalTable).subspan(FirstSampleIndex);
  const auto columns = static_cast<std::size_t>(
      std::ceil(decimatedView.chart()->plotArea().width() * decimatedView.devicePixelRatioF()));
  for (const View& view : views) {
    // Each run first narrows the view a little, so that the timed range is new.
    const auto redraw = [&](const std::function<void(double, double)>& show, QWidget& shown) {
      std::vector<double> runs;
      for (int i = 0; i < Runs; ++i) {
        show(view.low + (view.high - view.low) * 1e-6, view.high);
        const auto start = Clock::now();
        show(view.low, view.high);
        shown.grab();
        runs.push_back(Milliseconds(start, Clock::now()));
      }
      return SpreadOf(runs).median;
    };
    std::size_t drawn = 0;
    std::vector<double> decimateRuns;
    for (int i = 0; i < Runs; ++i) {
      const auto start = Clock::now();
      drawn = MinMaxDecimate(samples, view.low * Frequency, view.high * Frequency, columns).size();
      decimateRuns.push_back(Milliseconds(start, Clock::now()));
    }
    const double decimated =
        redraw([&](double low, double high) { window.ShowTimes(low, high); }, decimatedView);
    const double naive =
        redraw([&](double low, double high) { naiveAxis->setRange(low, high); }, naiveView);
    std::printf("| %-16s | %12zu | %11.2f | %19.2f | %15.2f | %5.1f |\n", view.name, drawn,
                SpreadOf(decimateRuns).median, decimated, naive, naive / decimated);
  }
}

// A view change as a user makes it: `prepare` untimed, then `change`.
struct Change {
  const char* name;
  std::function<void()> prepare;
  std::function<void()> change;
};

void TimeViewChanges(TPlotWindow& window, const char* shown, const std::vector<Change>& changes,
                     int runs = Runs) {
  for (const Change& change : changes) {
    std::vector<double> redrawn;
    std::vector<double> processor;
    std::vector<double> figures;
    for (int i = 0; i < runs; ++i) {
      change.prepare();
      window.WaitForFigures();
      window.grab();
      if (QApplication::activeWindow() != &window) std::abort();
      const auto start = Clock::now();
      const double used = ThreadMilliseconds();
      change.change();
      window.grab();
      redrawn.push_back(Milliseconds(start, Clock::now()));
      processor.push_back(ThreadMilliseconds() - used);
      window.WaitForFigures();
      figures.push_back(Milliseconds(start, Clock::now()));
    }
    const Spread redraw = SpreadOf(redrawn);
    const Spread follow = SpreadOf(figures);
    std::printf("| %-18s | %-27s | %10.2f | %7.2f | %9.2f | %10.2f | %7.2f |\n", shown, change.name,
                redraw.median, redraw.slowest, SpreadOf(processor).median, follow.median,
                follow.slowest);
  }
}

void PrintChangesHeader(const TPlotWindow& window, const char* what, int runs) {
  std::printf("\nView changes of the %dx%d window on %s, median and slowest of %d\n\n",
              window.width(), window.height(), what, runs);
  std::printf(
      "| shown              | change                      | redrawn ms | slowest "
      "| thread ms | figures ms | slowest |\n");
  std::printf(
      "|--------------------|-----------------------------|------------|---------"
      "|-----------|------------|---------|\n");
}

// The hour opened in the window (file, pass and whole view drawn) against
// cat, then its view changes.
int TimeHour(TPlotWindow& window, const std::filesystem::path& folder) {
  using namespace carvelo::bench;
  std::filesystem::create_directories(folder);
  const std::string wav = (folder / "hour.wav").string();
  std::fprintf(stderr, "Making the hour in %s...\n", folder.c_str());
  const Recording hour(HourSamples);
  WriteWav(wav, hour, Totals(hour));
  Run({"cat", wav});
  const Cost once = BestRun(5, {"cat", wav});

  window.findChild<QAction*>("Measures")->setChecked(false);
  window.findChild<QAction*>("SpectrumShown")->setChecked(false);
  // The 200000-sample signal is shown first, as when the hour is opened after it.
  SignalInfo.source.reset();
  window.ShowSignal();
  window.grab();
  const double before = AnonymousMegabytes();
  double peak = before;
  std::vector<double> opens;
  std::vector<double> drawn;
  for (int run = 0; run < 3; ++run) {
    SignalInfo.source.reset();
    window.ShowSignal();
    window.grab();
    const auto start = Clock::now();
    std::shared_ptr<const LongSignal> signal =
        OpenLongSignal(wav, [&](std::uint64_t, std::uint64_t) {
          peak = std::max(peak, AnonymousMegabytes());
          return true;
        });
    opens.push_back(Milliseconds(start, Clock::now()));
    SignalInfo.source = signal;
    window.ShowSignal();
    window.grab();
    drawn.push_back(Milliseconds(start, Clock::now()));
    peak = std::max(peak, AnonymousMegabytes());
  }
  const double bytes = static_cast<double>(std::filesystem::file_size(wav));
  const double bound = 100.0 + 2.0 * HourSamples / 64 / 1048576;
  std::printf(
      "\nThe hour at 50000 Hz (%.0f bytes, %llu gaps) opened in the window and drawn whole, "
      "warm cache, best of 3, ms; the program's own memory at its most, beyond the window's "
      "before, MB\n\n",
      bytes, static_cast<unsigned long long>(window.Shown().Times().GapCount()));
  std::printf("| cat   | opened | drawn whole | ratio | own MB | bound MB |\n");
  std::printf("|-------|--------|-------------|-------|--------|----------|\n");
  const double best = *std::min_element(drawn.begin(), drawn.end());
  std::printf("| %5.0f | %6.0f | %11.0f | %5.2f | %6.1f | %8.1f |\n", once.wall,
              *std::min_element(opens.begin(), opens.end()), best, best / once.wall, peak - before,
              bound);

  auto* view = window.findChild<QChartView*>("View1");
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return 1;
  const double duration = window.Shown().Duration();
  const double middle = duration / 2;
  const auto key = [view](Qt::Key pressed) {
    return [view, pressed] { QTest::keyClick(view, pressed); };
  };
  const auto times = [&window](double low, double high) {
    return [&window, low, high] { window.ShowTimes(low, high); };
  };
  const auto whole = [&window] { window.ShowWholeSignal(); };
  const auto cursorPicked = [&window, view, middle] {
    window.ShowTimes(middle, middle + 0.02);
    window.SetCursors(middle + 0.005, middle + 0.015);
    QTest::keyClick(view, Qt::Key_Tab);
  };
  PrintChangesHeader(window, "the hour", Runs);
  TimeViewChanges(
      window, "the curve",
      {{"+ on the whole hour", whole, key(Qt::Key_Plus)},
       {"- to the whole hour", times(0.1 * duration, 0.9 * duration), key(Qt::Key_Minus)},
       {"Right on 80 % of it", times(0.1 * duration, 0.9 * duration), key(Qt::Key_Right)},
       {"Home from 80 % of it", times(0.1 * duration, 0.9 * duration), key(Qt::Key_Home)},
       {"+ on a minute", times(middle, middle + 60), key(Qt::Key_Plus)},
       {"Right on a second", times(middle, middle + 1), key(Qt::Key_Right)},
       {"Right on 20 ms", times(middle, middle + 0.02), key(Qt::Key_Right)},
       {"+ on 1 ms (50 samples)", times(middle, middle + 0.001), key(Qt::Key_Plus)},
       {"cursor 1 moved by Right", cursorPicked, key(Qt::Key_Right)},
       {"Home from 20 ms", times(middle, middle + 0.02), key(Qt::Key_Home)},
       {"the whole hour from 1 ms", times(middle, middle + 0.001), whole}});
  window.findChild<QAction*>("Measures")->setChecked(true);
  TimeViewChanges(window, "Mesures",
                  {{"Right on a second", times(middle, middle + 1), key(Qt::Key_Right)},
                   {"Right on 20 ms", times(middle, middle + 0.02), key(Qt::Key_Right)}});
  window.findChild<QAction*>("Measures")->setChecked(false);
  SignalInfo.source.reset();
  std::filesystem::remove_all(folder);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  UseClassicLook(application);
  StoreTestSignal();

  TPlotWindow window(nullptr);
  window.resize(WindowSize);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  auto* view = window.findChild<QChartView*>("View1");
  CompareWithEverySample(window, *view);
  // Active again after the other chart, for the toolbar's shortcuts.
  window.activateWindow();
  if (!QTest::qWaitForWindowActive(&window)) return 1;

  const double duration = static_cast<double>(SampleCount) / Frequency;
  const auto key = [](QWidget* target, Qt::Key pressed,
                      Qt::KeyboardModifiers modifiers = Qt::NoModifier) {
    return [target, pressed, modifiers] { QTest::keyClick(target, pressed, modifiers); };
  };
  const auto times = [&window](double low, double high) {
    return [&window, low, high] { window.ShowTimes(low, high); };
  };
  const auto whole = [&window] { window.ShowWholeSignal(); };
  const auto cursorPicked = [&window, view, duration] {
    window.ShowWholeSignal();
    window.SetCursors(duration / 3, 2 * duration / 3);
    // Tab from the view to cursor 1.
    QTest::keyClick(view, Qt::Key_Tab);
  };

  PrintChangesHeader(window, "the whole signal", Runs);
  window.findChild<QAction*>("Measures")->setChecked(true);
  TimeViewChanges(
      window, "Mesures",
      {{"+ on the whole signal", whole, key(view, Qt::Key_Plus)},
       {"- to the whole signal", times(0.1 * duration, 0.9 * duration), key(view, Qt::Key_Minus)},
       {"Right on 80 % of it", times(0.1 * duration, 0.9 * duration), key(view, Qt::Key_Right)},
       {"Home from 80 % of it", times(0.1 * duration, 0.9 * duration), key(view, Qt::Key_Home)},
       {"cursor 1 moved by Right", cursorPicked, key(view, Qt::Key_Right)}});
  QAction* spectrum = window.findChild<QAction*>("SpectrumShown");
  TimeViewChanges(
      window, "Mesures et Spectre",
      {{"Alt+S, the spectrum shown",
        [&] {
          spectrum->setChecked(false);
          window.ShowWholeSignal();
        },
        key(&window, Qt::Key_S, Qt::AltModifier)},
       {"+ along the frequencies", whole, key(view, Qt::Key_Plus)},
       {"Right along the frequencies",
        [&] {
          window.ShowWholeSignal();
          QTest::keyClick(view, Qt::Key_Plus);
        },
        key(view, Qt::Key_Right)},
       {"another time in view", times(0.0, duration), times(0.1 * duration, 0.9 * duration)}});
  spectrum->setChecked(false);
  const std::filesystem::path folder =
      (argc > 1 ? std::filesystem::path(argv[1]) : std::filesystem::temp_directory_path()) /
      ("carvelo-plot-bench-" + std::to_string(QCoreApplication::applicationPid()));
  return TimeHour(window, folder);
}
