#pragma once

#include <QList>
#include <QPointF>
#include <QString>
#include <QtCharts/QChartView>
#include <array>
#include <cstddef>

class QFont;
class QLineSeries;
class QPainter;
class QRubberBand;
class QValueAxis;

namespace carvelo {

class DotsItem;
class PlotView;
class TraceItem;

// The unit the horizontal axis counts in over a range: how many of the
// content's values one unit stands for (1, 1e-3 or 1e-6 s), the value the
// axis counts from (0, or a round time before the range deep into a long
// signal, so that its labels stay short), and the axis's title saying both.
struct AxisUnit {
  double factor = 1.0;
  double origin = 0.0;
  QString title;

  double ToAxis(double value) const { return (value - origin) / factor; }
  double FromAxis(double axis) const { return axis * factor + origin; }
};

// What a PlotView shows. The content says what the horizontal axis is (time
// in seconds, frequency in hertz), where it starts and ends and how its
// values fall on samples or bins, what the vertical axis spans, and draws
// its trace for the range in view.
class PlotContent {
 public:
  virtual ~PlotContent() = default;

  // The spacing of samples or bins along the horizontal axis.
  virtual double Step() const = 0;
  // Where the horizontal axis starts, and its whole extent from there.
  virtual double Origin() const = 0;
  virtual double Extent() const = 0;
  // A value put on its nearest sample or bin.
  virtual double Snap(double at) const = 0;
  // Where a cursor moved with the arrows, `direction` 1 or -1, from `from`
  // to `to` comes to rest; by default at `to`.
  virtual double CursorStep(double from, double to, int direction) const;
  // The tick interval of the vertical axis for `span` over `pixels`; by
  // default as along the horizontal axis.
  virtual double LevelStep(double span, double pixels) const;
  // The vertical axis's whole range, and its title.
  virtual double FullLow() const = 0;
  virtual double FullHigh() const = 0;
  virtual QString LevelTitle() const = 0;
  virtual AxisUnit UnitFor(double low, double high) const = 0;
  // Puts in `trace` the points of what lies between `low` and `high`
  // across `columns` pixel columns, its horizontal values in `unit`.
  virtual void Draw(double low, double high, const AxisUnit& unit, std::size_t columns,
                    QList<QPointF>& trace) = 0;
  // What the two cursors read.
  virtual QString Readout(double first, double second) const = 0;
};

// The tick interval for `span` over `pixels`, 1, 2 or 5 times a power of
// ten: a tick about every 80 pixels, never closer than 60.
double TickStep(double span, double pixels);

// Drawn over the plot area, with a tooltip of its own.
class PlotOverlay {
 public:
  virtual ~PlotOverlay() = default;
  virtual void Paint(QPainter& painter, const PlotView& view) const = 0;
  // What the overlay says at a point of the view, empty where it says nothing.
  virtual QString TipAt(QPointF at, const PlotView& view) const = 0;
};

// A chart of one trace with two axes, driven by the mouse and the keys: the
// wheel, + and − zoom along the horizontal axis, the left button and the
// arrows pan, the right button (or Ctrl and the left one) zooms to a box;
// two cursors read the content, Tab picks what the arrows move (the view,
// cursor 1 or cursor 2). Every range goes through one place that gives its
// axis a tick about every 80 pixels, the interval set before the range.
// What the axes and the trace mean is the content's.
class PlotView : public QChartView {
  Q_OBJECT
 public:
  explicit PlotView(QWidget* parent = nullptr);

  // The trace's points as last drawn, in the axes' units.
  const QList<QPointF>& TracePoints() const { return trace_; }
  // Points marked with a dot of `colour`, `diameter` pixels wide, over
  // everything else in the plot, in the axes' units.
  void ShowDots(const QList<QPointF>& points, const QColor& colour, double diameter);
  const QList<QPointF>& Dots() const { return dots_; }
  QValueAxis* HorizontalAxis() const { return horizontal_; }
  QValueAxis* LevelAxis() const { return level_; }

  // What is drawn from now on; nothing is redrawn yet.
  void SetContent(PlotContent& content);
  PlotContent& Content() const { return *content_; }
  // Drawn over the plot, or nothing.
  void SetOverlay(const PlotOverlay* overlay);

  // The range in view, in the content's values, and the horizontal axis's
  // unit and origin.
  double Low() const { return low_; }
  double High() const { return high_; }
  const AxisUnit& Unit() const { return unit_; }
  // Shows `low` to `high`, kept within the content and at least ten steps
  // wide; cursors left outside come back in unless kept.
  void ShowRange(double low, double high, bool keepCursors);
  void ShowLevels(double low, double high);
  // The whole content over the whole vertical range.
  void ShowWhole();
  // Draws the range in view afresh.
  void Redraw();
  // The axes' texts in `font`, which Qt Charts does not take by itself.
  void FollowFont(const QFont& font);
  // The trace's pixel columns per pixel of the view: its device pixel ratio
  // on a screen, that of a picture drawn at another resolution; 0 for the
  // screen's again.
  void SetColumnsPerPixel(qreal columns);

  bool CursorsShown() const { return cursorsShown_; }
  void ShowCursors(bool shown);
  // Shows both cursors at these values, each on its nearest sample or bin.
  void SetCursors(double first, double second);
  std::array<double, 2> CursorValues() const { return cursors_; }
  // Puts the cursors back where they were, as they were, without a redraw.
  void RestoreCursors(std::array<double, 2> values) { cursors_ = values; }

  // The horizontal value at a scene x, and the scene x of a value.
  double ValueAt(double x) const;
  double XOf(double value) const;

 signals:
  // The trace was drawn afresh.
  void Redrawn();
  // The range in view changed; the cursors follow next.
  void RangeChanged();
  // The cursors moved or were shown.
  void CursorsMoved();
  // The cursors were shown or hidden.
  void CursorsShownChanged(bool shown);

 protected:
  void wheelEvent(QWheelEvent* event) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  bool focusNextPrevChild(bool next) override;
  void focusInEvent(QFocusEvent* event) override;
  void focusOutEvent(QFocusEvent* event) override;
  bool viewportEvent(QEvent* event) override;
  void drawForeground(QPainter* painter, const QRectF& area) override;

 private:
  enum class Drag { None, Pan, Box, Cursor };

  double Narrowest() const;
  double LevelStep(double span, double pixels) const;
  qreal ColumnsPerPixel() const;
  void FitTicksToPlotArea();
  void BringCursorsIntoView();
  void Zoom(double factor, double at);
  void ZoomAroundCentre(double factor);
  void Pan(QPointF by);
  void ArrowKey(int direction, bool faster);
  void ZoomToBox(const QRectF& box);
  int CursorNear(double x) const;
  void MoveCursor(int cursor, double x);
  void PutNearerCursor(double x);
  bool PickNextArrowTarget(bool forward);
  double CursorX(int cursor) const;
  int ArrowCursor() const;

  QChart* chart_;
  QValueAxis* horizontal_;
  QValueAxis* level_;
  // An empty series, first in the chart: what maps values to the chart's
  // coordinates and back.
  QLineSeries* mapping_;
  QList<QPointF> trace_;
  TraceItem* traceItem_;
  QList<QPointF> dots_;
  DotsItem* dotsItem_;
  QRubberBand* box_;
  PlotContent* content_ = nullptr;
  const PlotOverlay* overlay_ = nullptr;

  double low_ = 0.0;
  double high_ = 1.0;
  AxisUnit unit_;
  qreal columnsPerPixel_ = 0.0;
  bool cursorsShown_ = false;
  // Each on a sample or bin.
  std::array<double, 2> cursors_{};
  // The cursor the arrows move, or -1 when they pan.
  int arrowCursor_ = -1;

  Drag drag_ = Drag::None;
  QPoint from_;
  int dragged_ = -1;
};

}  // namespace carvelo
