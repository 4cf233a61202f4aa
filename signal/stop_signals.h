#pragma once

#include <signal.h>

#include <array>
#include <atomic>
#include <stdexcept>

#include "card/card_operations.h"
#include "card/port_access.h"

// How a signal that asks the program to end (Ctrl+C's SIGINT, SIGTERM, a
// closed terminal's SIGHUP, SIGQUIT) stops a paced loop: its handler only
// notes the signal in StopSignal, which the loops read once a period, so that
// what runs can end the way it chooses: an operation puts the card's output
// back to 0 V and releases its interface, a file being written is removed or
// finished.
namespace carvelo {

// The first of those signals to come while StopSignals is in place; 0 while
// none has.
inline std::atomic<int> StopSignal{0};
static_assert(std::atomic<int>::is_always_lock_free, "set from a signal handler");

// What a paced loop asks once a period: a load and a test, no call.
[[gnu::always_inline]] inline bool StopAsked() {
  return StopSignal.load(std::memory_order_relaxed) != 0;
}

// An operation ended by one of those signals. `cardReleased`: the card's
// output is back at 0 V and its interface released already.
class Interrupted : public std::runtime_error {
 public:
  Interrupted(int signal, bool cardReleased);
  int Signal() const { return signal_; }
  bool CardReleased() const { return cardReleased_; }

 private:
  int signal_;
  bool cardReleased_;
};

// Throws Interrupted when a stop was asked for.
void ThrowIfStopAsked(bool cardReleased);

// Where a paced loop goes once it has stopped on a signal: the card's output
// back to 0 V and its interface released, then Interrupted. Out of line, off
// the loop's path.
template <PortAccess Card>
[[noreturn, gnu::cold, gnu::noinline]] void StopOperation(Card& card) {
  ClearOutput(card);
  ReleasePpi(card);
  throw Interrupted(StopSignal.load(), true);
}

// The handlers in place for the guard's lifetime, StopSignal cleared as it
// starts and as it ends: a stop counts only while the guard stands. A signal
// the process was started ignoring (nohup, a shell's background job) stays
// ignored. Afterwards each signal has its former action again.
class StopSignals {
 public:
  static constexpr std::array<int, 4> Handled{SIGINT, SIGTERM, SIGHUP, SIGQUIT};

  StopSignals();
  StopSignals(const StopSignals&) = delete;
  StopSignals& operator=(const StopSignals&) = delete;
  ~StopSignals();

 private:
  std::array<struct sigaction, Handled.size()> previous_{};
};

// Ends the process as `signal` would have without the handler (its default
// action: terminated by it, or a core for SIGQUIT), for a program that has
// made the card safe first.
[[noreturn]] void EndAsSignalled(int signal);

}  // namespace carvelo
