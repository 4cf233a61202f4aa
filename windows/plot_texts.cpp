/*
 * Writes the plot window's numbers and texts in French, each helper building a fresh French locale
 * through French(). Quantity picks a decimal prefix and the decimals for a count of significant
 * digits. TimeText uses Quantity under a minute and a rounded hours-minutes-seconds form above it.
 * ReadoutItem, Count and Decibels build the short pieces, and SettingsText joins them into the
 * line under the plot.
 */
#include "windows/plot_texts.h"

#include <QChar>
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>

#include "signal/operation_report.h"
#include "signal/trigger.h"

namespace carvelo {

namespace {

// ReadoutItem swaps every plain space for this one so that one item never breaks across lines.
const QChar Unbreakable(0x00A0);

}  // namespace

const QString ReadoutGap = QStringLiteral("    ");

QLocale French() {
  QLocale french(QLocale::French, QLocale::France);
  french.setNumberOptions(QLocale::OmitGroupSeparator);
  return french;
}

QString Quantity(double value, const QString& unit, int significant) {
  struct Prefix {
    double factor;
    const char* name;
  };
  // Ordered from largest to smallest, so the loop takes the first factor the magnitude reaches;
  // anything under 1e-6 falls to the last, and zero keeps factor 1.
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
  // Digits before the decimal point, zero counting as one. For 0,004883 V at 3 significant digits,
  // the prefix is m, scaled is 4,883 and whole is 1, so 2 decimals give "4,88 mV".
  const int whole =
      scaled == 0.0 ? 1 : static_cast<int>(std::floor(std::log10(std::abs(scaled)))) + 1;
  // When whole already reaches `significant`, as for values of 1000 k and up, no decimals are
  // written.
  return French().toString(scaled, 'f', std::max(0, significant - whole)) + QStringLiteral(" ") +
         QString::fromUtf8(prefix.name) + unit;
}

QString TimeText(double seconds, double resolution) {
  // The negated test also sends NaN to Quantity.
  if (!(std::abs(seconds) >= 60.0)) return Quantity(seconds, QStringLiteral("s"), 6);
  // A resolution of 1e-5 gives ceil(5 − 1e-9) = 5 decimals; the small offset keeps a power of ten
  // that log10 returns a hair high from gaining one more.
  const int decimals =
      resolution > 0.0
          ? std::clamp(static_cast<int>(std::ceil(-std::log10(resolution) - 1e-9)), 0, 9)
          : 6;
  // Rounded once, to the decimals shown, so that 59,9999996 s reads 1 min 00,000000 s.
  const double scale = std::pow(10.0, decimals);
  // For 3723,0045 s at 5 decimals, total is 372300450, giving 3723 whole seconds and a fraction of
  // 450, which becomes "1 h 02 min 03,00450 s".
  const double total = std::round(std::abs(seconds) * scale);
  const double wholeUnits = std::floor(total / scale);
  const auto whole = static_cast<long long>(wholeUnits);
  const double fraction = total - wholeUnits * scale;
  const long long hours = whole / 3600;
  const long long minutes = whole / 60 % 60;
  const long long secs = whole % 60;
  QString text = seconds < 0.0 ? QStringLiteral("-") : QString();
  if (hours > 0) text += QString::number(hours) + QStringLiteral(" h ");
  // Minutes are padded to two digits only after an hour count.
  text += (hours > 0 ? QStringLiteral("%1").arg(minutes, 2, 10, QChar('0'))
                     : QString::number(minutes)) +
          QStringLiteral(" min ") + QStringLiteral("%1").arg(secs, 2, 10, QChar('0'));
  if (decimals > 0) {
    text += French().decimalPoint() +
            QStringLiteral("%1").arg(static_cast<long long>(fraction), decimals, 10, QChar('0'));
  }
  return text + QStringLiteral(" s");
}

QString ReadoutItem(const QString& name, const QString& quantity) {
  return QString(name + " = " + quantity).replace(QChar(' '), Unbreakable);
}

QString Count(std::int64_t count, const char* one, const char* many) {
  // Zero and negative counts also take the singular.
  return QString::number(count) + QStringLiteral(" ") + QString::fromUtf8(count < 2 ? one : many);
}

QString Decibels(double value, const char* unit) {
  return French().toString(value, 'f', 1) + QStringLiteral(" ") + QString::fromUtf8(unit);
}

QString SettingsText(const SignalDetails& details, const SignalScale& scale,
                     std::uint64_t sampleCount, std::uint64_t clipped, std::uint64_t gaps,
                     std::int64_t placedPeriods) {
  const QLocale french = French();
  QString text =
      QString::number(details.frequency) + " Hz, ±" + french.toString(scale.rangeVolts) + " V, " +
      QString::number(scale.bits) + " bits (pas : " + Quantity(scale.StepVolts(), "V", 3) + "), " +
      Count(static_cast<std::int64_t>(sampleCount), "échantillon", "échantillons") + ", " +
      Count(static_cast<std::int64_t>(clipped), "échantillon écrêté", "échantillons écrêtés");
  if (details.report) {
    using Seconds = std::chrono::duration<double>;
    const OperationReport& report = *details.report;
    text += ", durée mesurée " + french.toString(Seconds(report.measured).count(), 'f', 4) + " s, ";
    // Past one period lost per sample, a count of periods says nothing more
    // than how late the acquisition ended.
    const bool overrun = report.lostPeriods > static_cast<std::int64_t>(sampleCount);
    if (overrun) {
      text += "dépassée de " +
              french.toString(Seconds(report.measured - report.nominal).count(), 'f', 4) + " s";
    } else {
      text += Count(report.lostPeriods, "période perdue", "périodes perdues");
    }
    // Lost periods that the gaps do not account for.
    const std::int64_t unplaced = report.lostPeriods - placedPeriods;
    if (gaps > 0) {
      text += " en " + Count(static_cast<std::int64_t>(gaps), "trou", "trous");
      if (unplaced > 0) text += " (" + Count(unplaced, "non placée", "non placées") + ")";
    } else if (unplaced > 0 && !overrun) {
      text += unplaced > 1 ? ", non placées" : ", non placée";
    }
  }
  if (details.trigger) {
    text += QStringLiteral(", déclenchement : ") +
            (details.trigger->slope == Slope::Rising ? "front montant" : "front descendant") +
            " à " + QString::fromStdString(VoltsText(details.trigger->levelVolts));
  }
  // What became of a file of another length when it was opened.
  if (!details.notice.empty()) text += "\n" + QString::fromStdString(details.notice);
  return text;
}

}  // namespace carvelo
