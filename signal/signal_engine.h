#pragma once

#include <optional>

#include "card/card_operations.h"
#include "card/port_access.h"
#include "signal/acquisition.h"
#include "signal/control_panel.h"
#include "signal/emission.h"
#include "signal/trigger.h"

namespace carvelo {

// The two operations and the output clear on the card picked at start-up.
// One virtual call per operation; inside, the paced loops are compiled for
// that card's own port accesses.
class SignalEngine {
 public:
  virtual ~SignalEngine() = default;
  // Without a trigger, the acquisition starts at once.
  virtual OperationReport Acquire(ControlPanel& panel, const std::optional<Trigger>& trigger) = 0;
  virtual OperationReport Emit(ControlPanel& panel) = 0;
  virtual void ClearOutput() = 0;
};

template <PortAccess Card>
class CardEngine final : public SignalEngine {
 public:
  explicit CardEngine(Card& card) : card_(card) {}
  OperationReport Acquire(ControlPanel& panel, const std::optional<Trigger>& trigger) override {
    return carvelo::Acquire(panel, card_, trigger);
  }
  OperationReport Emit(ControlPanel& panel) override { return carvelo::Emit(panel, card_); }
  void ClearOutput() override { carvelo::ClearOutput(card_); }

 private:
  Card& card_;
};

}  // namespace carvelo
