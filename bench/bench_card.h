#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "signal/control_panel.h"
#include "simulator/simulated_card.h"

// What the loop benchmarks drive the loops with, in place of the windows and
// the real card.
namespace carvelo::bench {

// A panel with nothing to show, at `frequency` hertz both ways.
class QuietPanel : public ControlPanel {
 public:
  explicit QuietPanel(std::string frequency) : frequency_(std::move(frequency)) {}
  void DisableButtons() override {}
  void EnableButtons() override {}
  void ShowHourglass() override {}
  void HideHourglass() override {}
  std::string AcquisitionFrequencyText() override { return frequency_; }
  std::string EmissionFrequencyText() override { return frequency_; }
  int RangeIndex() override { return 0; }
  int ResolutionIndex() override { return 0; }
  int OutputModeIndex() override { return 0; }

 private:
  std::string frequency_;
};

// The simulated card without a clock of its own, as the real card is: the
// loops then read the machine's clock at each edge, as they do on the real
// card.
class MachineClockCard {
 public:
  explicit MachineClockCard(SimulatedCard& card) : card_(card) {}
  void WritePortByte(std::uint16_t port, std::uint8_t value) { card_.WritePortByte(port, value); }
  void WritePortWord(std::uint16_t port, std::uint16_t value) { card_.WritePortWord(port, value); }
  std::uint8_t ReadPortByte(std::uint16_t port) { return card_.ReadPortByte(port); }
  std::uint16_t ReadPortWord(std::uint16_t port) { return card_.ReadPortWord(port); }

 private:
  SimulatedCard& card_;
};

}  // namespace carvelo::bench
