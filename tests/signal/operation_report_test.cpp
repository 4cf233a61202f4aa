/*
 * Tests two functions. MakeOperationReport takes a frequency and a measured length. It reports the
 * nominal length of 200000 periods and the whole periods lost past it, with half a period rounding
 * up. DescribeOperationReport turns such a report into a French sentence with a decimal comma.
 * Each test runs once per row of its table, named by the row's first field.
 */
#include "signal/operation_report.h"

#include <gtest/gtest.h>

#include <string>

namespace carvelo {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

// One row for MakeOperationReport: the frequency and measured length passed in, then the nominal
// length and lost periods expected back.
struct Timing {
  const char* name;
  std::uint32_t frequency;
  nanoseconds measured;
  nanoseconds nominal;
  std::int64_t lostPeriods;
};

class MakeOperationReportCase : public ::testing::TestWithParam<Timing> {};

TEST_P(MakeOperationReportCase, CountsTheWholePeriodsPastTheNominalLength) {
  const OperationReport report = MakeOperationReport(GetParam().frequency, GetParam().measured);
  EXPECT_EQ(report.nominal, GetParam().nominal);
  EXPECT_EQ(report.measured, GetParam().measured);
  EXPECT_EQ(report.lostPeriods, GetParam().lostPeriods);
}

// At 50000 Hz a period is 20 µs, so 4 s + 30 µs is one and a half periods over and rounds to 2. At
// 25000 Hz, two seconds over is 2 × 25000 = 50000 periods. A measured length below the nominal
// loses nothing. A frequency of 0 gives a nominal length of 0 s. At 3 Hz, 200000 / 3 s is cut to
// 66666.666666666 s.
INSTANTIATE_TEST_SUITE_P(
    Signal, MakeOperationReportCase,
    ::testing::Values(
        // 200000 periods at each offered frequency, exactly.
        Timing{"Exact10000", 10000, 20s, 20s, 0}, Timing{"Exact20000", 20000, 10s, 10s, 0},
        Timing{"Exact25000", 25000, 8s, 8s, 0}, Timing{"Exact40000", 40000, 5s, 5s, 0},
        Timing{"Exact50000", 50000, 4s, 4s, 0},
        // 20 µs periods: a half period rounds up, anything less down.
        Timing{"JustUnderHalf", 50000, 4s + 9999ns, 4s, 0}, Timing{"Half", 50000, 4s + 10us, 4s, 1},
        Timing{"JustUnderOneAndAHalf", 50000, 4s + 29999ns, 4s, 1},
        Timing{"OneAndAHalf", 50000, 4s + 30us, 4s, 2},
        Timing{"TwoSecondsLate", 25000, 10s, 8s, 50000},
        // A loop that began just before an edge ends up to a period early.
        Timing{"Early", 25000, 8s - 39us, 8s, 0}, Timing{"Nothing", 25000, 0ns, 8s, 0},
        // Not a whole number of nanoseconds: the nominal length is cut, not rounded.
        Timing{"NominalCut", 3, 66666s + 666666666ns, 66666s + 666666666ns, 0},
        // Hours of overrun at the highest frequency stay exact.
        Timing{"EightyThreeHours", 50000, 83h, 4s, (83 * 3600 - 4) * 50000LL},
        Timing{"NoFrequency", 0, 1s, 0s, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A report given in the order nominal, measured, lost periods, with the exact sentence expected
// for it.
struct Wording {
  const char* name;
  OperationReport report;
  std::string text;
};

class DescribeOperationReportCase : public ::testing::TestWithParam<Wording> {};

TEST_P(DescribeOperationReportCase, SaysWhatWasLostWithADecimalComma) {
  EXPECT_EQ(DescribeOperationReport(GetParam().report), GetParam().text);
}

// The middle of the sentence for 1 to 200000 lost periods: the count and its noun go before it,
// and the measured and nominal lengths after.
const std::string Meaning =
    " sur 200000 : l'ordinateur n'a pas tenu la cadence, les points qui suivent chaque retard "
    "sont décalés (";

// Lengths are rounded to the microsecond, so 8 s − 400 ns reads 8 s. "période" takes an s past 1.
// Past 200000 lost periods the sentence gives the overrun instead: 30,25 s − 8 s = 22,25 s.
INSTANTIATE_TEST_SUITE_P(
    Signal, DescribeOperationReportCase,
    ::testing::Values(
        Wording{"Clean",
                {8s, 8s + 19us, 0},
                "Cadence tenue : durée mesurée 8,000019 s pour 8 s prévues."},
        Wording{"CleanToTheMicrosecond",
                {8s, 8s - 400ns, 0},
                "Cadence tenue : durée mesurée 8 s pour 8 s prévues."},
        Wording{"OnePeriod",
                {4s, 4s + 20us, 1},
                "1 période perdue" + Meaning + "durée mesurée 4,00002 s pour 4 s prévues)."},
        Wording{"ManyPeriods",
                {4s, 4s + 500ms, 25000},
                "25000 périodes perdues" + Meaning + "durée mesurée 4,5 s pour 4 s prévues)."},
        Wording{"AsManyPeriodsAsSamples",
                {8s, 16s, 200000},
                "200000 périodes perdues" + Meaning + "durée mesurée 16 s pour 8 s prévues)."},
        // Past one period a sample, how late the loop ended.
        Wording{"MorePeriodsThanSamples",
                {8s, 30s + 250ms, 556250},
                "Durée dépassée de 22,25 s : l'ordinateur n'a pas tenu la cadence, les points "
                "qui suivent chaque retard sont décalés (durée mesurée 30,25 s pour 8 s "
                "prévues)."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace carvelo
