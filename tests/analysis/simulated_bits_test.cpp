// The simulated card's converter, through whole acquisitions on its virtual
// clock: a sine near full scale reads the bits kept.
#include <gtest/gtest.h>

#include "analysis/measurements.h"
#include "signal/acquisition.h"
#include "signal/signal_scale.h"
#include "signal/signal_table.h"
#include "simulator/simulated_card.h"
#include "support/scripted_panel.h"

namespace carvelo {
namespace {

struct Setting {
  const char* name;
  int resolutionIndex;
  int rangeIndex;
  double fullScaleVolts;
  int bits;
};

// Each setting runs one whole acquisition on the simulated card, then analyses the stored table
// with the scale read back from it.
class SimulatedBits : public ::testing::TestWithParam<Setting> {
 protected:
  // Clears the shared table, signal info and range code that the test sets and reads, so each
  // setting starts from zeros.
  void TearDown() override {
    SignalTable.fill(0);
    SignalInfo = {};
    RangeCode = 0;
  }
};

TEST_P(SimulatedBits, ASineNearFullScaleReadsTheBitsKept) {
  const Setting& setting = GetParam();
  SignalSource source;
  source.frequencyHz = 1234.5;
  // At 0.95 of full scale the peaks stay inside the range (9.5 V on 10 V), so no sample should
  // clip.
  source.amplitudeVolts = 0.95 * setting.fullScaleVolts;
  SimulatedCard card(SimulatedCard::Clock::Virtual, source);
  testing::ScriptedPanel panel;
  panel.rangeIndex = setting.rangeIndex;
  panel.resolutionIndex = setting.resolutionIndex;
  RangeCode = static_cast<std::uint8_t>(setting.rangeIndex);
  Acquire(panel, card);

  const SignalScale scale = StoredSignalScale();
  ASSERT_EQ(scale.bits, setting.bits);
  Analyzer analyzer;
  // Samples start at FirstSampleIndex; the entries before it are not samples.
  const Measurements m = analyzer
                             .Analyze(std::span(SignalTable).subspan(FirstSampleIndex), scale,
                                      {double(SignalInfo.frequency)})
                             .figures;
  ASSERT_TRUE(m.enobBits && m.sineFrequencyHz && m.sineAmplitudeVolts);
  EXPECT_NEAR(*m.enobBits, setting.bits, 0.2);
  EXPECT_NEAR(*m.sineFrequencyHz, 1234.5, 1e-6);
  // The amplitude must fall within a tenth of one converter step of the source's.
  EXPECT_NEAR(*m.sineAmplitudeVolts, source.amplitudeVolts, scale.StepVolts() / 10);
  EXPECT_EQ(m.clipped, 0u);
}

// Resolution and range indices, full scale, then bits expected.
INSTANTIATE_TEST_SUITE_P(Analysis, SimulatedBits,
                         ::testing::Values(Setting{"Bits12At10Volts", 0, 0, 10, 12},
                                           Setting{"Bits8At5Volts", 1, 1, 5, 8},
                                           Setting{"Bits6At2Volts5", 2, 2, 2.5, 6}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace carvelo
