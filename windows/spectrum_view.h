#pragma once

#include "windows/plot_view.h"

class QGraphicsSimpleTextItem;
class QScatterSeries;

namespace carvelo {

struct Analysis;

// The spectrum of a range in a PlotView, in dBV against the frequency, from
// 0 Hz to half the sampling frequency, in steps of 10 or 20 dB; its peak
// marked, its frequency and level written beside the mark. The cursors sit
// on bins and read their levels.
class SpectrumView final : public PlotContent {
 public:
  // Adds the peak's mark to the view's chart.
  explicit SpectrumView(PlotView& view);

  // The analysis whose spectrum is drawn, of samples taken at `rate`; it
  // must live as long as it is used here. Without one, or for a range whose
  // spectrum could not be taken, nothing is drawn from 0 Hz to half the rate.
  void Use(const Analysis* analysis, double rate);
  // The levels from the loudest bin, in steps of 20 dB, down to the
  // quietest or 160 dB below, whichever comes first; shown at once.
  void FitLevels(PlotView& view);
  // Takes the peak's mark away.
  void Clear();

  double Step() const override;
  double Origin() const override { return 0.0; }
  double Extent() const override;
  double Snap(double at) const override;
  double LevelStep(double span, double pixels) const override;
  double FullLow() const override { return dbvLow_; }
  double FullHigh() const override { return dbvHigh_; }
  QString LevelTitle() const override;
  AxisUnit UnitFor(double low, double high) const override;
  void Draw(double low, double high, const AxisUnit& unit, std::size_t columns,
            QList<QPointF>& trace) override;
  QString Readout(double first, double second) const override;

 private:
  const Analysis* analysis_ = nullptr;
  double rate_ = 1.0;
  double dbvLow_ = -120.0;
  double dbvHigh_ = 20.0;
  // Puts the peak's text beside its mark, inside the plot area.
  void PlacePeakText();

  PlotView& view_;
  QScatterSeries* peak_;
  QGraphicsSimpleTextItem* peakText_;
};

}  // namespace carvelo
