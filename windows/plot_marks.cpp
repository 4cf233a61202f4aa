#include "windows/plot_marks.h"

#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <span>
#include <utility>

#include "signal/operation_report.h"

namespace carvelo {

namespace {

const QColor ClippedColour{220, 0, 0};
// Across, in pixels.
constexpr double ClippedMarkSize = 5.0;
const QColor TriggerColour{224, 112, 0};
// Told apart from the clipped samples' red.
const QColor GapColour{200, 0, 200};
// A gap's mark on the time axis: at least this wide, this high, in pixels;
// the pointer within GapGrip of it shows what the gap was.
constexpr double GapMarkWidth = 3.0;
constexpr double GapMarkHeight = 6.0;
constexpr double GapGrip = 3.0;

void Attach(PlotView& view, QXYSeries* series) {
  view.chart()->addSeries(series);
  series->attachAxis(view.HorizontalAxis());
  series->attachAxis(view.LevelAxis());
}

// Where a gap stands on the time axis, in seconds from the first sample: from
// the last sample before it to the first one after, or the periods past the
// last sample.
std::pair<double, double> GapSpan(const TrueTimes& times, const PacingGap& gap, double period) {
  const double before = times.At(gap.index - 1);
  return {before, before + static_cast<double>(gap.periods + 1) * period};
}

}  // namespace

TriggerMarks::TriggerMarks(PlotView& view) {
  level_ = new QLineSeries;
  level_->setPen(QPen(TriggerColour, 1, Qt::DashLine));
  point_ = new QScatterSeries;
  point_->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  point_->setColor(TriggerColour);
  point_->setBorderColor(TriggerColour);
  point_->setMarkerSize(9);
  Attach(view, level_);
  Attach(view, point_);
}

void TriggerMarks::Show(const PlotView& view) {
  QList<QPointF> level;
  QList<QPointF> mark;
  if (trigger_) {
    const double volts = trigger_->levelVolts;
    level = {{view.Low() / view.Unit(), volts}, {view.High() / view.Unit(), volts}};
    mark = {{0.0, volts}};
  }
  level_->replace(level);
  point_->replace(mark);
}

void TriggerMarks::Clear() {
  level_->clear();
  point_->clear();
}

void ClippedMarks::Show(const QList<QPointF>& clipped) {
  view_.ShowDots(clipped, ClippedColour, ClippedMarkSize);
}

void ClippedMarks::Clear() {
  view_.ShowDots({}, ClippedColour, ClippedMarkSize);
}

void GapMarks::Use(const TrueTimes& times, double start, std::uint32_t frequency) {
  times_ = &times;
  start_ = start;
  frequency_ = frequency;
}

void GapMarks::Paint(QPainter& painter, const PlotView& view) const {
  if (times_ == nullptr) return;
  const std::span<const PacingGap> gaps = times_->Gaps();
  if (gaps.empty() || frequency_ == 0) return;
  const double period = 1.0 / frequency_;
  const QRectF plot = view.chart()->plotArea();
  const auto x = [&](double t) { return view.XOf(start_ + t); };
  // The gaps that end after the view begins, in order.
  auto gap = std::partition_point(gaps.begin(), gaps.end(), [&](const PacingGap& g) {
    return GapSpan(*times_, g, period).second < view.Low() - start_;
  });
  painter.save();
  painter.setClipRect(plot);
  double markedTo = -1.0;
  for (; gap != gaps.end(); ++gap) {
    const auto [from, to] = GapSpan(*times_, *gap, period);
    if (from > view.High() - start_) break;
    const double left = x(from);
    const double right = x(to);
    // The line from the sample before to the one after, wiped where no
    // sample was taken: the plot's own background over the gap.
    if (right - left > 2.0) {
      painter.fillRect(QRectF(QPointF(left + 1.0, plot.top()), QPointF(right - 1.0, plot.bottom())),
                       view.chart()->backgroundBrush());
    }
    const double middle = (left + right) / 2.0;
    const double half = std::max(right - left, GapMarkWidth) / 2.0;
    // Marks closer than a pixel are one.
    if (middle + half <= markedTo) continue;
    painter.fillRect(
        QRectF(QPointF(std::max(middle - half, markedTo), plot.bottom() - GapMarkHeight),
               QPointF(middle + half, plot.bottom())),
        GapColour);
    markedTo = middle + half;
  }
  painter.restore();
}

QString GapMarks::TipAt(QPointF at, const PlotView& view) const {
  if (times_ == nullptr) return {};
  const std::span<const PacingGap> gaps = times_->Gaps();
  const QRectF plot = view.chart()->plotArea();
  if (gaps.empty() || frequency_ == 0 || at.y() < plot.bottom() - GapMarkHeight - GapGrip ||
      at.y() > plot.bottom() + GapGrip || at.x() < plot.left() || at.x() > plot.right()) {
    return {};
  }
  const double period = 1.0 / frequency_;
  const auto x = [&](double t) { return view.XOf(start_ + t); };
  // The first gap that ends at or after a scene x.
  const auto firstEndingFrom = [&](double from) {
    return std::partition_point(gaps.begin(), gaps.end(), [&](const PacingGap& g) {
      return GapSpan(*times_, g, period).second < view.ValueAt(from) - start_;
    });
  };
  // The gap whose mark is nearest to the pointer, if it is near enough.
  const double reach = GapGrip + GapMarkWidth;
  const PacingGap* nearest = nullptr;
  double distance = GapGrip;
  for (auto gap = firstEndingFrom(at.x() - reach); gap != gaps.end(); ++gap) {
    const auto [from, to] = GapSpan(*times_, *gap, period);
    if (from > view.ValueAt(at.x() + reach) - start_) break;
    const double half = std::max(x(to) - x(from), GapMarkWidth) / 2.0;
    const double away = std::max(std::abs(at.x() - (x(from) + x(to)) / 2.0) - half, 0.0);
    if (away <= distance) {
      nearest = &*gap;
      distance = away;
    }
  }
  if (nearest == nullptr) return {};
  // Every gap in the pixel column of that mark nearest the pointer: on the
  // whole signal, one column can hold dozens.
  const auto [from, to] = GapSpan(*times_, *nearest, period);
  const double column = std::floor(std::clamp(at.x(), x(from), x(to)));
  std::size_t count = 0;
  std::int64_t periods = 0;
  std::size_t firstIndex = nearest->index;
  std::size_t lastIndex = nearest->index;
  for (auto gap = firstEndingFrom(column); gap != gaps.end(); ++gap) {
    if (x(GapSpan(*times_, *gap, period).first) >= column + 1.0) break;
    if (count == 0) firstIndex = gap->index;
    lastIndex = gap->index;
    periods += gap->periods;
    ++count;
  }
  if (count < 2) return QString::fromStdString(DescribeGap(*nearest));
  // Each gap lost a period at least: the periods are many.
  return QStringLiteral("%1 trous : %2 périodes perdues, avant les échantillons %3 à %4")
      .arg(count)
      .arg(periods)
      .arg(firstIndex)
      .arg(lastIndex);
}

}  // namespace carvelo
