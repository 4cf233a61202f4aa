/*
 * Marks the trigger, the clipped samples and the gaps on a signal's plot. TriggerMarks owns two Qt
 * Charts series attached to the view's axes, and ClippedMarks hands its points to the view's own
 * dots. GapMarks is an overlay worked out from the curve's columns as last drawn. Paint and TipAt
 * both classify columns through Begins and InGap, and InGap caches its last period lookup between
 * calls.
 */
#include "windows/plot_marks.h"

#include <QPainter>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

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

// QChart::addSeries takes ownership of the series, and a series must be in the chart before
// attachAxis can tie it to the chart's axes.
void Attach(PlotView& view, QXYSeries* series) {
  view.chart()->addSeries(series);
  series->attachAxis(view.HorizontalAxis());
  series->attachAxis(view.LevelAxis());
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
  // Without a trigger both lists stay empty, so the replace calls below erase any marks left from
  // before.
  if (trigger_) {
    const double volts = trigger_->levelVolts;
    const AxisUnit& unit = view.Unit();
    // The dashed level runs across the whole view at the trigger's voltage, and the triangle sits
    // at time 0, converted to the axis' unit.
    level = {{unit.ToAxis(view.Low()), volts}, {unit.ToAxis(view.High()), volts}};
    mark = {{unit.ToAxis(0.0), volts}};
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
  // An empty list keeps the same look and removes every dot.
  view_.ShowDots({}, ClippedColour, ClippedMarkSize);
}

bool GapMarks::Begins(std::size_t c) const {
  return curve_.DrawnColumns().columns[c].gaps > 0;
}

bool GapMarks::InGap(std::size_t c) const {
  const SignalColumn& column = curve_.DrawnColumns().columns[c];
  // A column with samples is never "in" a gap, although Begins can still mark it.
  if (column.samples > 0) return false;
  // Between the sample before the column and the first after it: beyond
  // either end of the signal is no gap.
  const std::uint64_t after = column.first;
  // Consecutive empty columns inside one gap share `first`, the sample after them, so the period
  // lookup runs once per run. E.g. samples at periods 10 and 15 differ by 5 > 1: in a gap.
  if (after != lookedAfter_) {
    const LongSignal& signal = *curve_.Signal();
    lookedAfter_ = after;
    lookedInGap_ = after > 0 && after < signal.Count() &&
                   signal.Times().PeriodOf(after) - signal.Times().PeriodOf(after - 1) > 1;
  }
  return lookedInGap_;
}

void GapMarks::Paint(QPainter& painter, const PlotView& view) const {
  const LongSignal* signal = curve_.Signal();
  const std::vector<SignalColumn>& columns = curve_.DrawnColumns().columns;
  if (signal == nullptr || signal->Times().GapCount() == 0 || columns.empty()) return;
  const QRectF plot = view.chart()->plotArea();
  const double width = plot.width() / static_cast<double>(columns.size());
  const auto x = [&](std::size_t c) { return plot.left() + width * static_cast<double>(c); };
  painter.save();
  painter.setClipRect(plot);
  // The right edge of the last mark drawn, so the next one can start from it.
  double markedTo = -1.0;
  for (std::size_t c = 0; c < columns.size();) {
    if (!Begins(c) && !InGap(c)) {
      ++c;
      continue;
    }
    // A run of columns marked together; the line wiped where no sample was
    // taken.
    std::size_t end = c;
    // Column c itself passed the test above, so the run holds at least that column and end > c.
    for (; end < columns.size() && (Begins(end) || InGap(end)); ++end) {
      if (InGap(end)) {
        painter.fillRect(QRectF(QPointF(x(end), plot.top()), QPointF(x(end + 1), plot.bottom())),
                         view.chart()->backgroundBrush());
      }
    }
    // A run of one column 0.5 pixel wide gets half = max(0.5, 3) / 2 = 1.5, a mark 3 pixels wide
    // centred on it.
    const double middle = (x(c) + x(end)) / 2.0;
    const double half = std::max(x(end) - x(c), GapMarkWidth) / 2.0;
    // Marks closer than a pixel are one.
    if (middle + half > markedTo) {
      painter.fillRect(
          QRectF(QPointF(std::max(middle - half, markedTo), plot.bottom() - GapMarkHeight),
                 QPointF(middle + half, plot.bottom())),
          GapColour);
      markedTo = middle + half;
    }
    // Resumes after the run, since its columns are already marked.
    c = end;
  }
  painter.restore();
}

QString GapMarks::TipAt(QPointF at, const PlotView& view) const {
  const LongSignal* signal = curve_.Signal();
  const std::vector<SignalColumn>& columns = curve_.DrawnColumns().columns;
  const QRectF plot = view.chart()->plotArea();
  // Only the band around the marks answers: GapMarkHeight plus GapGrip above the bottom, GapGrip
  // below it, within the plot horizontally.
  if (signal == nullptr || signal->Times().GapCount() == 0 || columns.empty() ||
      at.y() < plot.bottom() - GapMarkHeight - GapGrip || at.y() > plot.bottom() + GapGrip ||
      at.x() < plot.left() || at.x() > plot.right()) {
    return {};
  }
  const double width = plot.width() / static_cast<double>(columns.size());
  // The marked column nearest the pointer, if near enough.
  const double reach = GapGrip + GapMarkWidth / 2.0;
  const auto under = static_cast<std::ptrdiff_t>(std::floor((at.x() - plot.left()) / width));
  const auto span = static_cast<std::ptrdiff_t>(std::ceil(reach / width));
  std::optional<std::size_t> nearest;
  double distance = reach;
  for (std::ptrdiff_t c = std::max<std::ptrdiff_t>(0, under - span);
       c <= std::min<std::ptrdiff_t>(static_cast<std::ptrdiff_t>(columns.size()) - 1, under + span);
       ++c) {
    const auto column = static_cast<std::size_t>(c);
    if (!Begins(column) && !InGap(column)) continue;
    const double left = plot.left() + width * static_cast<double>(c);
    const double away = std::max({left - at.x(), at.x() - (left + width), 0.0});
    // `<=` lets a later column at the same distance win, so of several marked columns under the
    // pointer (distance 0), the rightmost is taken.
    if (away <= distance) {
      nearest = column;
      distance = away;
    }
  }
  if (!nearest) return {};
  const SignalColumn& column = columns[*nearest];
  const LongTimes& times = signal->Times();
  // A column without samples shows the single gap before sample `after`; periods 10 then 15 give 4
  // periods lost.
  if (!Begins(*nearest)) {
    const std::uint64_t after = column.first;
    return QString::fromStdString(DescribeGap(
        {after, times.PeriodOf(after) - times.PeriodOf(after - 1) - 1}, signal->Count()));
  }
  // The gaps whose first lost period falls in the column, in periods from
  // the first sample: those before its samples' end.
  const double frequency = times.Frequency();
  // The column's bounds, counted in periods from the curve's start at the signal's frequency.
  const double from = (curve_.DrawnLow() - curve_.Start()) * frequency;
  const double step =
      (curve_.DrawnHigh() - curve_.DrawnLow()) * frequency / static_cast<double>(columns.size());
  const double begin = from + step * static_cast<double>(*nearest);
  // The last column ends exactly at DrawnHigh rather than at a sum of steps.
  const double end = *nearest + 1 == columns.size()
                         ? (curve_.DrawnHigh() - curve_.Start()) * frequency
                         : from + step * static_cast<double>(*nearest + 1);
  std::vector<PacingGap> inColumn;
  // Gaps up to the sample after the column; the lower bound is at least 1, since a gap needs a
  // sample before it.
  for (const PacingGap& gap : times.GapsAmong(std::max<std::uint64_t>(column.first, 1),
                                              column.first + column.samples + 1)) {
    // A gap's first lost period is the one after the period of the sample before it.
    const auto first = static_cast<double>(times.PeriodOf(gap.index - 1) + 1);
    if (first >= begin && first < end) inColumn.push_back(gap);
  }
  if (inColumn.empty()) return {};
  if (inColumn.size() < 2) {
    return QString::fromStdString(DescribeGap(inColumn.front(), signal->Count()));
  }
  // Two gaps losing 3 and 5 periods read "2 trous : 8 périodes perdues", with the first and last
  // gap's sample indices.
  std::int64_t periods = 0;
  for (const PacingGap& gap : inColumn) periods += gap.periods;
  // Each gap lost a period at least: the periods are many.
  return QStringLiteral("%1 trous : %2 périodes perdues, avant les échantillons %3 à %4")
      .arg(inColumn.size())
      .arg(periods)
      .arg(inColumn.front().index)
      .arg(inColumn.back().index);
}

}  // namespace carvelo
