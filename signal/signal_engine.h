#pragma once

#include <memory>
#include <optional>
#include <stdexcept>

#include "card/card_operations.h"
#include "card/port_access.h"
#include "signal/acquisition.h"
#include "signal/control_panel.h"
#include "signal/emission.h"
#include "signal/recording.h"
#include "signal/trigger.h"

namespace carvelo {

// An acquisition or an emission asked while a recording holds the card.
class CardHeldByRecording : public std::runtime_error {
 public:
  CardHeldByRecording()
      : std::runtime_error(
            "Un enregistrement est en cours : arrêtez-le avant une acquisition ou "
            "une émission.") {}
};

// The two operations, the output clear and the recording on the card picked
// at start-up. One virtual call per operation; inside, the paced loops are
// compiled for that card's own port accesses.
//
// While a recording runs, the card belongs to its loop's thread: an
// acquisition or an emission is refused with CardHeldByRecording, and an
// output clear waits for the recording's end, which does it.
class SignalEngine {
 public:
  virtual ~SignalEngine() = default;
  // Without a trigger, the acquisition starts at once.
  virtual OperationReport Acquire(ControlPanel& panel, const std::optional<Trigger>& trigger) = 0;
  virtual OperationReport Emit(ControlPanel& panel) = 0;
  virtual void ClearOutput() = 0;
  // Starts a recording into `sink`, which outlives it; throws
  // CardHeldByRecording when one holds the card already. Its status and live
  // spans are read from the recording returned.
  virtual const Recording& StartRecording(const RecordingSettings& settings,
                                          RecordingSink& sink) = 0;
  // The recording that holds the card, running or ended and not collected
  // yet; null when none.
  virtual const Recording* CurrentRecording() const = 0;
  // Asks the recording to end at its next block, without waiting: a window
  // then watches for its end and collects it with EndRecording.
  virtual void StopRecording() = 0;
  // Stops the recording, waits for its end and gives the card back, with an
  // output clear asked meanwhile done then; its summary, or nothing when no
  // recording held the card.
  virtual std::optional<RecordingSummary> EndRecording() = 0;
};

template <PortAccess Card>
class CardEngine final : public SignalEngine {
 public:
  explicit CardEngine(Card& card) : card_(card) {}
  ~CardEngine() override { EndRecording(); }
  OperationReport Acquire(ControlPanel& panel, const std::optional<Trigger>& trigger) override {
    if (recording_) throw CardHeldByRecording();
    return carvelo::Acquire(panel, card_, trigger);
  }
  OperationReport Emit(ControlPanel& panel) override {
    if (recording_) throw CardHeldByRecording();
    return carvelo::Emit(panel, card_);
  }
  void ClearOutput() override {
    if (recording_) {
      clearAsked_ = true;
      return;
    }
    carvelo::ClearOutput(card_);
  }
  const Recording& StartRecording(const RecordingSettings& settings, RecordingSink& sink) override {
    if (recording_) throw CardHeldByRecording();
    recording_ = std::make_unique<Recording>(settings, sink);
    recording_->Start(card_);
    return *recording_;
  }
  const Recording* CurrentRecording() const override { return recording_.get(); }
  void StopRecording() override {
    if (recording_) recording_->Stop();
  }
  std::optional<RecordingSummary> EndRecording() override {
    if (!recording_) return {};
    recording_->Stop();
    recording_->Wait();
    const RecordingSummary summary = recording_->Summary();
    recording_.reset();
    if (clearAsked_) {
      clearAsked_ = false;
      carvelo::ClearOutput(card_);
    }
    return summary;
  }

 private:
  Card& card_;
  std::unique_ptr<Recording> recording_;
  bool clearAsked_ = false;
};

}  // namespace carvelo
