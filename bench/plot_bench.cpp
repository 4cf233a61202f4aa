// Cost of drawing a whole stored signal of 200000 samples in the plot window,
// against drawing every sample as one line series in the same chart, in the
// same process. Both are rendered offscreen into a pixmap of the same size;
// each figure is the best of several runs. A redraw is what a zoom costs: the
// view takes its new time range (the plot window decimates afresh for it, the
// plain series maps all its points again), then it is painted. A second table
// times the same redraw with the measurements panel shown, then with the
// spectrum as well, both measured afresh for the new time in view.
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
#include <functional>
#include <numbers>
#include <random>

#include "signal/decimation.h"
#include "signal/signal_scale.h"
#include "signal/signal_table.h"
#include "windows/look.h"
#include "windows/plot_window.h"

namespace {

using namespace carvelo;
using Clock = std::chrono::steady_clock;

constexpr int Runs = 7;
constexpr std::uint32_t Frequency = 25000;

// Best of `Runs`, in milliseconds; `prepare` runs untimed before each run.
double BestMilliseconds(const std::function<void()>& prepare, const std::function<void()>& run) {
  double best = 1e300;
  for (int i = 0; i < Runs; ++i) {
    prepare();
    const auto start = Clock::now();
    run();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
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

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  UseClassicLook(application);
  StoreTestSignal();

  TPlotWindow window(nullptr);
  window.show();
  if (!QTest::qWaitForWindowExposed(&window)) return 1;
  auto* decimatedView = window.findChild<QChartView*>("View1");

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
  naiveView.resize(decimatedView->size());
  naiveView.show();
  if (!QTest::qWaitForWindowExposed(&naiveView)) return 1;

  const double duration = static_cast<double>(SampleCount) / Frequency;
  struct View {
    const char* name;
    double low;
    double high;
  };
  const View views[] = {{"full view (8 s)", 0.0, duration},
                        {"10x zoom (0.8 s)", 0.45 * duration, 0.55 * duration}};

  std::printf("Drawing 200000 samples, %dx%d pixels offscreen, best of %d\n\n",
              decimatedView->width(), decimatedView->height(), Runs);
  std::printf(
      "| view             | points drawn | decimate ms | decimated redraw ms "
      "| every sample ms | ratio |\n");
  std::printf(
      "|------------------|--------------|-------------|---------------------"
      "|-----------------|-------|\n");
  const auto samples = std::span<const std::uint16_t>(SignalTable).subspan(FirstSampleIndex);
  for (const View& view : views) {
    // Each run first narrows the view a little, so that the timed range is new.
    const auto redraw = [&](const std::function<void(double, double)>& show,
                            QChartView* chartView) {
      return BestMilliseconds([&] { show(view.low + (view.high - view.low) * 1e-6, view.high); },
                              [&] {
                                show(view.low, view.high);
                                chartView->grab();
                              });
    };
    const auto columns = static_cast<std::size_t>(
        std::ceil(decimatedView->chart()->plotArea().width() * decimatedView->devicePixelRatioF()));
    std::size_t drawn = 0;
    const double decimate = BestMilliseconds(
        [] {},
        [&] {
          drawn =
              MinMaxDecimate(samples, view.low * Frequency, view.high * Frequency, columns).size();
        });
    const double decimated =
        redraw([&](double low, double high) { window.ShowTimes(low, high); }, decimatedView);
    const double naive =
        redraw([&](double low, double high) { naiveAxis->setRange(low, high); }, &naiveView);
    std::printf("| %-16s | %12zu | %11.2f | %19.2f | %15.2f | %5.1f |\n", view.name, drawn,
                decimate, decimated, naive, naive / decimated);
  }

  std::printf("\nThe same redraw with the window's measurements and spectrum shown\n\n");
  std::printf("| view             | shown                 | redraw ms |\n");
  std::printf("|------------------|-----------------------|-----------|\n");
  struct Shown {
    const char* name;
    bool spectrum;
  };
  window.findChild<QAction*>("Measures")->setChecked(true);
  for (const Shown shown : {Shown{"Mesures", false}, Shown{"Mesures et Spectre", true}}) {
    window.findChild<QAction*>("SpectrumShown")->setChecked(shown.spectrum);
    for (const View& view : views) {
      // With the spectrum shown, the new time is measured and its spectrum
      // drawn in place of the curve.
      const double best = BestMilliseconds(
          [&] { window.ShowTimes(view.low + (view.high - view.low) * 1e-6, view.high); },
          [&] {
            window.ShowTimes(view.low, view.high);
            window.grab();
          });
      std::printf("| %-16s | %-21s | %9.2f |\n", view.name, shown.name, best);
    }
  }
  return 0;
}
