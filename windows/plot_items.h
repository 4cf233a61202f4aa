#pragma once

#include <QColor>
#include <QGraphicsItem>
#include <QImage>
#include <QList>
#include <QPointF>
#include <QPolygonF>
#include <QRectF>

class QChart;
class QPainter;
class QValueAxis;

// What a PlotView draws into its chart by itself rather than through the
// series of Qt Charts, which redo at every change of their points or axes
// what costs tens of milliseconds for thousands of points: a line strokes its
// whole path again for its shape, a scatter series makes an item per mark.
namespace carvelo {

// Maps the values of a chart's two axes to its coordinates, as Qt Charts
// does for its own series.
class AxesMap {
 public:
  AxesMap(const QChart& chart, const QValueAxis& horizontal, const QValueAxis& level);

  // Nothing can be drawn in an empty plot area or on an empty range.
  bool Valid() const;
  const QRectF& Plot() const { return plot_; }
  QPointF operator()(QPointF value) const {
    return {plot_.left() + (value.x() - left_) * xScale_,
            plot_.bottom() - (value.y() - bottom_) * yScale_};
  }

 private:
  QRectF plot_;
  double left_;
  double bottom_;
  double xScale_;
  double yScale_;
};

// Points in a chart's values, drawn clipped to its plot area; kept by
// reference.
class PointsItem : public QGraphicsItem {
 public:
  PointsItem(QChart& chart, const QValueAxis& horizontal, const QValueAxis& level,
             const QList<QPointF>& points);

  // The plot area, the axes or the points changed.
  void Changed();

  QRectF boundingRect() const override;
  void paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) override;

 protected:
  virtual void Draw(QPainter& painter, const QPolygonF& placed) = 0;

 private:
  const QChart& chart_;
  const QValueAxis& horizontal_;
  const QValueAxis& level_;
  const QList<QPointF>& points_;
  QPolygonF placed_;
};

// A trace, one polyline a pixel wide.
class TraceItem final : public PointsItem {
 public:
  TraceItem(QChart& chart, const QValueAxis& horizontal, const QValueAxis& level,
            const QList<QPointF>& points, const QColor& colour);

 protected:
  void Draw(QPainter& painter, const QPolygonF& placed) override;

 private:
  QColor colour_;
};

// Marks, each a round dot.
class DotsItem final : public PointsItem {
 public:
  using PointsItem::PointsItem;

  void SetLook(const QColor& colour, double diameter);

 protected:
  void Draw(QPainter& painter, const QPolygonF& placed) override;

 private:
  QColor colour_;
  double diameter_ = 0.0;
  // One dot as drawn on pixels at `stampScale_` device pixels a pixel.
  QImage stamp_;
  double stampScale_ = 0.0;
  QColor stampColour_;
};

}  // namespace carvelo
