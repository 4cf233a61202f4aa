/*
 * Turns the columns that JudgeColumns picks from a foreign CSV into ForeignValues. The volts are
 * scaled to parts of ±10 V. The frequency comes from the time column, or is the acquisition's
 * default when that column gives none. The remarks say how the file was read, and ForeignCsvValues
 * hands all of it on for ForeignSignal to make a table.
 */
#include "files/foreign_csv.h"

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "files/column_judgement.h"
#include "files/file_error.h"
#include "files/foreign_signal.h"
#include "files/settings.h"

namespace carvelo {
namespace {

// The acquisition's own default, for a column of volts that gives no times.
constexpr std::uint32_t UntimedRate = 25'000;

}  // namespace

std::uint32_t RateOfTimes(const std::vector<double>& times) {
  return times.empty() ? 0 : RateOfTimes(times.front(), times.back(), times.size());
}

// The times span count - 1 periods, so 11 times from 0 to 0.01 s give round(10 / 0.01) = 1000 Hz.
std::uint32_t RateOfTimes(double first, double last, std::size_t count) {
  if (count < 2) return 0;
  // Compared before it is rounded to an integer: times a hair apart, or
  // centuries, give a rate no integer holds.
  const double rate = std::round(static_cast<double>(count - 1) / (last - first));
  // The check is written as a negation so that a NaN also fails it. Equal first and last times
  // give infinity and reversed times a negative rate, and all of these return 0.
  if (!(rate >= 1 && rate <= static_cast<double>(HighestRate))) return 0;
  return static_cast<std::uint32_t>(rate);
}

StoredSignal ParseForeignCsv(std::string_view path, TextLines& lines, std::optional<char> named,
                             std::vector<std::string> remarks) {
  return ForeignSignal(path, ForeignCsvValues(path, lines, named, std::move(remarks)));
}

ForeignValues ForeignCsvValues(std::string_view path, TextLines& lines, std::optional<char> named,
                               std::vector<std::string> remarks) {
  const CsvColumns columns = JudgeColumns(path, lines, named);
  ForeignValues foreign;
  foreign.values.reserve(columns.volts.size());
  // Dividing by 10 makes ±10 V the -1..1 range that ForeignValues holds, so 2.5 V becomes 0.25.
  for (const double volts : columns.volts) foreign.values.push_back(volts / 10);
  foreign.total = columns.volts.size();
  foreign.atLeast = columns.more;
  foreign.frequency = RateOfTimes(columns.times);
  std::string rate;
  if (foreign.frequency != 0) {
    rate = "à " + std::to_string(foreign.frequency) + " Hz d'après la colonne des temps";
  } else {
    foreign.frequency = UntimedRate;
    rate = "à " + std::to_string(UntimedRate) + " Hz, faute de colonne des temps";
  }
  // The default reason is added only when the caller gave none, so the remark on how the file was
  // read always comes after the reasons.
  if (remarks.empty()) remarks.push_back("sans réglages de Carvelo");
  remarks.push_back("lu comme " + DescribeReading(columns) + ", en signal de 12 bits sur ±10 V " +
                    rate);
  foreign.remarks = std::move(remarks);
  return foreign;
}

}  // namespace carvelo
