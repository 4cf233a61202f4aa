/*
 * Builds the "Mesures" panel's text from a Measurements record and draws a red bar along its top
 * when gaps are to be flagged. Show decides the bar and sets the text, and paintEvent draws the
 * label and then the bar. MeasuresText writes one "name : value" line per figure, always the lost
 * periods, sample count and voltage figures, then only the optional figures that hold a value.
 */
#include "windows/measures_panel.h"

#include <QPainter>
#include <QStringList>
#include <cmath>
#include <cstdint>
#include <optional>

#include "analysis/measurements.h"
#include "windows/plot_texts.h"

namespace carvelo {

namespace {

// "Fréquence : 1,000 kHz", one line of the panel.
QString Figure(const char* name, const QString& value) {
  // The names are accented French literals, read as UTF-8.
  return QString::fromUtf8(name) + QStringLiteral(" : ") + value;
}

}  // namespace

MeasuresPanel::MeasuresPanel(QWidget* parent) : QLabel(parent) {
  setObjectName(QStringLiteral("Measures1"));
  setTextInteractionFlags(Qt::TextSelectableByMouse);
  setAlignment(Qt::AlignLeft | Qt::AlignTop);
  // The top margin of 4 pixels leaves room for the 3-pixel bar that paintEvent draws above the
  // first line.
  setContentsMargins(6, 4, 6, 4);
  hide();
}

void MeasuresPanel::Show(const Measurements* figures) {
  // Bar when the lost periods are unknown or at least one gap is counted; with lostPeriods known
  // and gapCount missing, there is no bar although the text reads unknown.
  marksGaps_ = figures != nullptr && (!figures->lostPeriods || figures->gapCount.value_or(0) > 0);
  setText(figures != nullptr ? MeasuresText(*figures)
                             : QStringLiteral("Aucun échantillon du signal dans la vue"));
  // Repaints so the bar follows marksGaps_ even when the text stays the same.
  update();
}

void MeasuresPanel::paintEvent(QPaintEvent* event) {
  QLabel::paintEvent(event);
  if (!marksGaps_) return;
  // Within the top margin, above the first line.
  QPainter painter(this);
  painter.fillRect(QRect(0, 0, width(), 3), Qt::red);
}

QString MeasuresText(const Measurements& figures) {
  const QLocale french = French();
  // Below a microvolt, far below a step of the finest range, is the
  // rounding of the sums: it reads 0.
  const auto volts = [](double value) {
    return Quantity(std::abs(value) < 1e-6 ? 0.0 : value, QStringLiteral("V"), 4);
  };
  // Stands unless both the lost periods and the gap count are known.
  QString lost = QStringLiteral("inconnues ici : le fichier n'en place pas toutes");
  if (figures.lostPeriods && figures.gapCount) {
    lost = QString::number(*figures.lostPeriods);
    // No loss reads "0" alone; 12 periods lost in 3 gaps reads "12 en " followed by Count of 3
    // with "trou" and "trous".
    if (*figures.lostPeriods > 0) {
      lost += QStringLiteral(" en ") +
              Count(static_cast<std::int64_t>(*figures.gapCount), "trou", "trous");
    }
  }
  QStringList lines{
      Figure("Périodes perdues", lost),
      Figure("Échantillons", QString::number(figures.samples)),
      Figure("Minimum", volts(figures.minVolts)),
      Figure("Maximum", volts(figures.maxVolts)),
      Figure("Crête à crête", volts(figures.peakToPeakVolts)),
      Figure("Moyenne", volts(figures.meanVolts)),
      Figure("Valeur efficace", volts(figures.rmsVolts)),
      Figure("Valeur efficace (AC)", volts(figures.acRmsVolts)),
  };
  // The clipped-sample line appears only when at least one sample was clipped.
  if (figures.clipped > 0) {
    lines << Figure("Écrêtés", Count(static_cast<std::int64_t>(figures.clipped), "échantillon",
                                     "échantillons"));
  }
  // An empty optional adds no line, which is how figures that do not apply are left out; `written`
  // turns the value into text.
  const auto add = [&lines](const char* name, const std::optional<double>& value, auto written) {
    if (value) lines << Figure(name, written(*value));
  };
  // Gives a formatter with a fixed unit and significance, e.g. in("Hz", 5) for the frequency.
  const auto in = [](const char* unit, int significant) {
    return [unit, significant](double value) { return Quantity(value, unit, significant); };
  };
  const auto decibels = [](double value) { return Decibels(value, "dB"); };
  add("Fréquence", figures.frequencyHz, in("Hz", 5));
  add("Période", figures.periodSeconds, in("s", 5));
  // The duty cycle is held as a fraction: 0.25 becomes 25.0, written in the French locale with one
  // decimal.
  add("Rapport cyclique", figures.dutyCycle,
      [&french](double value) { return french.toString(100.0 * value, 'f', 1) + " %"; });
  add("Temps de montée", figures.riseSeconds, in("s", 3));
  add("Temps de descente", figures.fallSeconds, in("s", 3));
  add("Durée du spectre", figures.spectrumSpanSeconds, in("s", 5));
  // The peak line needs both its frequency and its level.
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

}  // namespace carvelo
