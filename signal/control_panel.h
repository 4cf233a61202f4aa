#pragma once

#include <string>

namespace carvelo {

// What the acquisition and the emission need of the main window, and nothing
// more, so that both run without a window system.
class ControlPanel {
 public:
  virtual ~ControlPanel() = default;

  // The acquisition, emission and values buttons, in this order.
  virtual void DisableButtons() = 0;
  virtual void EnableButtons() = 0;
  // Shows the busy picture and lets the window repaint once before a busy loop.
  virtual void ShowHourglass() = 0;
  virtual void HideHourglass() = 0;
  // Text of the selected entry of each frequency list; empty when none is selected.
  virtual std::string AcquisitionFrequencyText() = 0;
  virtual std::string EmissionFrequencyText() = 0;
  // Selected input range, -1 when none is selected.
  virtual int RangeIndex() = 0;
  // 0, 1 or 2 for 12, 8 or 6 bits.
  virtual int ResolutionIndex() = 0;
  // 0 for "auto", 1 for "+/-10V".
  virtual int OutputModeIndex() = 0;
};

}  // namespace carvelo
