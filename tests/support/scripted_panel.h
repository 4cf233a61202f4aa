/*
 * Stands in for the control panel in tests. Each overridden action or query appends a Call holding
 * its name and the value the injected counter gives at that moment, then returns the public field
 * the test has set. Tests read Calls() to see both which panel calls came and where each fell
 * among the card's accesses.
 */
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

#include "signal/control_panel.h"

namespace carvelo::testing {

// A control panel with settable answers that notes each call, together with
// how many card accesses had been made when it came.
class ScriptedPanel : public ControlPanel {
 public:
  struct Call {
    std::string name;
    // Whatever the counter returned when the call was noted, which is the number of card accesses
    // made before it.
    std::size_t accessesBefore;
    bool operator==(const Call&) const = default;
  };

  // With no counter given, every call records 0, so only the order of the calls can be checked.
  explicit ScriptedPanel(std::function<std::size_t()> accessCount = [] { return 0; })
      : accessCount_(std::move(accessCount)) {}

  std::string acquisitionFrequency = "25000";
  std::string emissionFrequency = "25000";
  int rangeIndex = -1;
  int resolutionIndex = 0;
  int outputMode = 0;

  void DisableButtons() override { Note("DisableButtons"); }
  void EnableButtons() override { Note("EnableButtons"); }
  void ShowHourglass() override { Note("ShowHourglass"); }
  void HideHourglass() override { Note("HideHourglass"); }
  std::string AcquisitionFrequencyText() override {
    Note("AcquisitionFrequencyText");
    return acquisitionFrequency;
  }
  std::string EmissionFrequencyText() override {
    Note("EmissionFrequencyText");
    return emissionFrequency;
  }
  int RangeIndex() override {
    Note("RangeIndex");
    return rangeIndex;
  }
  int ResolutionIndex() override {
    Note("ResolutionIndex");
    return resolutionIndex;
  }
  int OutputModeIndex() override {
    Note("OutputModeIndex");
    return outputMode;
  }

  const std::vector<Call>& Calls() const { return calls_; }

 private:
  void Note(const char* name) { calls_.push_back({name, accessCount_()}); }

  std::function<std::size_t()> accessCount_;
  std::vector<Call> calls_;
};

// Lets a failing comparison print a call as its name and count, for example DisableButtons@3.
inline void PrintTo(const ScriptedPanel::Call& call, std::ostream* out) {
  *out << call.name << "@" << call.accessesBefore;
}

}  // namespace carvelo::testing
