#include "windows/plot_items.h"

#include <QPainter>
#include <QPen>
#include <QTransform>
#include <QtCharts/QChart>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <cmath>

namespace carvelo {

AxesMap::AxesMap(const QChart& chart, const QValueAxis& horizontal, const QValueAxis& level)
    : plot_(chart.plotArea()),
      left_(horizontal.min()),
      bottom_(level.min()),
      xScale_(plot_.width() / (horizontal.max() - horizontal.min())),
      yScale_(plot_.height() / (level.max() - level.min())) {}

bool AxesMap::Valid() const {
  return !plot_.isEmpty() && std::isfinite(xScale_) && std::isfinite(yScale_) && xScale_ > 0.0 &&
         yScale_ > 0.0;
}

PointsItem::PointsItem(QChart& chart, const QValueAxis& horizontal, const QValueAxis& level,
                       const QList<QPointF>& points)
    : QGraphicsItem(&chart),
      chart_(chart),
      horizontal_(horizontal),
      level_(level),
      points_(points) {}

void PointsItem::Changed() {
  prepareGeometryChange();
  update();
}

QRectF PointsItem::boundingRect() const {
  return chart_.plotArea();
}

void PointsItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
  const AxesMap map(chart_, horizontal_, level_);
  if (!map.Valid() || points_.isEmpty()) return;
  placed_.resize(points_.size());
  for (qsizetype i = 0; i < points_.size(); ++i) placed_[i] = map(points_[i]);
  painter->save();
  painter->setClipRect(map.Plot());
  Draw(*painter, placed_);
  painter->restore();
}

TraceItem::TraceItem(QChart& chart, const QValueAxis& horizontal, const QValueAxis& level,
                     const QList<QPointF>& points, const QColor& colour)
    : PointsItem(chart, horizontal, level, points), colour_(colour) {}

void TraceItem::Draw(QPainter& painter, const QPolygonF& placed) {
  // One pixel of the window wide, in the device's pixels: a picture drawn at
  // twice the pixels keeps the columns of a dense curve joined. A cosmetic
  // pen is drawn as it is given, without stroking an outline with its joins
  // (most of the time of a view change on a dense curve otherwise); one
  // device pixel wide, by the painter's quickest way.
  const QTransform device = painter.deviceTransform();
  QPen pen(colour_, std::max({1.0, std::abs(device.m11()), std::abs(device.m22())}));
  pen.setCosmetic(true);
  painter.setPen(pen);
  painter.drawPolyline(placed);
}

void DotsItem::SetLook(const QColor& colour, double diameter) {
  colour_ = colour;
  diameter_ = diameter;
}

void DotsItem::Draw(QPainter& painter, const QPolygonF& placed) {
  painter.setPen(colour_);
  painter.setBrush(colour_);
  const double radius = diameter_ / 2.0;
  for (const QPointF& at : placed) painter.drawEllipse(at, radius, radius);
}

}  // namespace carvelo
