#pragma once

#include "card/card_operations.h"
#include "card/port_access.h"

// What Ctrl+C (SIGINT) or SIGTERM does while a command works on the card:
// the card's output cleared and its interface released, the temporary file
// being written removed, a line on standard error, and the exit status
// 128 + the signal's number (130, 143). All of it happens in the signal
// handler itself, with port accesses, unlink and write, which are safe
// there: the paced loops look at no flag and pay nothing per period.
namespace carvelo {

inline constexpr int ExitInterrupted = 128;

namespace detail {

// Installs the handlers for SIGINT and SIGTERM with what they clean up;
// nullptr for no card.
void InstallInterruption(void (*releaseCard)(void*), void* card, bool terminal);
void RemoveInterruption();

}  // namespace detail

// The handlers in place for the guard's lifetime, over `card`.
class InterruptionGuard {
 public:
  template <PortAccess Card>
  InterruptionGuard(Card& card, bool terminal) {
    detail::InstallInterruption(
        [](void* which) {
          Card& interrupted = *static_cast<Card*>(which);
          ClearOutput(interrupted);
          ReleasePpi(interrupted);
        },
        &card, terminal);
  }
  InterruptionGuard(const InterruptionGuard&) = delete;
  InterruptionGuard& operator=(const InterruptionGuard&) = delete;
  ~InterruptionGuard() { detail::RemoveInterruption(); }
};

}  // namespace carvelo
