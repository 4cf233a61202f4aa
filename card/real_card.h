#pragma once

#include <cstdint>
#include <span>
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
// What to tell when the port launcher's marker came without the port rights.
std::string DescribeMarkerWithoutRights();

// Whether this thread may reach the card's ports: one read of the status
// port, harmless on the card, under a SIGSEGV handler of its own for the
// fault that the read raises without the rights.
bool HoldsPortRights();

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
  friend RealCard OpenRealCard(std::span<const char* const> arguments);
  friend bool HoldsPortRights();
  // The one other way to a card, without port rights: every IN and OUT then
  // faults. Only the tests that trap those faults and carry each access out on
  // a simulated card define it (tests/support/port_trap.h); the program never
  // does, so it cannot reach a card it has no rights to by mistake.
  friend struct RealCardWithoutPortRights;
};

// Opens the card once this process holds the rights to its ports 0x244 to
// 0x257 (ioperm), which it gets in one of three ways:
// - started by the port launcher, it holds them already (checked, as anyone
//   can set the launcher's marker);
// - holding CAP_SYS_RAWIO (a build given it by setcap, or a start through
//   sudo), it raises the capability for the ioperm call alone;
// - otherwise the installed program replaces itself with the launcher, its
//   `arguments` (without the program's name) passed on, when its user may run
//   it, and says how to join the launcher's group when not.
// Every capability is dropped before it returns or throws: the port rights
// stay, for this thread and every thread it starts later. Call it after
// RestrictPrivileges(true) (card/privileges.h) and before any thread exists.
// Refuses a process that still runs as root. Throws PortRightsError.
RealCard OpenRealCard(std::span<const char* const> arguments);

}  // namespace carvelo
