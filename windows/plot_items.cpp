#include "windows/plot_items.h"

#include <QImage>
#include <QPaintEngine>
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
  const double radius = diameter_ / 2.0;
  const QTransform device = painter.deviceTransform();
  const bool pixels =
      painter.paintEngine() != nullptr && painter.paintEngine()->type() == QPaintEngine::Raster &&
      device.type() <= QTransform::TxScale && device.m11() == device.m22() && device.m11() > 0.0;
  if (!pixels) {
    // A picture in outlines (SVG, PDF) keeps each dot a circle.
    painter.setPen(colour_);
    painter.setBrush(colour_);
    for (const QPointF& at : placed) painter.drawEllipse(at, radius, radius);
    return;
  }
  // On pixels, one dot drawn once and copied to each place: a curve clipped
  // along its whole length has two dots in every pixel column, and drawing
  // each as an ellipse took a good share of a view change.
  const double scale = device.m11();
  const int side = static_cast<int>(std::ceil(diameter_ * scale)) + 2;
  if (stamp_.isNull() || stampScale_ != scale || stampColour_ != colour_ ||
      stamp_.width() != side) {
    stamp_ = QImage(side, side, QImage::Format_ARGB32_Premultiplied);
    stamp_.fill(Qt::transparent);
    QPainter dot(&stamp_);
    dot.scale(scale, scale);
    dot.setPen(colour_);
    dot.setBrush(colour_);
    dot.drawEllipse(QPointF(side / 2.0, side / 2.0) / scale, radius, radius);
    stampScale_ = scale;
    stampColour_ = colour_;
  }
  // Placed in the painter's own units, each on whole device pixels.
  const double half = side / 2.0;
  for (const QPointF& at : placed) {
    const QPointF centre = device.map(at);
    const QPointF corner(std::round(centre.x() - half), std::round(centre.y() - half));
    painter.drawImage(QRectF(device.inverted().map(corner), QSizeF(side, side) / scale), stamp_);
  }
}

}  // namespace carvelo
