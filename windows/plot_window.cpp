#include "windows/plot_window.h"

#include <QAction>
#include <QApplication>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QToolBar>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtCharts/QChart>
#include <QtCharts/QChartView>
#include <QtCharts/QLineSeries>
#include <QtCharts/QScatterSeries>
#include <QtCharts/QValueAxis>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <initializer_list>

#include "signal/decimation.h"
#include "signal/signal_table.h"
#include "signal/trigger.h"

namespace carvelo {

namespace {

// Wheel zoom per notch (120 units of angle).
constexpr double WheelZoom = 0.8;
// The narrowest time zoom, in sample periods.
constexpr double NarrowestView = 10.0;
// How close to a cursor, in pixels, the left button takes hold of it.
constexpr double CursorGrip = 5.0;
// A smaller box is a click, not a zoom.
constexpr int SmallestBox = 4;

const QColor TraceColour{0, 0, 160};
const QColor ClippedColour{220, 0, 0};
const QColor CursorColour{0, 128, 0};
const QColor TriggerColour{224, 112, 0};

// French numbers whatever the process locale, without grouping, as the main
// window writes its frequencies.
QLocale French() {
  QLocale french(QLocale::French, QLocale::France);
  french.setNumberOptions(QLocale::OmitGroupSeparator);
  return french;
}

// A value with a decimal prefix that brings it to 1 .. 999, written with
// `significant` digits: "4,88 mV", "12,5000 ms", "25,00 kHz".
QString Quantity(double value, const QString& unit, int significant) {
  struct Prefix {
    double factor;
    const char* name;
  };
  static constexpr std::array<Prefix, 4> Prefixes{
      {{1e3, "k"}, {1.0, ""}, {1e-3, "m"}, {1e-6, "µ"}}};
  const double magnitude = std::abs(value);
  Prefix prefix{1.0, ""};
  if (magnitude > 0.0) {
    prefix = Prefixes.back();
    for (const Prefix& candidate : Prefixes) {
      if (magnitude >= candidate.factor) {
        prefix = candidate;
        break;
      }
    }
  }
  const double scaled = value / prefix.factor;
  const int whole =
      scaled == 0.0 ? 1 : static_cast<int>(std::floor(std::log10(std::abs(scaled)))) + 1;
  return French().toString(scaled, 'f', std::max(0, significant - whole)) + QStringLiteral(" ") +
         QString::fromUtf8(prefix.name) + unit;
}

// "1 échantillon écrêté", "12 échantillons écrêtés": the singular up to 1.
QString Count(std::int64_t count, const char* one, const char* many) {
  return QString::number(count) + QStringLiteral(" ") + QString::fromUtf8(count < 2 ? one : many);
}

// 1, 2 or 5 times a power of ten, at least `raw`.
double RoundStep(double raw) {
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double step : {1.0, 2.0, 5.0}) {
    if (step * decade >= raw * (1 - 1e-9)) return step * decade;
  }
  return 10.0 * decade;
}

}  // namespace

// The chart, with the mouse as the plot window wants it, and the cursors drawn
// over it.
class SignalView : public QChartView {
 public:
  SignalView(QChart* chart, TPlotWindow& window) : QChartView(chart), window_(window) {
    setObjectName(QStringLiteral("View1"));
    setRubberBand(QChartView::NoRubberBand);
    setMouseTracking(true);
    box_ = new QRubberBand(QRubberBand::Rectangle, viewport());
  }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) return;
    window_.ZoomTime(std::pow(WheelZoom, notches), mapToScene(event->position().toPoint()).x());
    event->accept();
  }

  void mousePressEvent(QMouseEvent* event) override {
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
      cursor_ = window_.CursorNear(mapToScene(at).x());
      drag_ = cursor_ >= 0 ? Drag::Cursor : Drag::Pan;
      from_ = at;
    }
    event->accept();
  }

  void mouseMoveEvent(QMouseEvent* event) override {
    const QPoint at = event->position().toPoint();
    switch (drag_) {
      case Drag::Box:
        box_->setGeometry(QRect(from_, at).normalized());
        break;
      case Drag::Pan:
        window_.Pan(mapToScene(at) - mapToScene(from_));
        from_ = at;
        break;
      case Drag::Cursor:
        window_.MoveCursor(cursor_, mapToScene(at).x());
        break;
      case Drag::None:
        setCursor(window_.CursorNear(mapToScene(at).x()) >= 0 ? Qt::SizeHorCursor
                                                              : Qt::ArrowCursor);
        break;
    }
    event->accept();
  }

  void mouseReleaseEvent(QMouseEvent* event) override {
    if (drag_ == Drag::Box) {
      box_->hide();
      const QPoint to = event->position().toPoint();
      if (std::abs(to.x() - from_.x()) >= SmallestBox &&
          std::abs(to.y() - from_.y()) >= SmallestBox) {
        window_.ZoomToBox(QRectF(mapToScene(from_), mapToScene(to)).normalized());
      }
    }
    drag_ = Drag::None;
    event->accept();
  }

  void drawForeground(QPainter* painter, const QRectF& area) override {
    QChartView::drawForeground(painter, area);
    if (!window_.CursorsShown()) return;
    const QRectF plot = chart()->plotArea();
    painter->save();
    painter->setPen(QPen(CursorColour, 1, Qt::DashLine));
    for (int cursor = 0; cursor < 2; ++cursor) {
      const double x = window_.CursorX(cursor);
      if (x < plot.left() || x > plot.right()) continue;
      painter->drawLine(QPointF(x, plot.top()), QPointF(x, plot.bottom()));
      painter->drawText(QPointF(x + 3, plot.top() + painter->fontMetrics().ascent()),
                        QString::number(cursor + 1));
    }
    painter->restore();
  }

 private:
  enum class Drag { None, Pan, Box, Cursor };

  TPlotWindow& window_;
  QRubberBand* box_;
  Drag drag_ = Drag::None;
  QPoint from_;
  int cursor_ = -1;
};

TPlotWindow::TPlotWindow(QWidget* owner) : QWidget(owner, Qt::Window) {
  setObjectName(QStringLiteral("PlotWindow"));
  setWindowTitle(QStringLiteral("Tracé"));
  // It follows the main window; it does not keep the program running.
  setAttribute(Qt::WA_QuitOnClose, false);
  resize(800, 450);

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName(QStringLiteral("ToolBar1"));
  ToolBar1->setToolButtonStyle(Qt::ToolButtonTextOnly);
  QAction* save = ToolBar1->addAction(QStringLiteral("Enregistrer…"));
  save->setObjectName(QStringLiteral("Save"));
  save->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
  save->setToolTip(QStringLiteral("Enregistrer le signal en CSV ou en WAV (Ctrl+S)"));
  QAction* open = ToolBar1->addAction(QStringLiteral("Ouvrir…"));
  open->setObjectName(QStringLiteral("Open"));
  open->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_O));
  open->setToolTip(QStringLiteral("Ouvrir un signal enregistré ou un fichier son (Ctrl+O)"));
  ToolBar1->addSeparator();
  WholeSignal = ToolBar1->addAction(QStringLiteral("Tout le signal"));
  WholeSignal->setShortcut(Qt::Key_Home);
  WholeSignal->setToolTip(QStringLiteral("Tout le signal (Origine)"));
  Cursors = ToolBar1->addAction(QStringLiteral("Curseurs"));
  Cursors->setCheckable(true);
  Cursors->setToolTip(QStringLiteral("Deux curseurs pour lire temps et tensions"));

  Chart1 = new QChart;
  Chart1->legend()->hide();
  Chart1->setBackgroundRoundness(0);
  Chart1->setMargins(QMargins(4, 4, 8, 4));
  Chart1->setLocalizeNumbers(true);
  Chart1->setLocale(French());
  TimeAxis = new QValueAxis;
  TimeAxis->setTitleText(QStringLiteral("Temps (s)"));
  VoltAxis = new QValueAxis;
  VoltAxis->setTitleText(QStringLiteral("Tension (V)"));
  for (QValueAxis* axis : {TimeAxis, VoltAxis}) {
    axis->setTickType(QValueAxis::TicksDynamic);
    axis->setTickAnchor(0.0);
    axis->setLabelsFont(font());
    axis->setTitleFont(font());
  }
  // The voltage title is written upwards, which a bitmap font cannot do: the
  // nearest font with outlines takes its place there.
  QFont upwards = font();
  upwards.setStyleStrategy(QFont::ForceOutline);
  VoltAxis->setTitleFont(upwards);
  Chart1->addAxis(TimeAxis, Qt::AlignBottom);
  Chart1->addAxis(VoltAxis, Qt::AlignLeft);
  Trace = new QLineSeries;
  Trace->setPen(QPen(TraceColour, 1));
  ClippedMarks = new QScatterSeries;
  ClippedMarks->setColor(ClippedColour);
  ClippedMarks->setBorderColor(ClippedColour);
  ClippedMarks->setMarkerSize(5);
  TriggerLevel = new QLineSeries;
  TriggerLevel->setPen(QPen(TriggerColour, 1, Qt::DashLine));
  TriggerPoint = new QScatterSeries;
  TriggerPoint->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  TriggerPoint->setColor(TriggerColour);
  TriggerPoint->setBorderColor(TriggerColour);
  TriggerPoint->setMarkerSize(9);
  for (QXYSeries* series :
       std::initializer_list<QXYSeries*>{Trace, TriggerLevel, TriggerPoint, ClippedMarks}) {
    Chart1->addSeries(series);
    series->attachAxis(TimeAxis);
    series->attachAxis(VoltAxis);
  }
  View1 = new SignalView(Chart1, *this);

  Readout1 = new QLabel(this);
  Readout1->setObjectName(QStringLiteral("Readout1"));
  Readout1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Readout1->hide();
  Settings1 = new QLabel(this);
  Settings1->setObjectName(QStringLiteral("Settings1"));
  Settings1->setTextInteractionFlags(Qt::TextSelectableByMouse);

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(2);
  layout->addWidget(ToolBar1);
  layout->addWidget(View1, 1);
  for (QLabel* line : {Readout1, Settings1}) {
    line->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(line);
  }

  connect(save, &QAction::triggered, this, &TPlotWindow::SaveAsked);
  connect(open, &QAction::triggered, this, &TPlotWindow::OpenAsked);
  connect(WholeSignal, &QAction::triggered, this, &TPlotWindow::ShowWholeSignal);
  connect(Cursors, &QAction::toggled, this, &TPlotWindow::CursorsToggled);
  connect(TimeAxis, &QValueAxis::rangeChanged, this, [this](qreal low, qreal high) {
    FitTicks(*TimeAxis, low, high);
    Redecimate();
    ShowReadout();
  });
  connect(VoltAxis, &QValueAxis::rangeChanged, this,
          [this](qreal low, qreal high) { FitTicks(*VoltAxis, low, high); });
  connect(Chart1, &QChart::plotAreaChanged, this, [this] { Redecimate(); });

  ShowSignal();
}

void TPlotWindow::ShowSignal() {
  const SignalScale scale = StoredSignalScale();
  const double start = SignalInfo.trigger && SignalInfo.frequency != 0
                           ? -static_cast<double>(SignalInfo.trigger->index) / SignalInfo.frequency
                           : 0.0;
  const bool sameTime = shown_ && SignalInfo.frequency == frequency_ && start == start_;
  const bool sameVolts = shown_ && scale.rangeVolts == scale_.rangeVolts;
  shown_ = true;
  frequency_ = SignalInfo.frequency;
  start_ = start;
  scale_ = scale;
  clipped_ = ClippedCount(Samples(), scale_);
  Settings1->setText(SettingsText());
  if (!sameVolts) VoltAxis->setRange(-scale_.rangeVolts, scale_.rangeVolts);
  if (!sameTime) TimeAxis->setRange(start_, start_ + Duration());
  ShowTrigger();
  Redecimate();
  ShowReadout();
}

void TPlotWindow::ShowWholeSignal() {
  VoltAxis->setRange(-scale_.rangeVolts, scale_.rangeVolts);
  TimeAxis->setRange(start_, start_ + Duration());
}

void TPlotWindow::SetCursors(double t1, double t2) {
  const double last = static_cast<double>(Samples().size() - 1);
  const std::array<double, 2> times{t1, t2};
  for (std::size_t cursor = 0; cursor < 2; ++cursor) {
    cursors_[cursor] = static_cast<std::size_t>(
        std::clamp(std::round((times[cursor] - start_) * frequency_), 0.0, last));
  }
  if (Cursors->isChecked()) {
    ShowReadout();
  } else {
    // Shown here without being placed afresh.
    QSignalBlocker quiet(Cursors);
    Cursors->setChecked(true);
    Readout1->show();
    ShowReadout();
  }
}

std::span<const std::uint16_t> TPlotWindow::Samples() const {
  return std::span<const std::uint16_t>(SignalTable).subspan(FirstSampleIndex);
}

double TPlotWindow::Duration() const {
  // A sample period past the last sample, so that a whole view ends on a
  // round number of seconds.
  return frequency_ == 0 ? 1.0 : static_cast<double>(SampleCount) / frequency_;
}

void TPlotWindow::Redecimate() {
  const double rate = frequency_ == 0 ? 1.0 : frequency_;
  const auto columns = static_cast<std::size_t>(
      std::max(1.0, std::ceil(Chart1->plotArea().width() * devicePixelRatioF())));
  const std::span<const std::uint16_t> samples = Samples();
  const std::vector<std::size_t> drawn = MinMaxDecimate(samples, (TimeAxis->min() - start_) * rate,
                                                        (TimeAxis->max() - start_) * rate, columns);
  QList<QPointF> points;
  QList<QPointF> clipped;
  points.reserve(static_cast<qsizetype>(drawn.size()));
  // A clipped sample is the smallest or the largest of its column, so it is
  // always among those drawn.
  for (const std::size_t index : drawn) {
    const QPointF point(static_cast<double>(index) / rate + start_, scale_.Volts(samples[index]));
    points.append(point);
    if (scale_.Clipped(samples[index])) clipped.append(point);
  }
  Trace->replace(points);
  ClippedMarks->replace(clipped);
}

void TPlotWindow::FitTicks(QValueAxis& axis, double low, double high) {
  if (!(high > low)) return;
  // Four to eight steps of 1, 2 or 5 times a power of ten.
  const double step = RoundStep((high - low) / 8.0);
  const int decimals = std::max(0, -static_cast<int>(std::floor(std::log10(step))));
  axis.setTickInterval(step);
  axis.setLabelFormat(QStringLiteral("%.%1f").arg(decimals));
}

void TPlotWindow::CursorsToggled(bool shown) {
  Readout1->setVisible(shown);
  if (shown) {
    // At a third and two thirds of what is in view.
    const double low = TimeAxis->min();
    const double span = TimeAxis->max() - low;
    SetCursors(low + span / 3.0, low + 2.0 * span / 3.0);
  }
  View1->viewport()->update();
}

void TPlotWindow::ShowReadout() {
  View1->viewport()->update();
  if (!Cursors->isChecked()) return;
  const double rate = frequency_ == 0 ? 1.0 : frequency_;
  const std::span<const std::uint16_t> samples = Samples();
  const double t1 = static_cast<double>(cursors_[0]) / rate + start_;
  const double t2 = static_cast<double>(cursors_[1]) / rate + start_;
  const double v1 = scale_.Volts(samples[cursors_[0]]);
  const double v2 = scale_.Volts(samples[cursors_[1]]);
  const double dt = (static_cast<double>(cursors_[1]) - static_cast<double>(cursors_[0])) / rate;
  const QString frequency =
      dt == 0.0 ? QStringLiteral("∞") : Quantity(1.0 / std::abs(dt), QStringLiteral("Hz"), 4);
  const QString gap = QStringLiteral("    ");
  Readout1->setText(QStringLiteral("t1 = ") + Quantity(t1, "s", 6) + gap +
                    "t2 = " + Quantity(t2, "s", 6) + gap + "Δt = " + Quantity(dt, "s", 6) + gap +
                    "1/Δt = " + frequency + gap + "v1 = " + Quantity(v1, "V", 4) + gap +
                    "v2 = " + Quantity(v2, "V", 4) + gap + "Δv = " + Quantity(v2 - v1, "V", 4));
}

QString TPlotWindow::SettingsText() const {
  const QLocale french = French();
  QString text =
      QString::number(frequency_) + " Hz, ±" + french.toString(scale_.rangeVolts) + " V, " +
      QString::number(scale_.bits) + " bits (pas : " + Quantity(scale_.StepVolts(), "V", 3) +
      "), " + Count(static_cast<std::int64_t>(Samples().size()), "échantillon", "échantillons") +
      ", " +
      Count(static_cast<std::int64_t>(clipped_), "échantillon écrêté", "échantillons écrêtés");
  if (SignalInfo.report) {
    const double measured = std::chrono::duration<double>(SignalInfo.report->measured).count();
    text += ", durée mesurée " + french.toString(measured, 'f', 4) + " s, " +
            Count(SignalInfo.report->lostPeriods, "période perdue", "périodes perdues");
  }
  if (SignalInfo.trigger) {
    text += QStringLiteral(", déclenchement : ") +
            (SignalInfo.trigger->slope == Slope::Rising ? "front montant" : "front descendant") +
            " à " + QString::fromStdString(VoltsText(SignalInfo.trigger->levelVolts));
  }
  // What became of a file of another length when it was opened.
  if (!SignalInfo.notice.empty()) text += "\n" + QString::fromStdString(SignalInfo.notice);
  return text;
}

void TPlotWindow::ShowTrigger() {
  QList<QPointF> level;
  QList<QPointF> mark;
  if (SignalInfo.trigger) {
    const double volts = SignalInfo.trigger->levelVolts;
    level = {{start_, volts}, {start_ + Duration(), volts}};
    mark = {{0.0, volts}};
  }
  TriggerLevel->replace(level);
  TriggerPoint->replace(mark);
}

void TPlotWindow::ZoomTime(double factor, double atX) {
  const double rate = frequency_ == 0 ? 1.0 : frequency_;
  const double low = TimeAxis->min();
  const double high = TimeAxis->max();
  const double at = std::clamp(Chart1->mapToValue(QPointF(atX, 0.0), Trace).x(), low, high);
  const double span = std::clamp((high - low) * factor, NarrowestView / rate, Duration());
  // The time under the pointer stays under it.
  double newLow = at - (at - low) / (high - low) * span;
  newLow = std::clamp(newLow, start_, start_ + Duration() - span);
  TimeAxis->setRange(newLow, newLow + span);
}

void TPlotWindow::Pan(QPointF by) {
  const QRectF plot = Chart1->plotArea();
  if (plot.width() <= 0 || plot.height() <= 0) return;
  const double span = TimeAxis->max() - TimeAxis->min();
  const double low = std::clamp(TimeAxis->min() - by.x() * span / plot.width(), start_,
                                start_ + std::max(0.0, Duration() - span));
  TimeAxis->setRange(low, low + span);
  // Up and down only once the voltage is zoomed in.
  const double volts = VoltAxis->max() - VoltAxis->min();
  if (volts < 2.0 * scale_.rangeVolts) {
    const double bottom = std::clamp(VoltAxis->min() + by.y() * volts / plot.height(),
                                     -scale_.rangeVolts, scale_.rangeVolts - volts);
    VoltAxis->setRange(bottom, bottom + volts);
  }
}

void TPlotWindow::ZoomToBox(const QRectF& box) {
  const QRectF inside = box.intersected(Chart1->plotArea());
  if (inside.isEmpty()) return;
  const QPointF topLeft = Chart1->mapToValue(inside.topLeft(), Trace);
  const QPointF bottomRight = Chart1->mapToValue(inside.bottomRight(), Trace);
  const double rate = frequency_ == 0 ? 1.0 : frequency_;
  double low = topLeft.x();
  double high = std::max(bottomRight.x(), low + NarrowestView / rate);
  VoltAxis->setRange(bottomRight.y(), topLeft.y());
  TimeAxis->setRange(low, high);
}

int TPlotWindow::CursorNear(double x) const {
  if (!CursorsShown()) return -1;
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

void TPlotWindow::MoveCursor(int cursor, double x) {
  const double t = Chart1->mapToValue(QPointF(x, 0.0), Trace).x();
  std::array<double, 2> times{};
  const double rate = frequency_ == 0 ? 1.0 : frequency_;
  for (int other = 0; other < 2; ++other) times[other] = cursors_[other] / rate + start_;
  times[cursor] = std::clamp(t, TimeAxis->min(), TimeAxis->max());
  SetCursors(times[0], times[1]);
}

bool TPlotWindow::CursorsShown() const {
  return Cursors->isChecked();
}

double TPlotWindow::CursorX(int cursor) const {
  const double rate = frequency_ == 0 ? 1.0 : frequency_;
  return Chart1->mapToPosition(QPointF(cursors_[cursor] / rate + start_, 0.0), Trace).x();
}

}  // namespace carvelo
