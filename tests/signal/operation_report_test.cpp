#include "signal/operation_report.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace carvelo {
namespace {

using namespace std::chrono_literals;
using std::chrono::nanoseconds;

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

struct Wording {
  const char* name;
  OperationReport report;
  std::string text;
};

class DescribeOperationReportCase : public ::testing::TestWithParam<Wording> {};

TEST_P(DescribeOperationReportCase, SaysWhatWasLostAndWhereWithADecimalComma) {
  EXPECT_EQ(DescribeOperationReport(GetParam().report), GetParam().text);
}

const std::string Meaning = ". L'ordinateur n'a pas tenu la cadence de la carte (";

OperationReport Lost(nanoseconds measured, std::int64_t lostPeriods, std::vector<PacingGap> gaps,
                     std::optional<double> clockPpm = {}) {
  return {4s, measured, lostPeriods, std::move(gaps), clockPpm};
}

INSTANTIATE_TEST_SUITE_P(
    Signal, DescribeOperationReportCase,
    ::testing::Values(
        Wording{"Clean",
                {8s, 8s + 19us, 0, {}, {}},
                "Cadence tenue : durée mesurée 8,000019 s pour 8 s prévues."},
        Wording{"CleanToTheMicrosecond",
                {8s, 8s - 400ns, 0, {}, {}},
                "Cadence tenue : durée mesurée 8 s pour 8 s prévues."},
        Wording{"CleanWithTheCardsClock",
                {8s, 8s + 19us, 0, {}, -12.34},
                "Cadence tenue : durée mesurée 8,000019 s pour 8 s prévues. Horloge de la carte : "
                "-12,3 ppm par rapport à l'ordinateur."},
        Wording{"OnePeriod", Lost(4s + 20us, 1, {{120345, 1}}, 0.04),
                "1 période perdue en 1 trou, avant l'échantillon 120345" + Meaning +
                    "durée mesurée 4,00002 s pour 4 s prévues). Horloge de la carte : 0,0 ppm par "
                    "rapport à l'ordinateur."},
        Wording{"ThreeGaps", Lost(4s + 240us, 12, {{500, 1}, {120345, 8}, {150000, 3}}, 99.95),
                "12 périodes perdues en 3 trous ; le plus long : 8 périodes avant l'échantillon "
                "120345" +
                    Meaning +
                    "durée mesurée 4,00024 s pour 4 s prévues). Horloge de la carte : +100,0 ppm "
                    "par rapport à l'ordinateur."},
        Wording{"AfterTheLastSample", Lost(4s + 200us, 10, {{200000, 10}}),
                "10 périodes perdues en 1 trou, après le dernier échantillon" + Meaning +
                    "durée mesurée 4,0002 s pour 4 s prévues)."},
        // Gaps beyond the list's room, and a file that gave the count only.
        Wording{
            "SomeUnplaced", Lost(4s + 500ms, 25000, {{7, 2}, {9, 1}}),
            "25000 périodes perdues en 2 trous, plus 24997 périodes non placées ; le plus long : "
            "2 périodes avant l'échantillon 7" +
                Meaning + "durée mesurée 4,5 s pour 4 s prévues)."},
        Wording{"NonePlaced", Lost(4s + 500ms, 25000, {}),
                "25000 périodes perdues, non placées" + Meaning +
                    "durée mesurée 4,5 s pour 4 s prévues)."},
        Wording{"AsManyPeriodsAsSamples", Lost(16s, 200000, {{200000, 200000}}),
                "200000 périodes perdues en 1 trou, après le dernier échantillon" + Meaning +
                    "durée mesurée 16 s pour 4 s prévues)."},
        // Past one period a sample, how late the loop ended.
        Wording{"MorePeriodsThanSamples",
                {8s, 30s + 250ms, 556250, {}, {}},
                "Durée dépassée de 22,25 s" + Meaning + "durée mesurée 30,25 s pour 8 s prévues)."},
        Wording{"MorePeriodsThanSamplesInOneGap",
                {8s, 30s + 250ms, 556250, {{1000, 556250}}, {}},
                "Durée dépassée de 22,25 s en 1 trou, avant l'échantillon 1000" + Meaning +
                    "durée mesurée 30,25 s pour 8 s prévues)."}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace carvelo
