#pragma once

#include <QLocale>
#include <QString>
#include <cstddef>
#include <cstdint>

#include "signal/signal_scale.h"
#include "signal/signal_table.h"

// How the plot window writes its numbers: in French, with a unit and the
// decimal prefix that suits them.
namespace carvelo {

// French numbers whatever the process locale, without grouping, as the main
// window writes its frequencies.
QLocale French();

// A value with a decimal prefix that brings it to 1 .. 999, written with
// `significant` digits: "4,88 mV", "12,5000 ms", "25,00 kHz".
QString Quantity(double value, const QString& unit, int significant);

// A time in seconds: under a minute as Quantity writes it to six
// significant digits ("12,3457 s", "-250,000 ms"); from a minute on, in
// hours, minutes and seconds, the seconds to the decimals `resolution` (in
// seconds) needs ("1 h 02 min 03,00450 s", "33 min 20 s").
QString TimeText(double seconds, double resolution);

// "t1 = 10,0000 ms", kept on one line.
QString ReadoutItem(const QString& name, const QString& quantity);

// Between the readout's items, where its line may wrap.
extern const QString ReadoutGap;

// "1 échantillon écrêté", "12 échantillons écrêtés": the singular up to 1.
QString Count(std::int64_t count, const char* one, const char* many);

// Decibels to a tenth, which is all a converter's figures are good for.
QString Decibels(double value, const char* unit);

// The line under the plot: how the signal was taken (frequency, range,
// resolution and step, samples and clipped ones), how the acquisition kept
// its pace (its report's lost periods, `placedPeriods` of them in `gaps`),
// its trigger, and what became of a file of another length.
QString SettingsText(const SignalDetails& details, const SignalScale& scale,
                     std::uint64_t sampleCount, std::uint64_t clipped, std::uint64_t gaps,
                     std::int64_t placedPeriods);

}  // namespace carvelo
