#include "windows/plot_view.h"

#include <QFont>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolTip>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QLineSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

#include "windows/look.h"
#include "windows/plot_items.h"
#include "windows/plot_texts.h"

namespace carvelo {

namespace {

// Wheel zoom per notch (120 units of angle), and per press of +.
constexpr double WheelZoom = 0.8;
// The narrowest view, in samples or bins.
constexpr double NarrowestView = 10.0;
// How close to a cursor, in pixels, the left button takes hold of it.
constexpr double CursorGrip = 5.0;
// A smaller box is a click, not a zoom.
constexpr int SmallestBox = 4;
// About one tick per 80 pixels along an axis: the 1, 2 or 5 step that puts
// them at least 60 pixels apart (60 to 150).
constexpr double TickSpacing = 60.0;
// What one press of an arrow pans, as a share of the view; ten times as much
// with Shift or Ctrl, which also moves a cursor ten pixels at a time.
constexpr double ArrowPan = 0.1;
constexpr int Faster = 10;

const QColor TraceColour{0, 0, 160};
constexpr double SeriesDepth = 4.0;
const QColor CursorColour{0, 128, 0};

// 1, 2 or 5 times a power of ten, at least `raw`.
double RoundStep(double raw) {
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double step : {1.0, 2.0, 5.0}) {
    if (step * decade >= raw * (1 - 1e-9)) return step * decade;
  }
  return 10.0 * decade;
}

// The decimals a label needs at this tick interval, and no more.
int DecimalsFor(double step) {
  return std::max(0, -static_cast<int>(std::floor(std::log10(step) + 1e-9)));
}

// Gives an axis a range with ticks every `step`. Qt Charts lays the ticks out
// for a new range with the interval in force at that moment, and for a new
// interval over the range in force: a tiny interval left over a wide range
// would build millions of ticks. The interval is first the coarser of the old
// and the new one, which is coarse enough for either range.
void FitAxis(QValueAxis& axis, double low, double high, double step) {
  if (!(high > low) || !(step > 0.0)) return;
  axis.setTickInterval(std::max(axis.tickInterval(), step));
  axis.setRange(low, high);
  axis.setTickInterval(step);
  const QString format = QStringLiteral("%.%1f").arg(DecimalsFor(step));
  // Qt Charts lays the axis out afresh at every new format, even the same.
  if (axis.labelFormat() != format) axis.setLabelFormat(format);
}

}  // namespace

double TickStep(double span, double pixels) {
  return RoundStep(span * TickSpacing / std::max(pixels, 1.0));
}

double PlotContent::CursorStep(double, double to, int) const {
  return to;
}

double PlotContent::LevelStep(double span, double pixels) const {
  return TickStep(span, pixels);
}

double PlotView::LevelStep(double span, double pixels) const {
  return content_ == nullptr ? TickStep(span, pixels) : content_->LevelStep(span, pixels);
}

qreal PlotView::ColumnsPerPixel() const {
  return columnsPerPixel_ > 0.0 ? columnsPerPixel_ : devicePixelRatioF();
}

void PlotView::SetColumnsPerPixel(qreal columns) {
  columnsPerPixel_ = columns;
  Redraw();
}

PlotView::PlotView(QWidget* parent) : QChartView(new QChart, parent), chart_(chart()) {
  setObjectName(QStringLiteral("View1"));
  chart_->legend()->hide();
  chart_->setBackgroundRoundness(0);
  chart_->setMargins(QMargins(4, 4, 8, 4));
  chart_->setLocalizeNumbers(true);
  chart_->setLocale(French());
  horizontal_ = new QValueAxis;
  level_ = new QValueAxis;
  for (QValueAxis* axis : {horizontal_, level_}) {
    // An interval before the ticks follow it: Qt's own is 0.
    axis->setTickInterval(1.0);
    axis->setTickAnchor(0.0);
    axis->setTickType(QValueAxis::TicksDynamic);
  }
  chart_->addAxis(horizontal_, Qt::AlignBottom);
  chart_->addAxis(level_, Qt::AlignLeft);
  mapping_ = new QLineSeries;
  chart_->addSeries(mapping_);
  mapping_->attachAxis(horizontal_);
  mapping_->attachAxis(level_);
  // Where Qt Charts puts its series, above the axes (3) and under the
  // legend (5); made before the items of the series added later, which are
  // drawn over it. The dots over all of them.
  traceItem_ = new TraceItem(*chart_, *horizontal_, *level_, trace_, TraceColour);
  traceItem_->setZValue(SeriesDepth);
  dotsItem_ = new DotsItem(*chart_, *horizontal_, *level_, dots_);
  dotsItem_->setZValue(SeriesDepth + 0.5);

  setRubberBand(QChartView::NoRubberBand);
  setMouseTracking(true);
  setFocusPolicy(Qt::StrongFocus);
  box_ = new QRubberBand(QRubberBand::Rectangle, viewport());
  connect(chart_, &QChart::plotAreaChanged, this, [this] {
    FitTicksToPlotArea();
    dotsItem_->Changed();
    Redraw();
  });
  for (QValueAxis* axis : {horizontal_, level_}) {
    connect(axis, &QValueAxis::rangeChanged, this, [this] {
      traceItem_->Changed();
      dotsItem_->Changed();
    });
  }
}

void PlotView::SetContent(PlotContent& content) {
  content_ = &content;
  level_->setTitleText(content.LevelTitle());
}

void PlotView::SetOverlay(const PlotOverlay* overlay) {
  overlay_ = overlay;
  viewport()->update();
}

double PlotView::Narrowest() const {
  return NarrowestView * content_->Step();
}

void PlotView::ShowRange(double low, double high, bool keepCursors) {
  const double extent = content_->Extent();
  const double origin = content_->Origin();
  const double span = std::clamp(high - low, Narrowest(), extent);
  low_ = std::clamp(low, origin, origin + extent - span);
  high_ = low_ + span;
  unit_ = content_->UnitFor(low_, high_);
  horizontal_->setTitleText(unit_.title);
  FitAxis(*horizontal_, unit_.ToAxis(low_), unit_.ToAxis(high_),
          TickStep(span / unit_.factor, chart_->plotArea().width()));
  Redraw();
  emit RangeChanged();
  if (!keepCursors) BringCursorsIntoView();
  viewport()->update();
  emit CursorsMoved();
}

void PlotView::ShowLevels(double low, double high) {
  FitAxis(*level_, low, high, LevelStep(high - low, chart_->plotArea().height()));
}

void PlotView::ShowWhole() {
  ShowLevels(content_->FullLow(), content_->FullHigh());
  ShowRange(content_->Origin(), content_->Origin() + content_->Extent(), false);
}

void PlotView::Redraw() {
  if (content_ == nullptr) return;
  const auto columns = static_cast<std::size_t>(
      std::max(1.0, std::ceil(chart_->plotArea().width() * ColumnsPerPixel())));
  content_->Draw(low_, high_, unit_, columns, trace_);
  traceItem_->Changed();
  emit Redrawn();
}

void PlotView::ShowDots(const QList<QPointF>& points, const QColor& colour, double diameter) {
  dots_ = points;
  dotsItem_->SetLook(colour, diameter);
  dotsItem_->Changed();
}

void PlotView::FitTicksToPlotArea() {
  const QRectF plot = chart_->plotArea();
  FitAxis(*horizontal_, horizontal_->min(), horizontal_->max(),
          TickStep(horizontal_->max() - horizontal_->min(), plot.width()));
  FitAxis(*level_, level_->min(), level_->max(),
          LevelStep(level_->max() - level_->min(), plot.height()));
}

void PlotView::FollowFont(const QFont& font) {
  for (QValueAxis* axis : {horizontal_, level_}) {
    axis->setLabelsFont(font);
    axis->setTitleFont(font);
  }
  // The vertical title is written upwards, which a bitmap font cannot do:
  // the nearest font with outlines takes its place there.
  QFont upwards = font;
  upwards.setStyleStrategy(QFont::ForceOutline);
  level_->setTitleFont(upwards);
}

void PlotView::ShowCursors(bool shown) {
  if (shown == cursorsShown_) return;
  cursorsShown_ = shown;
  emit CursorsShownChanged(shown);
  if (shown) {
    // At a third and two thirds of what is in view.
    const double span = high_ - low_;
    SetCursors(low_ + span / 3.0, low_ + 2.0 * span / 3.0);
  } else {
    arrowCursor_ = -1;
  }
  viewport()->update();
}

void PlotView::SetCursors(double first, double second) {
  cursors_ = {content_->Snap(first), content_->Snap(second)};
  if (!cursorsShown_) {
    // Shown here without being placed afresh.
    cursorsShown_ = true;
    emit CursorsShownChanged(true);
  }
  viewport()->update();
  emit CursorsMoved();
}

void PlotView::BringCursorsIntoView() {
  if (!cursorsShown_) return;
  // Half a step of leeway: a cursor sits on the sample nearest its place.
  const double leeway = 0.5 * content_->Step();
  std::array<double, 2> values = cursors_;
  const double span = high_ - low_;
  for (std::size_t cursor = 0; cursor < 2; ++cursor) {
    if (values[cursor] < low_ - leeway || values[cursor] > high_ + leeway) {
      values[cursor] = low_ + span * static_cast<double>(cursor + 1) / 3.0;
    }
  }
  SetCursors(values[0], values[1]);
}

double PlotView::ValueAt(double x) const {
  return unit_.FromAxis(chart_->mapToValue(QPointF(x, 0.0), mapping_).x());
}

double PlotView::XOf(double value) const {
  return chart_->mapToPosition(QPointF(unit_.ToAxis(value), 0.0), mapping_).x();
}

void PlotView::Zoom(double factor, double at) {
  const double low = low_;
  const double high = high_;
  const double kept = std::clamp(at, low, high);
  const double span = std::clamp((high - low) * factor, Narrowest(), content_->Extent());
  // The value under the pointer stays under it.
  const double newLow = kept - (kept - low) / (high - low) * span;
  ShowRange(newLow, newLow + span, false);
}

void PlotView::ZoomAroundCentre(double factor) {
  Zoom(factor, (low_ + high_) / 2.0);
}

void PlotView::Pan(QPointF by) {
  const QRectF plot = chart_->plotArea();
  if (plot.width() <= 0 || plot.height() <= 0) return;
  if (by.x() != 0.0) {
    const double span = high_ - low_;
    const double low = low_ - by.x() * span / plot.width();
    ShowRange(low, low + span, true);
  }
  // Up and down only once the vertical axis is zoomed in.
  const double full = content_->FullHigh() - content_->FullLow();
  const double shown = level_->max() - level_->min();
  if (by.y() != 0.0 && shown < full) {
    const double bottom = std::clamp(level_->min() + by.y() * shown / plot.height(),
                                     content_->FullLow(), content_->FullHigh() - shown);
    ShowLevels(bottom, bottom + shown);
  }
}

void PlotView::ArrowKey(int direction, bool faster) {
  const int times = faster ? Faster : 1;
  const int cursor = ArrowCursor();
  if (cursor < 0) {
    // The view moves the way the arrow points: the trace the other way.
    Pan(QPointF(-direction * times * ArrowPan * chart_->plotArea().width(), 0.0));
    return;
  }
  // A pixel column, or a sample when a column holds less.
  const double width = std::max(1.0, chart_->plotArea().width());
  const double step = std::max((high_ - low_) / width, content_->Step());
  std::array<double, 2> moved = cursors_;
  double& value = moved[static_cast<std::size_t>(cursor)];
  const double to = std::clamp(value + direction * times * step, low_, high_);
  value = std::clamp(content_->CursorStep(value, to, direction), low_, high_);
  SetCursors(moved[0], moved[1]);
}

void PlotView::ZoomToBox(const QRectF& box) {
  const QRectF inside = box.intersected(chart_->plotArea());
  if (inside.isEmpty()) return;
  const QPointF topLeft = chart_->mapToValue(inside.topLeft(), mapping_);
  const QPointF bottomRight = chart_->mapToValue(inside.bottomRight(), mapping_);
  ShowLevels(bottomRight.y(), topLeft.y());
  ShowRange(unit_.FromAxis(topLeft.x()), unit_.FromAxis(bottomRight.x()), false);
}

int PlotView::CursorNear(double x) const {
  if (!cursorsShown_) return -1;
  int nearest = -1;
  double distance = CursorGrip;
  for (int cursor = 0; cursor < 2; ++cursor) {
    const double from = std::abs(CursorX(cursor) - x);
    if (from <= distance) {
      nearest = cursor;
      distance = from;
    }
  }
  return nearest;
}

void PlotView::MoveCursor(int cursor, double x) {
  std::array<double, 2> values = cursors_;
  values[static_cast<std::size_t>(cursor)] = std::clamp(ValueAt(x), low_, high_);
  SetCursors(values[0], values[1]);
}

void PlotView::PutNearerCursor(double x) {
  const QRectF plot = chart_->plotArea();
  if (x < plot.left() || x > plot.right()) return;
  ShowCursors(true);
  const int nearer = std::abs(CursorX(0) - x) <= std::abs(CursorX(1) - x) ? 0 : 1;
  MoveCursor(nearer, x);
}

bool PlotView::PickNextArrowTarget(bool forward) {
  if (!cursorsShown_) return false;
  // The view (-1), cursor 1, cursor 2, round again.
  arrowCursor_ = (arrowCursor_ + 1 + (forward ? 1 : 2)) % 3 - 1;
  viewport()->update();
  return true;
}

double PlotView::CursorX(int cursor) const {
  return XOf(cursors_[static_cast<std::size_t>(cursor)]);
}

int PlotView::ArrowCursor() const {
  return cursorsShown_ ? arrowCursor_ : -1;
}

void PlotView::wheelEvent(QWheelEvent* event) {
  const double notches = event->angleDelta().y() / 120.0;
  if (notches == 0.0) return;
  Zoom(std::pow(WheelZoom, notches), ValueAt(mapToScene(event->position().toPoint()).x()));
  event->accept();
}

void PlotView::mousePressEvent(QMouseEvent* event) {
  setFocus(Qt::MouseFocusReason);
  const QPoint at = event->position().toPoint();
  const bool boxButton =
      event->button() == Qt::RightButton ||
      (event->button() == Qt::LeftButton && event->modifiers().testFlag(Qt::ControlModifier));
  if (boxButton) {
    drag_ = Drag::Box;
    from_ = at;
    box_->setGeometry(QRect(at, QSize()));
    box_->show();
  } else if (event->button() == Qt::LeftButton) {
    dragged_ = CursorNear(mapToScene(at).x());
    drag_ = dragged_ >= 0 ? Drag::Cursor : Drag::Pan;
    from_ = at;
  }
  event->accept();
}

void PlotView::mouseDoubleClickEvent(QMouseEvent* event) {
  if (event->button() == Qt::LeftButton) {
    PutNearerCursor(mapToScene(event->position().toPoint()).x());
  }
  event->accept();
}

void PlotView::mouseMoveEvent(QMouseEvent* event) {
  const QPoint at = event->position().toPoint();
  switch (drag_) {
    case Drag::Box:
      box_->setGeometry(QRect(from_, at).normalized());
      break;
    case Drag::Pan:
      Pan(mapToScene(at) - mapToScene(from_));
      from_ = at;
      break;
    case Drag::Cursor:
      MoveCursor(dragged_, mapToScene(at).x());
      break;
    case Drag::None:
      setCursor(CursorNear(mapToScene(at).x()) >= 0 ? Qt::SizeHorCursor : Qt::ArrowCursor);
      break;
  }
  event->accept();
}

void PlotView::mouseReleaseEvent(QMouseEvent* event) {
  if (drag_ == Drag::Box) {
    box_->hide();
    const QPoint to = event->position().toPoint();
    if (std::abs(to.x() - from_.x()) >= SmallestBox &&
        std::abs(to.y() - from_.y()) >= SmallestBox) {
      ZoomToBox(QRectF(mapToScene(from_), mapToScene(to)).normalized());
    }
  }
  drag_ = Drag::None;
  event->accept();
}

void PlotView::keyPressEvent(QKeyEvent* event) {
  const bool faster = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
  switch (event->key()) {
    case Qt::Key_Plus:
    case Qt::Key_Equal:
      ZoomAroundCentre(WheelZoom);
      break;
    case Qt::Key_Minus:
      ZoomAroundCentre(1.0 / WheelZoom);
      break;
    case Qt::Key_Left:
      ArrowKey(-1, faster);
      break;
    case Qt::Key_Right:
      ArrowKey(1, faster);
      break;
    case Qt::Key_Up:
    case Qt::Key_Down: {
      // Up and down pan the vertical axis, once it is zoomed in.
      const double step = chart_->plotArea().height() * ArrowPan * (faster ? Faster : 1);
      Pan(QPointF(0.0, event->key() == Qt::Key_Up ? step : -step));
      break;
    }
    default:
      QChartView::keyPressEvent(event);
      return;
  }
  event->accept();
}

// With the cursors shown, Tab picks what the arrows move.
bool PlotView::focusNextPrevChild(bool next) {
  return PickNextArrowTarget(next) || QChartView::focusNextPrevChild(next);
}

void PlotView::focusInEvent(QFocusEvent* event) {
  QChartView::focusInEvent(event);
  viewport()->update();
}

void PlotView::focusOutEvent(QFocusEvent* event) {
  QChartView::focusOutEvent(event);
  viewport()->update();
}

bool PlotView::viewportEvent(QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* help = static_cast<QHelpEvent*>(event);
    const QString tip =
        overlay_ == nullptr ? QString() : overlay_->TipAt(mapToScene(help->pos()), *this);
    if (tip.isEmpty()) {
      QToolTip::hideText();
    } else {
      QToolTip::showText(help->globalPos(), ReadableToolTip(tip, QToolTip::font()), viewport());
    }
    return true;
  }
  return QChartView::viewportEvent(event);
}

void PlotView::drawForeground(QPainter* painter, const QRectF& area) {
  QChartView::drawForeground(painter, area);
  if (overlay_ != nullptr) overlay_->Paint(*painter, *this);
  if (hasFocus()) {
    QStyleOptionFocusRect frame;
    frame.initFrom(this);
    frame.rect = viewport()->rect().adjusted(1, 1, -1, -1);
    frame.backgroundColor = chart_->backgroundBrush().color();
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, this);
  }
  if (!cursorsShown_) return;
  const QRectF plot = chart_->plotArea();
  painter->save();
  for (int cursor = 0; cursor < 2; ++cursor) {
    const double x = CursorX(cursor);
    if (x < plot.left() || x > plot.right()) continue;
    // The cursor the arrows move is drawn solid, in bold.
    const bool picked = cursor == ArrowCursor();
    painter->setPen(QPen(CursorColour, picked ? 2 : 1, picked ? Qt::SolidLine : Qt::DashLine));
    QFont label = painter->font();
    label.setBold(picked);
    painter->setFont(label);
    painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
    painter->drawText(QPointF(x + 3, plot.top() + painter->fontMetrics().ascent()),
                      QString::number(cursor + 1));
  }
  painter->restore();
}

}  // namespace carvelo
