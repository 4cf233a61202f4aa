/*
 * Draws a spectrum's dBV levels against frequency for a PlotView, and marks its peak with a red
 * triangle and a text item giving its frequency and level. Use sets the analysis and sampling rate
 * that Step, Extent, Snap, FitLevels, Draw and Readout read; an analysis with an empty spectrum is
 * dropped there, so the others need only test for null. Draw fills the trace, thinning it to at
 * most two points per pixel column when the visible bins outnumber twice the columns, then sets
 * the peak mark and its text. The text is placed again whenever either axis changes its range, and
 * hidden when its mark leaves the plot area.
 */
#include "windows/spectrum_view.h"

#include <QGraphicsSimpleTextItem>
#include <QStringList>
#include <QtCharts/QChart>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "analysis/measurements.h"
#include "windows/plot_texts.h"

namespace carvelo {

namespace {

const QColor PeakColour{220, 0, 0};
// Below this span, in dB, the levels take steps finer than 10 dB.
constexpr double FinestTens = 40.0;
// Between the peak's mark and its text, in pixels.
constexpr double PeakTextGap = 8.0;
// Steps across half the rate while no spectrum is there to give its bins.
constexpr double StepsWithoutBins = 1000.0;

}  // namespace

// The peak series is attached to the same two axes as the trace, so its one point is mapped like
// the curve; the text item is a child of the chart.
SpectrumView::SpectrumView(PlotView& view) : view_(view) {
  peak_ = new QScatterSeries;
  peak_->setName(QStringLiteral("Pic"));
  peak_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  peak_->setColor(PeakColour);
  peak_->setBorderColor(PeakColour);
  peak_->setMarkerSize(9);
  view.chart()->addSeries(peak_);
  peak_->attachAxis(view.HorizontalAxis());
  peak_->attachAxis(view.LevelAxis());
  // Over the series, under the legend.
  peakText_ = new QGraphicsSimpleTextItem(view.chart());
  peakText_->setZValue(4.5);
  peakText_->setBrush(PeakColour);
  // Hidden until Draw has a peak to show; PlacePeakText does nothing while it is hidden.
  peakText_->hide();
  for (QValueAxis* axis : {view.HorizontalAxis(), view.LevelAxis()}) {
    // Zooming or panning moves the mark on screen, so the text follows every range change of
    // either axis.
    QObject::connect(axis, &QValueAxis::rangeChanged, view.chart(), [this] { PlacePeakText(); });
  }
}

double SpectrumView::LevelStep(double span, double pixels) const {
  // Decibels read in tens: 20 dB a step where 10 would put the ticks closer
  // than half their usual spacing. A box zoomed to a few tens of decibels
  // takes the finer steps of any axis.
  if (span < FinestTens) return PlotContent::LevelStep(span, pixels);
  // Ten-decibel steps when each gets at least 30 pixels: a 120 dB span over 400 pixels gives 12 ×
  // 30 = 360 ≤ 400, so 10 dB; over 300 pixels, 20 dB.
  return span / 10.0 * 30.0 <= pixels ? 10.0 : 20.0;
}

void SpectrumView::PlacePeakText() {
  // With no point yet, at(0) would be out of range.
  if (!peakText_->isVisible() || peak_->count() == 0) return;
  const QPointF mark = view_.chart()->mapToPosition(peak_->at(0), peak_);
  const QRectF plot = view_.chart()->plotArea();
  const QRectF text = peakText_->boundingRect();
  // To the right of the mark, or to its left near the right edge; below the
  // top of the plot.
  double x = mark.x() + PeakTextGap;
  // Flipped to the left of the mark when it would pass the right edge; the max with plot.left()
  // below keeps it from leaving on the left.
  if (x + text.width() > plot.right()) x = mark.x() - PeakTextGap - text.width();
  // Centred on the mark, kept inside the plot; the max keeps the upper bound above the lower when
  // the plot is shorter than the text, as std::clamp requires.
  const double y = std::clamp(mark.y() - text.height() / 2.0, plot.top(),
                              std::max(plot.top(), plot.bottom() - text.height()));
  peakText_->setPos(std::max(x, plot.left()), y);
  // Once hidden here, the early return skips later range changes, so the text stays hidden until
  // Draw shows it again.
  peakText_->setVisible(plot.contains(mark));
}

void SpectrumView::Use(const Analysis* analysis, double rate) {
  // An empty spectrum counts as none, so the other methods fall back to 0 Hz to half the rate.
  analysis_ = analysis != nullptr && !analysis->spectrum.dbv.empty() ? analysis : nullptr;
  rate_ = rate;
}

void SpectrumView::FitLevels(PlotView& view) {
  if (analysis_ == nullptr) return;
  double loudest = DbvFloor;
  // Bins at or below DbvFloor never pull the bottom down; the bottom starts at 0 dBV.
  double quietest = 0.0;
  for (const double dbv : analysis_->spectrum.dbv) {
    loudest = std::max(loudest, dbv);
    if (dbv > DbvFloor) quietest = std::min(quietest, dbv);
  }
  // Rounded up to a multiple of 20 dB; the tiny offset lifts an exact multiple one step: loudest
  // -13 gives 0, loudest 0 gives 20.
  dbvHigh_ = 20.0 * std::ceil(loudest / 20.0 + 1e-9);
  // At least one step below the top, floored to 20 dB, but no more than 160 dB down: high 0 with
  // quietest -187 gives -200, limited to -160.
  dbvLow_ =
      std::max(20.0 * std::floor(std::min(quietest, dbvHigh_ - 20.0) / 20.0), dbvHigh_ - 160.0);
  view.ShowLevels(dbvLow_, dbvHigh_);
}

void SpectrumView::Clear() {
  peak_->clear();
  peakText_->hide();
}

double SpectrumView::Step() const {
  if (analysis_ == nullptr || analysis_->spectrum.dbv.size() < 2) {
    // Half the rate split into StepsWithoutBins steps: at 48000 Hz, 24 Hz.
    return rate_ / 2.0 / StepsWithoutBins;
  }
  return analysis_->spectrum.binHz;
}

double SpectrumView::Extent() const {
  if (analysis_ == nullptr || analysis_->spectrum.dbv.size() < 2) return rate_ / 2.0;
  // Frequency of the last bin: 1025 bins of 23.4375 Hz reach 1024 × 23.4375 = 24000 Hz.
  return static_cast<double>(analysis_->spectrum.dbv.size() - 1) * Step();
}

double SpectrumView::Snap(double at) const {
  const double bins = Extent() / Step();
  // Rounded to the nearest bin and held between bin 0 and the last.
  return std::clamp(std::round(at / Step()), 0.0, bins) * Step();
}

QString SpectrumView::LevelTitle() const {
  return QStringLiteral("Amplitude (dBV)");
}

AxisUnit SpectrumView::UnitFor(double, double) const {
  return {1.0, 0.0, QStringLiteral("Fréquence (Hz)")};
}

void SpectrumView::Draw(double low, double high, const AxisUnit& unit, std::size_t columns,
                        QList<QPointF>& trace) {
  if (analysis_ == nullptr || analysis_->spectrum.dbv.empty()) {
    trace.clear();
    Clear();
    return;
  }
  const std::vector<double>& dbv = analysis_->spectrum.dbv;
  const double bin = analysis_->spectrum.binHz;
  const double lastBin = static_cast<double>(dbv.size() - 1);
  // floor and ceil widen the visible range to whole bins on each side, kept within the spectrum.
  const auto first = static_cast<std::size_t>(std::clamp(std::floor(low / bin), 0.0, lastBin));
  const auto last = static_cast<std::size_t>(std::clamp(std::ceil(high / bin), 0.0, lastBin));
  const std::size_t count = last - first + 1;
  QList<QPointF>& points = trace;
  points.clear();
  const auto add = [&](std::size_t k) { points.append(QPointF(unit.ToAxis(k * bin), dbv[k])); };
  // With up to two points per column, every bin is drawn.
  if (count <= 2 * columns) {
    points.reserve(static_cast<qsizetype>(count));
    for (std::size_t k = first; k <= last; ++k) add(k);
  } else {
    // As the curve is: per pixel column, its smallest and its largest bin, in
    // their order, so that no peak falls between columns.
    points.reserve(static_cast<qsizetype>(2 * columns));
    for (std::size_t column = 0; column < columns; ++column) {
      // Columns split the bins by integer division: 10 bins over 4 columns give [0,2), [2,5),
      // [5,7), [7,10) from first.
      const std::size_t from = first + column * count / columns;
      const std::size_t to = first + (column + 1) * count / columns;
      if (from >= to) continue;
      const auto [lowest, highest] = std::minmax_element(dbv.begin() + from, dbv.begin() + to);
      // Lower index first, so the line runs in frequency order; a flat column adds one point.
      const auto one = static_cast<std::size_t>(std::min(lowest, highest) - dbv.begin());
      const auto other = static_cast<std::size_t>(std::max(lowest, highest) - dbv.begin());
      add(one);
      if (other != one) add(other);
    }
  }
  const Measurements& figures = analysis_->figures;
  // The peak comes from the measurements, not from the drawn bins, so it can lie outside low to
  // high; PlacePeakText then hides its text.
  if (figures.spectrumPeakHz && figures.spectrumPeakDbv) {
    peak_->replace(
        QList<QPointF>{{unit.ToAxis(*figures.spectrumPeakHz), *figures.spectrumPeakDbv}});
    // Same font as the horizontal axis labels.
    peakText_->setFont(view_.HorizontalAxis()->labelsFont());
    peakText_->setText(Quantity(*figures.spectrumPeakHz, "Hz", 5) + " ; " +
                       Decibels(*figures.spectrumPeakDbv, "dBV"));
    peakText_->show();
    PlacePeakText();
  } else {
    Clear();
  }
}

QString SpectrumView::Readout(double first, double second) const {
  if (analysis_ == nullptr || analysis_->spectrum.dbv.empty()) return {};
  const std::vector<double>& dbv = analysis_->spectrum.dbv;
  const auto levelAt = [&](double hz) {
    const double last = static_cast<double>(dbv.size() - 1);
    // The cursor's frequency rounded to the nearest bin, held within the spectrum.
    return dbv[static_cast<std::size_t>(std::clamp(std::round(hz / Step()), 0.0, last))];
  };
  const double a1 = levelAt(first);
  const double a2 = levelAt(second);
  return QStringList{ReadoutItem("f1", Quantity(first, "Hz", 6)),
                     ReadoutItem("f2", Quantity(second, "Hz", 6)),
                     ReadoutItem("Δf", Quantity(second - first, "Hz", 6)),
                     ReadoutItem("a1", Decibels(a1, "dBV")),
                     ReadoutItem("a2", Decibels(a2, "dBV")),
                     ReadoutItem("Δa", Decibels(a2 - a1, "dB"))}
      .join(ReadoutGap);
}

}  // namespace carvelo
