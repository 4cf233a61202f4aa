#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace carvelo {

// The right to reach the card's ports could not be had. The message, in
// French, says why and what to do.
class PortRightsError : public std::runtime_error {
 public:
  PortRightsError(int error, const std::string& message)
      : std::runtime_error(message), error_(error) {}
  // The errno of the failed call, or 0 when no call could be made.
  int Error() const { return error_; }

 private:
  int error_;
};

// What to tell the user when ioperm failed with `error` (0: not an x86 processor).
std::string DescribePortRightsFailure(int error);
// What to tell a user who starts Carvelo on the card as root.
std::string DescribeRootRefusal();

// The card itself, through the processor's port instructions: each operation
// is one IN or OUT of its width, inlined where it is used, so the paced loops
// run with no call per access. Only OpenRealCard makes one, once the process
// holds the rights to the card's ports.
class RealCard {
 public:
#if defined(__x86_64__) || defined(__i386__)
  void WritePortByte(std::uint16_t port, std::uint8_t value) {
    asm volatile("outb %0, %1" : : "a"(value), "Nd"(port));
  }
  void WritePortWord(std::uint16_t port, std::uint16_t value) {
    asm volatile("outw %0, %1" : : "a"(value), "Nd"(port));
  }
  std::uint8_t ReadPortByte(std::uint16_t port) {
    std::uint8_t value;
    asm volatile("inb %1, %0" : "=a"(value) : "Nd"(port));
    return value;
  }
  std::uint16_t ReadPortWord(std::uint16_t port) {
    std::uint16_t value;
    asm volatile("inw %1, %0" : "=a"(value) : "Nd"(port));
    return value;
  }
#else
  // No port instructions on this processor; OpenRealCard never succeeds here.
  [[noreturn]] void WritePortByte(std::uint16_t, std::uint8_t) {
    Unreachable();
  }
  [[noreturn]] void WritePortWord(std::uint16_t, std::uint16_t) {
    Unreachable();
  }
  [[noreturn]] std::uint8_t ReadPortByte(std::uint16_t) {
    Unreachable();
  }
  [[noreturn]] std::uint16_t ReadPortWord(std::uint16_t) {
    Unreachable();
  }
#endif

 private:
  RealCard() = default;
  [[noreturn]] static void Unreachable();
  friend RealCard OpenRealCard();
  // The one other way to a card, without port rights: every IN and OUT then
  // faults. Only the tests that trap those faults and carry each access out on
  // a simulated card define it (tests/support/port_trap.h); the program never
  // does, so it cannot reach a card it has no rights to by mistake.
  friend struct RealCardWithoutPortRights;
};

// Asks the kernel for the card's ports 0x244 to 0x257 only (ioperm), with
// CAP_SYS_RAWIO raised for that call alone, then drops every capability: the
// port rights stay, for this thread and every thread it starts later. Call it
// after RestrictPrivileges(true) (card/privileges.h) and before any thread
// exists. Refuses a process that still runs as root. Throws PortRightsError.
RealCard OpenRealCard();

}  // namespace carvelo
