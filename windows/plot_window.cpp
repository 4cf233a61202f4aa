#include "windows/plot_window.h"

#include <QAction>
#include <QApplication>
#include <QHBoxLayout>
#include <QHelpEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QRubberBand>
#include <QStyle>
#include <QStyleOptionFocusRect>
#include <QToolBar>
#include <QToolTip>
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
#include <span>
#include <utility>

#include "analysis/measurements.h"
#include "signal/decimation.h"
#include "signal/operation_report.h"
#include "signal/signal_table.h"
#include "signal/trigger.h"
#include "windows/plot_picture.h"

namespace carvelo {

namespace {

// Wheel zoom per notch (120 units of angle), and per press of +.
constexpr double WheelZoom = 0.8;
// The narrowest time zoom, in sample periods.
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
const QColor ClippedColour{220, 0, 0};
const QColor CursorColour{0, 128, 0};
const QColor PeakColour{220, 0, 0};
const QColor GapColour{220, 0, 0};
// A gap's mark on the time axis: at least this wide, this high, in pixels;
// the pointer within GapGrip of it shows what the gap was.
constexpr double GapMarkWidth = 3.0;
constexpr double GapMarkHeight = 6.0;
constexpr double GapGrip = 3.0;
const QColor TriggerColour{224, 112, 0};

// Between the readout's items, where its line may wrap; inside them, where it
// may not.
const QString ReadoutGap = QStringLiteral("    ");
const QChar Unbreakable(0x00A0);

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

// "t1 = 10,0000 ms", kept on one line.
QString ReadoutItem(const QString& name, const QString& quantity) {
  return QString(name + " = " + quantity).replace(QChar(' '), Unbreakable);
}

// "1 échantillon écrêté", "12 échantillons écrêtés": the singular up to 1.
QString Count(std::int64_t count, const char* one, const char* many) {
  return QString::number(count) + QStringLiteral(" ") + QString::fromUtf8(count < 2 ? one : many);
}

// "Fréquence : 1,000 kHz", one line of the measurements panel.
QString Figure(const char* name, const QString& value) {
  return QString::fromUtf8(name) + QStringLiteral(" : ") + value;
}

// Decibels to a tenth, which is all a converter's figures are good for.
QString Decibels(double value, const char* unit) {
  return French().toString(value, 'f', 1) + QStringLiteral(" ") + QString::fromUtf8(unit);
}

// The panel's lines for `figures`, leaving out those that do not apply.
QString MeasuresText(const Measurements& figures) {
  const QLocale french = French();
  // Below a microvolt, far below a step of the finest range, is the
  // rounding of the sums: it reads 0.
  const auto volts = [](double value) {
    return Quantity(std::abs(value) < 1e-6 ? 0.0 : value, QStringLiteral("V"), 4);
  };
  QStringList lines{
      Figure("Échantillons", QString::number(figures.samples)),
      Figure("Minimum", volts(figures.minVolts)),
      Figure("Maximum", volts(figures.maxVolts)),
      Figure("Crête à crête", volts(figures.peakToPeakVolts)),
      Figure("Moyenne", volts(figures.meanVolts)),
      Figure("Valeur efficace", volts(figures.rmsVolts)),
      Figure("Valeur efficace (AC)", volts(figures.acRmsVolts)),
  };
  if (figures.clipped > 0) {
    lines << Figure("Écrêtés", Count(static_cast<std::int64_t>(figures.clipped), "échantillon",
                                     "échantillons"));
  }
  const auto add = [&lines](const char* name, const std::optional<double>& value, auto written) {
    if (value) lines << Figure(name, written(*value));
  };
  const auto in = [](const char* unit, int significant) {
    return [unit, significant](double value) { return Quantity(value, unit, significant); };
  };
  const auto decibels = [](double value) { return Decibels(value, "dB"); };
  add("Fréquence", figures.frequencyHz, in("Hz", 5));
  add("Période", figures.periodSeconds, in("s", 5));
  add("Rapport cyclique", figures.dutyCycle,
      [&french](double value) { return french.toString(100.0 * value, 'f', 1) + " %"; });
  add("Temps de montée", figures.riseSeconds, in("s", 3));
  add("Temps de descente", figures.fallSeconds, in("s", 3));
  if (figures.spectrumPeakHz && figures.spectrumPeakDbv) {
    lines << Figure("Pic du spectre", Quantity(*figures.spectrumPeakHz, "Hz", 5) + ", " +
                                          Decibels(*figures.spectrumPeakDbv, "dBV"));
  }
  add("Fréquence du sinus", figures.sineFrequencyHz, in("Hz", 6));
  add("Amplitude du sinus", figures.sineAmplitudeVolts, volts);
  add("Décalage du sinus", figures.sineOffsetVolts, volts);
  add("SINAD", figures.sinadDb, decibels);
  add("THD", figures.thdDb, decibels);
  add("SNR", figures.snrDb, decibels);
  add("SFDR", figures.sfdrDb, decibels);
  add("Nombre effectif de bits", figures.enobBits,
      [&french](double value) { return french.toString(value, 'f', 2) + " bits"; });
  return lines.join('\n');
}

// 1, 2 or 5 times a power of ten, at least `raw`.
double RoundStep(double raw) {
  const double decade = std::pow(10.0, std::floor(std::log10(raw)));
  for (const double step : {1.0, 2.0, 5.0}) {
    if (step * decade >= raw * (1 - 1e-9)) return step * decade;
  }
  return 10.0 * decade;
}

// The tick interval for `span` over `pixels`: never closer than TickSpacing
// pixels, however small the window.
double TickStep(double span, double pixels) {
  return RoundStep(span * TickSpacing / std::max(pixels, 1.0));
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

// The time axis counts seconds over a second or more, milliseconds over a
// millisecond or more, microseconds below.
struct TimeUnit {
  double seconds;
  const char* name;
};

TimeUnit TimeUnitFor(double span) {
  if (span >= 1.0 * (1 - 1e-9)) return {1.0, "s"};
  if (span >= 1e-3 * (1 - 1e-9)) return {1e-3, "ms"};
  return {1e-6, "µs"};
}

}  // namespace

// The chart, with the mouse and the keyboard as the plot window wants them,
// and the cursors and the focus drawn over it.
class SignalView : public QChartView {
 public:
  SignalView(QChart* chart, TPlotWindow& window) : QChartView(chart), window_(window) {
    setObjectName(QStringLiteral("View1"));
    setRubberBand(QChartView::NoRubberBand);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    box_ = new QRubberBand(QRubberBand::Rectangle, viewport());
  }

 protected:
  void wheelEvent(QWheelEvent* event) override {
    const double notches = event->angleDelta().y() / 120.0;
    if (notches == 0.0) return;
    window_.ZoomTime(std::pow(WheelZoom, notches),
                     window_.TimeAt(mapToScene(event->position().toPoint()).x()));
    event->accept();
  }

  void mousePressEvent(QMouseEvent* event) override {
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
      cursor_ = window_.CursorNear(mapToScene(at).x());
      drag_ = cursor_ >= 0 ? Drag::Cursor : Drag::Pan;
      from_ = at;
    }
    event->accept();
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    if (event->button() == Qt::LeftButton) {
      window_.PutNearerCursor(mapToScene(event->position().toPoint()).x());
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

  void keyPressEvent(QKeyEvent* event) override {
    const bool faster = (event->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)) != 0;
    switch (event->key()) {
      case Qt::Key_Plus:
      case Qt::Key_Equal:
        window_.ZoomAroundCentre(WheelZoom);
        break;
      case Qt::Key_Minus:
        window_.ZoomAroundCentre(1.0 / WheelZoom);
        break;
      case Qt::Key_Left:
        window_.ArrowKey(-1, faster);
        break;
      case Qt::Key_Right:
        window_.ArrowKey(1, faster);
        break;
      case Qt::Key_Up:
      case Qt::Key_Down: {
        // Up and down pan the voltage, once it is zoomed in.
        const double step = chart()->plotArea().height() * ArrowPan * (faster ? Faster : 1);
        window_.Pan(QPointF(0.0, event->key() == Qt::Key_Up ? step : -step));
        break;
      }
      default:
        QChartView::keyPressEvent(event);
        return;
    }
    event->accept();
  }

  // With the cursors shown, Tab picks what the arrows move: the view, cursor
  // 1 or cursor 2.
  bool focusNextPrevChild(bool next) override {
    return window_.PickNextArrowTarget(next) || QChartView::focusNextPrevChild(next);
  }

  void focusInEvent(QFocusEvent* event) override {
    QChartView::focusInEvent(event);
    viewport()->update();
  }

  void focusOutEvent(QFocusEvent* event) override {
    QChartView::focusOutEvent(event);
    viewport()->update();
  }

  bool viewportEvent(QEvent* event) override {
    if (event->type() == QEvent::ToolTip) {
      auto* help = static_cast<QHelpEvent*>(event);
      const QString tip = window_.GapTipAt(mapToScene(help->pos()));
      if (tip.isEmpty()) {
        QToolTip::hideText();
      } else {
        QToolTip::showText(help->globalPos(), tip, viewport());
      }
      return true;
    }
    return QChartView::viewportEvent(event);
  }

  void drawForeground(QPainter* painter, const QRectF& area) override {
    QChartView::drawForeground(painter, area);
    window_.DrawGaps(*painter);
    if (hasFocus()) {
      QStyleOptionFocusRect frame;
      frame.initFrom(this);
      frame.rect = viewport()->rect().adjusted(1, 1, -1, -1);
      frame.backgroundColor = chart()->backgroundBrush().color();
      style()->drawPrimitive(QStyle::PE_FrameFocusRect, &frame, painter, this);
    }
    if (!window_.CursorsShown()) return;
    const QRectF plot = chart()->plotArea();
    painter->save();
    for (int cursor = 0; cursor < 2; ++cursor) {
      const double x = window_.CursorX(cursor);
      if (x < plot.left() || x > plot.right()) continue;
      // The cursor the arrows move is drawn solid, in bold.
      const bool picked = cursor == window_.ArrowCursor();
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

 private:
  enum class Drag { None, Pan, Box, Cursor };

  TPlotWindow& window_;
  QRubberBand* box_;
  Drag drag_ = Drag::None;
  QPoint from_;
  int cursor_ = -1;
};

TPlotWindow::TPlotWindow(QWidget* owner)
    : QWidget(owner, Qt::Window), analyzer_(std::make_unique<Analyzer>()) {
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
  QAction* picture = ToolBar1->addAction(QStringLiteral("Exporter l'image…"));
  picture->setObjectName(QStringLiteral("ExportPicture"));
  picture->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
  picture->setToolTip(QStringLiteral("Enregistrer le tracé en PNG, SVG ou PDF (Ctrl+E)"));
  ToolBar1->addSeparator();
  WholeSignal = ToolBar1->addAction(QStringLiteral("Tout le signal"));
  WholeSignal->setShortcut(Qt::Key_Home);
  WholeSignal->setToolTip(QStringLiteral("Tout le signal (Origine)"));
  Cursors = ToolBar1->addAction(QStringLiteral("Curseurs"));
  Cursors->setCheckable(true);
  Cursors->setShortcut(Qt::Key_C);
  Cursors->setToolTip(
      QStringLiteral("Deux curseurs pour lire temps et tensions (C ; Tab choisit celui que "
                     "déplacent les flèches)"));
  Measures = ToolBar1->addAction(QStringLiteral("&Mesures"));
  Measures->setObjectName(QStringLiteral("Measures"));
  Measures->setCheckable(true);
  Measures->setShortcut(QKeySequence(Qt::ALT | Qt::Key_M));
  Measures->setToolTip(QStringLiteral("Les mesures de ce qui est affiché (Alt+M)"));
  SpectrumShown = ToolBar1->addAction(QStringLiteral("&Spectre"));
  SpectrumShown->setObjectName(QStringLiteral("SpectrumShown"));
  SpectrumShown->setCheckable(true);
  SpectrumShown->setShortcut(QKeySequence(Qt::ALT | Qt::Key_S));
  SpectrumShown->setToolTip(
      QStringLiteral("Le spectre de ce qui est affiché, en dBV, son pic marqué (Alt+S)"));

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
    // An interval before the ticks follow it: Qt's own is 0.
    axis->setTickInterval(1.0);
    axis->setTickAnchor(0.0);
    axis->setTickType(QValueAxis::TicksDynamic);
  }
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

  PeakMark = new QScatterSeries;
  PeakMark->setName(QStringLiteral("Pic"));
  PeakMark->setMarkerShape(QScatterSeries::MarkerShapeTriangle);
  PeakMark->setColor(PeakColour);
  PeakMark->setBorderColor(PeakColour);
  PeakMark->setMarkerSize(9);
  for (QXYSeries* series : std::initializer_list<QXYSeries*>{Trace, TriggerLevel, TriggerPoint,
                                                             PeakMark, ClippedMarks}) {
    Chart1->addSeries(series);
    series->attachAxis(TimeAxis);
    series->attachAxis(VoltAxis);
  }
  View1 = new SignalView(Chart1, *this);

  Measures1 = new QLabel(this);
  Measures1->setObjectName(QStringLiteral("Measures1"));
  Measures1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Measures1->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  Measures1->setContentsMargins(6, 4, 6, 4);
  Measures1->hide();

  // Both lines wrap, so that the window narrows down to its toolbar.
  Readout1 = new QLabel(this);
  Readout1->setObjectName(QStringLiteral("Readout1"));
  Readout1->hide();
  Settings1 = new QLabel(this);
  Settings1->setObjectName(QStringLiteral("Settings1"));

  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 4);
  layout->setSpacing(2);
  layout->addWidget(ToolBar1);
  auto* plotAndMeasures = new QHBoxLayout;
  plotAndMeasures->setSpacing(0);
  plotAndMeasures->addWidget(View1, 1);
  plotAndMeasures->addWidget(Measures1);
  layout->addLayout(plotAndMeasures, 1);
  for (QLabel* line : {Readout1, Settings1}) {
    line->setTextInteractionFlags(Qt::TextSelectableByMouse);
    line->setWordWrap(true);
    line->setContentsMargins(6, 0, 6, 0);
    layout->addWidget(line);
  }
  View1->setFocus();
  FollowFont();

  connect(save, &QAction::triggered, this, &TPlotWindow::SaveAsked);
  connect(open, &QAction::triggered, this, &TPlotWindow::OpenAsked);
  connect(picture, &QAction::triggered, this,
          [this] { ExportPictureWithDialog(*this, PictureArea()); });
  connect(WholeSignal, &QAction::triggered, this, &TPlotWindow::ShowWholeSignal);
  connect(Cursors, &QAction::toggled, this, &TPlotWindow::CursorsToggled);
  connect(Measures, &QAction::toggled, this, &TPlotWindow::MeasuresToggled);
  connect(SpectrumShown, &QAction::toggled, this, &TPlotWindow::SpectrumToggled);
  connect(Chart1, &QChart::plotAreaChanged, this, [this] {
    FitTicksToPlotArea();
    Redecimate();
  });

  ShowSignal();
}

TPlotWindow::~TPlotWindow() = default;

void TPlotWindow::ShowSignal() {
  times_ = TrueTimes(SignalInfo.frequency, SignalInfo.report
                                               ? std::span<const PacingGap>(SignalInfo.report->gaps)
                                               : std::span<const PacingGap>());
  const SignalScale scale = StoredSignalScale();
  const double start =
      SignalInfo.trigger && SignalInfo.frequency != 0 ? -times_.At(SignalInfo.trigger->index) : 0.0;
  const bool sameTime = shown_ && SignalInfo.frequency == frequency_ && start == start_;
  const bool sameVolts = shown_ && scale.rangeVolts == scale_.rangeVolts;
  shown_ = true;
  frequency_ = SignalInfo.frequency;
  start_ = start;
  scale_ = scale;
  clipped_ = ClippedCount(Samples(), scale_);
  Settings1->setText(SettingsText());
  if (spectrum_) {
    if (!sameTime) {
      timeLow_ = start_;
      timeHigh_ = start_ + Duration();
    }
    Measure();
    FitSpectrumLevels();
    if (sameTime) {
      Redecimate();
      ShowReadout();
    } else {
      SetTimeView(0.0, Extent(), false);
    }
    return;
  }
  if (!sameVolts) ShowVolts(-scale_.rangeVolts, scale_.rangeVolts);
  if (sameTime) {
    Redecimate();
    Measure();
    ShowReadout();
  } else {
    ShowTimes(start_, start_ + Duration());
  }
}

void TPlotWindow::ShowWholeSignal() {
  ShowVolts(FullLow(), FullHigh());
  SetTimeView(Origin(), Origin() + Extent(), false);
}

void TPlotWindow::ShowTimes(double low, double high) {
  if (!spectrum_) {
    SetTimeView(low, high, false);
    return;
  }
  const double span = std::clamp(high - low, NarrowestView / Rate(), Duration());
  timeLow_ = std::clamp(low, start_, start_ + Duration() - span);
  timeHigh_ = timeLow_ + span;
  Measure();
  Redecimate();
  ShowReadout();
}

void TPlotWindow::SetCursors(double t1, double t2) {
  cursorTimes_ = {Snap(t1), Snap(t2)};
  if (!Cursors->isChecked()) {
    // Shown here without being placed afresh.
    QSignalBlocker quiet(Cursors);
    Cursors->setChecked(true);
    Readout1->show();
  }
  ShowReadout();
}

QRect TPlotWindow::PictureArea() const {
  return rect().adjusted(0, ToolBar1->geometry().bottom() + 1, 0, 0);
}

void TPlotWindow::ExportPicture(const QString& path) {
  WritePicture(*this, PictureArea(), path);
}

void TPlotWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::FontChange) FollowFont();
}

std::span<const std::uint16_t> TPlotWindow::Samples() const {
  return std::span<const std::uint16_t>(SignalTable).subspan(FirstSampleIndex);
}

double TPlotWindow::Rate() const {
  return frequency_ == 0 ? 1.0 : frequency_;
}

double TPlotWindow::Duration() const {
  // A sample period past the last sample, so that a whole view ends on a
  // round number of seconds when no period was lost.
  return times_.Duration();
}

double TPlotWindow::SampleTime(std::size_t index) const {
  return start_ + times_.At(index);
}

std::size_t TPlotWindow::SampleNear(double time) const {
  return times_.Nearest(time - start_);
}

double TPlotWindow::Step() const {
  return spectrum_ && analysis_ != nullptr ? analysis_->spectrum.binHz : 1.0 / Rate();
}

double TPlotWindow::Narrowest() const {
  return spectrum_ ? NarrowestView * Step() : NarrowestView / Rate();
}

double TPlotWindow::Extent() const {
  if (!spectrum_) return Duration();
  if (analysis_ == nullptr || analysis_->spectrum.dbv.size() < 2) return Narrowest();
  return static_cast<double>(analysis_->spectrum.dbv.size() - 1) * Step();
}

double TPlotWindow::Snap(double at) const {
  if (spectrum_) {
    const double bins = analysis_ == nullptr ? 0.0 : analysis_->spectrum.dbv.size() - 1.0;
    return std::clamp(std::round(at / Step()), 0.0, std::max(bins, 0.0)) * Step();
  }
  return SampleTime(SampleNear(at));
}

double TPlotWindow::Origin() const {
  return spectrum_ ? 0.0 : start_;
}

double TPlotWindow::FullLow() const {
  return spectrum_ ? dbvLow_ : -scale_.rangeVolts;
}

double TPlotWindow::FullHigh() const {
  return spectrum_ ? dbvHigh_ : scale_.rangeVolts;
}

void TPlotWindow::SetTimeView(double low, double high, bool keepCursors) {
  const double extent = Extent();
  const double span = std::clamp(high - low, Narrowest(), extent);
  viewLow_ = std::clamp(low, Origin(), Origin() + extent - span);
  viewHigh_ = viewLow_ + span;
  if (spectrum_) {
    timeUnit_ = 1.0;
    TimeAxis->setTitleText(QStringLiteral("Fréquence (Hz)"));
  } else {
    const TimeUnit unit = TimeUnitFor(span);
    timeUnit_ = unit.seconds;
    TimeAxis->setTitleText(QStringLiteral("Temps (%1)").arg(QString::fromUtf8(unit.name)));
  }
  FitAxis(*TimeAxis, viewLow_ / timeUnit_, viewHigh_ / timeUnit_,
          TickStep(span / timeUnit_, Chart1->plotArea().width()));
  Redecimate();
  if (!spectrum_) Measure();
  if (!keepCursors) BringCursorsIntoView();
  ShowReadout();
}

void TPlotWindow::ShowVolts(double low, double high) {
  FitAxis(*VoltAxis, low, high, TickStep(high - low, Chart1->plotArea().height()));
}

void TPlotWindow::FitTicksToPlotArea() {
  const QRectF plot = Chart1->plotArea();
  FitAxis(*TimeAxis, TimeAxis->min(), TimeAxis->max(),
          TickStep(TimeAxis->max() - TimeAxis->min(), plot.width()));
  FitAxis(*VoltAxis, VoltAxis->min(), VoltAxis->max(),
          TickStep(VoltAxis->max() - VoltAxis->min(), plot.height()));
}

void TPlotWindow::Redecimate() {
  if (spectrum_) {
    DrawSpectrum();
    return;
  }
  const auto columns = static_cast<std::size_t>(
      std::max(1.0, std::ceil(Chart1->plotArea().width() * devicePixelRatioF())));
  const std::span<const std::uint16_t> samples = Samples();
  const std::vector<DrawnSample> drawn = MinMaxDecimate(
      samples, times_.Position(viewLow_ - start_), times_.Position(viewHigh_ - start_), columns);
  QList<QPointF> points;
  QList<QPointF> clipped;
  points.reserve(static_cast<qsizetype>(drawn.size()));
  // A clipped sample is the smallest or the largest of its column, so it is
  // always among those drawn.
  for (const DrawnSample& sample : drawn) {
    const std::uint16_t code = samples[sample.index];
    const QPointF point((start_ + times_.AtPosition(sample.position)) / timeUnit_,
                        scale_.Volts(code));
    points.append(point);
    if (scale_.Clipped(code)) clipped.append(point);
  }
  Trace->replace(points);
  ClippedMarks->replace(clipped);
  ShowTrigger();
}

void TPlotWindow::FollowFont() {
  for (QValueAxis* axis : {TimeAxis, VoltAxis}) {
    axis->setLabelsFont(font());
    axis->setTitleFont(font());
  }
  // The voltage title is written upwards, which a bitmap font cannot do: the
  // nearest font with outlines takes its place there.
  QFont upwards = font();
  upwards.setStyleStrategy(QFont::ForceOutline);
  VoltAxis->setTitleFont(upwards);
}

void TPlotWindow::CursorsToggled(bool shown) {
  Readout1->setVisible(shown);
  if (shown) {
    // At a third and two thirds of what is in view.
    const double span = viewHigh_ - viewLow_;
    SetCursors(viewLow_ + span / 3.0, viewLow_ + 2.0 * span / 3.0);
  } else {
    arrowCursor_ = -1;
  }
  View1->viewport()->update();
}

void TPlotWindow::MeasuresToggled(bool shown) {
  Measures1->setVisible(shown);
  Measure();
}

void TPlotWindow::SpectrumToggled(bool shown) {
  if (shown) {
    timeLow_ = viewLow_;
    timeHigh_ = viewHigh_;
    timeCursors_ = cursorTimes_;
    spectrum_ = true;
    ClippedMarks->clear();
    TriggerLevel->clear();
    TriggerPoint->clear();
    VoltAxis->setTitleText(QStringLiteral("Amplitude (dBV)"));
    Measure();
    FitSpectrumLevels();
    // The cursors start afresh at a third and two thirds of the spectrum.
    cursorTimes_ = {-1.0, -1.0};
    SetTimeView(0.0, Extent(), false);
  } else {
    spectrum_ = false;
    PeakMark->clear();
    VoltAxis->setTitleText(QStringLiteral("Tension (V)"));
    ShowVolts(-scale_.rangeVolts, scale_.rangeVolts);
    cursorTimes_ = timeCursors_;
    SetTimeView(timeLow_, timeHigh_, true);
    ShowReadout();
  }
}

void TPlotWindow::Measure() {
  if (!Measures->isChecked() && !spectrum_) return;
  const double rate = Rate();
  const std::span<const std::uint16_t> samples = Samples();
  const double low = (spectrum_ ? timeLow_ : viewLow_) - start_;
  const double high = (spectrum_ ? timeHigh_ : viewHigh_) - start_;
  // The samples within the view, its ends included.
  const auto first = static_cast<std::size_t>(std::clamp(
      std::ceil(times_.Position(low) - 1e-9), 0.0, static_cast<double>(samples.size() - 1)));
  const auto last = static_cast<std::size_t>(std::clamp(std::floor(times_.Position(high) + 1e-9),
                                                        static_cast<double>(first),
                                                        static_cast<double>(samples.size() - 1)));
  // Across a gap, each sample at its true time.
  measuredSlots_.clear();
  if (times_.PeriodsBefore(last) != times_.PeriodsBefore(first)) {
    const auto slot = [this](std::size_t i) {
      return static_cast<std::int64_t>(i) + times_.PeriodsBefore(i);
    };
    for (std::size_t i = first; i <= last; ++i) measuredSlots_.push_back(slot(i) - slot(first));
  }
  analysis_ = &analyzer_->Analyze(samples.subspan(first, last - first + 1), scale_,
                                  SampleTimes(rate, measuredSlots_));
  if (Measures->isChecked()) Measures1->setText(MeasuresText(analysis_->figures));
}

void TPlotWindow::DrawSpectrum() {
  if (analysis_ == nullptr) return;
  const std::vector<double>& dbv = analysis_->spectrum.dbv;
  const double bin = analysis_->spectrum.binHz;
  const double lastBin = static_cast<double>(dbv.size() - 1);
  const auto first = static_cast<std::size_t>(std::clamp(std::floor(viewLow_ / bin), 0.0, lastBin));
  const auto last = static_cast<std::size_t>(std::clamp(std::ceil(viewHigh_ / bin), 0.0, lastBin));
  const auto columns = static_cast<std::size_t>(
      std::max(1.0, std::ceil(Chart1->plotArea().width() * devicePixelRatioF())));
  const std::size_t count = last - first + 1;
  QList<QPointF> points;
  const auto add = [&](std::size_t k) { points.append(QPointF(k * bin, dbv[k])); };
  if (count <= 2 * columns) {
    points.reserve(static_cast<qsizetype>(count));
    for (std::size_t k = first; k <= last; ++k) add(k);
  } else {
    // As the signal is: per pixel column, its smallest and its largest bin, in
    // their order, so that no peak falls between columns.
    points.reserve(static_cast<qsizetype>(2 * columns));
    for (std::size_t column = 0; column < columns; ++column) {
      const std::size_t from = first + column * count / columns;
      const std::size_t to = first + (column + 1) * count / columns;
      if (from >= to) continue;
      const auto [lowest, highest] = std::minmax_element(dbv.begin() + from, dbv.begin() + to);
      const auto one = static_cast<std::size_t>(std::min(lowest, highest) - dbv.begin());
      const auto other = static_cast<std::size_t>(std::max(lowest, highest) - dbv.begin());
      add(one);
      if (other != one) add(other);
    }
  }
  Trace->replace(points);
  const Measurements& figures = analysis_->figures;
  if (figures.spectrumPeakHz && figures.spectrumPeakDbv) {
    PeakMark->replace(QList<QPointF>{{*figures.spectrumPeakHz, *figures.spectrumPeakDbv}});
  } else {
    PeakMark->clear();
  }
}

void TPlotWindow::FitSpectrumLevels() {
  if (analysis_ == nullptr) return;
  // From the loudest bin, in steps of 20 dB, down to the quietest above the
  // transform's rounding or 160 dB below, whichever comes first.
  double loudest = DbvFloor;
  double quietest = 0.0;
  for (const double dbv : analysis_->spectrum.dbv) {
    loudest = std::max(loudest, dbv);
    if (dbv > DbvFloor) quietest = std::min(quietest, dbv);
  }
  dbvHigh_ = 20.0 * std::ceil(loudest / 20.0 + 1e-9);
  dbvLow_ =
      std::max(20.0 * std::floor(std::min(quietest, dbvHigh_ - 20.0) / 20.0), dbvHigh_ - 160.0);
  ShowVolts(dbvLow_, dbvHigh_);
}

void TPlotWindow::BringCursorsIntoView() {
  if (!Cursors->isChecked()) return;
  // Half a sample of leeway: a cursor sits on the sample nearest its place.
  const double leeway = 0.5 * Step();
  std::array<double, 2> times = cursorTimes_;
  const double span = viewHigh_ - viewLow_;
  for (std::size_t cursor = 0; cursor < 2; ++cursor) {
    if (times[cursor] < viewLow_ - leeway || times[cursor] > viewHigh_ + leeway) {
      times[cursor] = viewLow_ + span * static_cast<double>(cursor + 1) / 3.0;
    }
  }
  SetCursors(times[0], times[1]);
}

void TPlotWindow::ShowReadout() {
  View1->viewport()->update();
  if (!Cursors->isChecked()) return;
  if (spectrum_) {
    ShowSpectrumReadout();
    return;
  }
  const double rate = Rate();
  const std::span<const std::uint16_t> samples = Samples();
  const auto sampleAt = [&](double time) { return samples[SampleNear(time)]; };
  const double t1 = cursorTimes_[0];
  const double t2 = cursorTimes_[1];
  const double v1 = scale_.Volts(sampleAt(t1));
  const double v2 = scale_.Volts(sampleAt(t2));
  // In whole sample periods, so that Δt is exact.
  const double dt = (std::round((t2 - start_) * rate) - std::round((t1 - start_) * rate)) / rate;
  const QString frequency =
      dt == 0.0 ? QStringLiteral("∞") : Quantity(1.0 / std::abs(dt), QStringLiteral("Hz"), 4);
  Readout1->setText(
      QStringList{ReadoutItem("t1", Quantity(t1, "s", 6)), ReadoutItem("t2", Quantity(t2, "s", 6)),
                  ReadoutItem("Δt", Quantity(dt, "s", 6)), ReadoutItem("1/Δt", frequency),
                  ReadoutItem("v1", Quantity(v1, "V", 4)), ReadoutItem("v2", Quantity(v2, "V", 4)),
                  ReadoutItem("Δv", Quantity(v2 - v1, "V", 4))}
          .join(ReadoutGap));
}

void TPlotWindow::ShowSpectrumReadout() {
  if (analysis_ == nullptr) return;
  const std::vector<double>& dbv = analysis_->spectrum.dbv;
  const auto levelAt = [&](double hz) {
    const double last = static_cast<double>(dbv.size() - 1);
    return dbv[static_cast<std::size_t>(std::clamp(std::round(hz / Step()), 0.0, last))];
  };
  const double f1 = cursorTimes_[0];
  const double f2 = cursorTimes_[1];
  const double a1 = levelAt(f1);
  const double a2 = levelAt(f2);
  Readout1->setText(QStringList{
      ReadoutItem("f1", Quantity(f1, "Hz", 6)), ReadoutItem("f2", Quantity(f2, "Hz", 6)),
      ReadoutItem("Δf", Quantity(f2 - f1, "Hz", 6)), ReadoutItem("a1", Decibels(a1, "dBV")),
      ReadoutItem("a2", Decibels(a2, "dBV")), ReadoutItem("Δa", Decibels(a2 - a1, "dB"))}
                        .join(ReadoutGap));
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
    using Seconds = std::chrono::duration<double>;
    const OperationReport& report = *SignalInfo.report;
    text += ", durée mesurée " + french.toString(Seconds(report.measured).count(), 'f', 4) + " s, ";
    // Past one period lost per sample, a count of periods says nothing more
    // than how late the acquisition ended.
    const bool overrun = report.lostPeriods > static_cast<std::int64_t>(SampleCount);
    if (overrun) {
      text += "dépassée de " +
              french.toString(Seconds(report.measured - report.nominal).count(), 'f', 4) + " s";
    } else {
      text += Count(report.lostPeriods, "période perdue", "périodes perdues");
    }
    const std::int64_t unplaced = UnplacedPeriods(report);
    if (!report.gaps.empty()) {
      text += " en " + Count(static_cast<std::int64_t>(report.gaps.size()), "trou", "trous");
      if (unplaced > 0) text += " (" + Count(unplaced, "non placée", "non placées") + ")";
    } else if (unplaced > 0 && !overrun) {
      text += unplaced > 1 ? ", non placées" : ", non placée";
    }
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
    // Across the view, in the time axis' unit.
    const double volts = SignalInfo.trigger->levelVolts;
    level = {{viewLow_ / timeUnit_, volts}, {viewHigh_ / timeUnit_, volts}};
    mark = {{0.0, volts}};
  }
  TriggerLevel->replace(level);
  TriggerPoint->replace(mark);
}

double TPlotWindow::TimeAt(double x) const {
  return Chart1->mapToValue(QPointF(x, 0.0), Trace).x() * timeUnit_;
}

void TPlotWindow::ZoomTime(double factor, double atTime) {
  const double low = viewLow_;
  const double high = viewHigh_;
  const double at = std::clamp(atTime, low, high);
  const double span = std::clamp((high - low) * factor, Narrowest(), Extent());
  // The time under the pointer stays under it.
  const double newLow = at - (at - low) / (high - low) * span;
  SetTimeView(newLow, newLow + span, false);
}

void TPlotWindow::ZoomAroundCentre(double factor) {
  ZoomTime(factor, (viewLow_ + viewHigh_) / 2.0);
}

void TPlotWindow::Pan(QPointF by) {
  const QRectF plot = Chart1->plotArea();
  if (plot.width() <= 0 || plot.height() <= 0) return;
  if (by.x() != 0.0) {
    const double span = viewHigh_ - viewLow_;
    const double low = viewLow_ - by.x() * span / plot.width();
    SetTimeView(low, low + span, true);
  }
  // Up and down only once the voltage is zoomed in.
  const double volts = VoltAxis->max() - VoltAxis->min();
  if (by.y() != 0.0 && volts < FullHigh() - FullLow()) {
    const double bottom =
        std::clamp(VoltAxis->min() + by.y() * volts / plot.height(), FullLow(), FullHigh() - volts);
    ShowVolts(bottom, bottom + volts);
  }
}

void TPlotWindow::ArrowKey(int direction, bool faster) {
  const int times = faster ? Faster : 1;
  const int cursor = ArrowCursor();
  if (cursor < 0) {
    // The view moves the way the arrow points: the signal the other way.
    Pan(QPointF(-direction * times * ArrowPan * Chart1->plotArea().width(), 0.0));
    return;
  }
  // A pixel column, or a sample when a column holds less.
  const double width = std::max(1.0, Chart1->plotArea().width());
  const double step = std::max((viewHigh_ - viewLow_) / width, Step());
  std::array<double, 2> moved = cursorTimes_;
  double& time = moved[static_cast<std::size_t>(cursor)];
  const std::size_t from = SampleNear(time);
  time = std::clamp(time + direction * times * step, viewLow_, viewHigh_);
  // A step that ends inside a gap goes on to the sample past it.
  if (SampleNear(time) == from && from + direction < Samples().size()) {
    time = std::clamp(SampleTime(from + direction), viewLow_, viewHigh_);
  }
  SetCursors(moved[0], moved[1]);
}

void TPlotWindow::ZoomToBox(const QRectF& box) {
  const QRectF inside = box.intersected(Chart1->plotArea());
  if (inside.isEmpty()) return;
  const QPointF topLeft = Chart1->mapToValue(inside.topLeft(), Trace);
  const QPointF bottomRight = Chart1->mapToValue(inside.bottomRight(), Trace);
  ShowVolts(bottomRight.y(), topLeft.y());
  SetTimeView(topLeft.x() * timeUnit_, bottomRight.x() * timeUnit_, false);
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
  std::array<double, 2> times = cursorTimes_;
  times[static_cast<std::size_t>(cursor)] = std::clamp(TimeAt(x), viewLow_, viewHigh_);
  SetCursors(times[0], times[1]);
}

void TPlotWindow::PutNearerCursor(double x) {
  const QRectF plot = Chart1->plotArea();
  if (x < plot.left() || x > plot.right()) return;
  if (!CursorsShown()) Cursors->setChecked(true);
  const int nearer = std::abs(CursorX(0) - x) <= std::abs(CursorX(1) - x) ? 0 : 1;
  MoveCursor(nearer, x);
}

bool TPlotWindow::PickNextArrowTarget(bool forward) {
  if (!CursorsShown()) return false;
  // The view (-1), cursor 1, cursor 2, round again.
  arrowCursor_ = (arrowCursor_ + 1 + (forward ? 1 : 2)) % 3 - 1;
  View1->viewport()->update();
  return true;
}

bool TPlotWindow::CursorsShown() const {
  return Cursors->isChecked();
}

double TPlotWindow::CursorX(int cursor) const {
  return Chart1
      ->mapToPosition(QPointF(cursorTimes_[static_cast<std::size_t>(cursor)] / timeUnit_, 0.0),
                      Trace)
      .x();
}

int TPlotWindow::ArrowCursor() const {
  return CursorsShown() ? arrowCursor_ : -1;
}

namespace {

// Where a gap stands on the time axis, in seconds from the first sample: from
// the last sample before it to the first one after, or the periods past the
// last sample.
std::pair<double, double> GapSpan(const TrueTimes& times, const PacingGap& gap, double period) {
  const double before = times.At(gap.index - 1);
  return {before, before + static_cast<double>(gap.periods + 1) * period};
}

}  // namespace

void TPlotWindow::DrawGaps(QPainter& painter) const {
  const std::span<const PacingGap> gaps = times_.Gaps();
  if (gaps.empty() || frequency_ == 0) return;
  const double period = 1.0 / frequency_;
  const QRectF plot = Chart1->plotArea();
  const auto x = [&](double t) {
    return Chart1->mapToPosition(QPointF((start_ + t) / timeUnit_, 0.0), Trace).x();
  };
  // The gaps that end after the view begins, in order.
  auto gap = std::partition_point(gaps.begin(), gaps.end(), [&](const PacingGap& g) {
    return GapSpan(times_, g, period).second < viewLow_ - start_;
  });
  painter.save();
  painter.setClipRect(plot);
  double markedTo = -1.0;
  for (; gap != gaps.end(); ++gap) {
    const auto [from, to] = GapSpan(times_, *gap, period);
    if (from > viewHigh_ - start_) break;
    const double left = x(from);
    const double right = x(to);
    // The line from the sample before to the one after, wiped where no
    // sample was taken: the plot's own background over the gap.
    if (right - left > 2.0) {
      painter.fillRect(QRectF(QPointF(left + 1.0, plot.top()), QPointF(right - 1.0, plot.bottom())),
                       Chart1->backgroundBrush());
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

QString TPlotWindow::GapTipAt(QPointF at) const {
  const std::span<const PacingGap> gaps = times_.Gaps();
  const QRectF plot = Chart1->plotArea();
  if (gaps.empty() || frequency_ == 0 || at.y() < plot.bottom() - GapMarkHeight - GapGrip ||
      at.y() > plot.bottom() + GapGrip || at.x() < plot.left() || at.x() > plot.right()) {
    return {};
  }
  const double period = 1.0 / frequency_;
  const auto x = [&](double t) {
    return Chart1->mapToPosition(QPointF((start_ + t) / timeUnit_, 0.0), Trace).x();
  };
  // The gap whose mark is nearest to the pointer, if it is near enough.
  const double reach = GapGrip + GapMarkWidth;
  auto gap = std::partition_point(gaps.begin(), gaps.end(), [&](const PacingGap& g) {
    return GapSpan(times_, g, period).second < TimeAt(at.x() - reach) - start_;
  });
  const PacingGap* nearest = nullptr;
  double distance = GapGrip;
  for (; gap != gaps.end(); ++gap) {
    const auto [from, to] = GapSpan(times_, *gap, period);
    if (from > TimeAt(at.x() + reach) - start_) break;
    const double half = std::max(x(to) - x(from), GapMarkWidth) / 2.0;
    const double away = std::max(std::abs(at.x() - (x(from) + x(to)) / 2.0) - half, 0.0);
    if (away <= distance) {
      nearest = &*gap;
      distance = away;
    }
  }
  return nearest == nullptr ? QString() : QString::fromStdString(DescribeGap(*nearest));
}

}  // namespace carvelo
