#pragma once

// Runs the real card's own machine code without port rights. Each IN or OUT
// then raises a general protection fault, which the kernel hands over as
// SIGSEGV (si_code SI_KERNEL); the handler here decodes the instruction,
// carries it out on a simulated card, puts what was read in AL or AX, and
// steps past it. x86-64 Linux only.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "card/card_registers.h"
#include "card/real_card.h"
#include "simulator/simulated_card.h"
#include "support/recording_card.h"

#if defined(__linux__) && defined(__x86_64__)
#include <signal.h>
#include <ucontext.h>
#define CARVELO_PORT_TRAP 1
#else
#define CARVELO_PORT_TRAP 0
#endif

namespace carvelo {

// A card with no port rights behind it, for the trapped runs only.
struct RealCardWithoutPortRights {
  static RealCard Make() { return RealCard(); }
};

namespace testing {

// Why the port instructions cannot be trapped here; nullptr where they can.
#if CARVELO_PORT_TRAP
inline constexpr const char* PortTrapUnavailable = nullptr;
#else
inline constexpr const char* PortTrapUnavailable =
    "port instructions are trapped only on x86-64 Linux, where a faulting IN or OUT "
    "reaches the process as SIGSEGV with its registers";
#endif

// A simulated card that logs each access as the recording card does, with the
// output code the card holds after it. All storage is reserved when it is
// made and never grows, so a signal handler may use it: accesses past the
// reserved count still reach the card but are only counted.
class LoggedSimulatedCard {
 public:
  using Access = RecordingCard::Access;

  LoggedSimulatedCard(SimulatedCard& card, std::size_t capacity)
      : card_(card), capacity_(capacity) {
    log_.reserve(capacity);
    outputs_.reserve(capacity);
  }

  void WritePortByte(std::uint16_t port, std::uint8_t value) {
    card_.WritePortByte(port, value);
    Log(RecordingCard::WriteByte(port, value));
  }
  void WritePortWord(std::uint16_t port, std::uint16_t value) {
    card_.WritePortWord(port, value);
    Log(RecordingCard::WriteWord(port, value));
  }
  std::uint8_t ReadPortByte(std::uint16_t port) {
    const std::uint8_t value = card_.ReadPortByte(port);
    Log(RecordingCard::ReadByte(port, value));
    return value;
  }
  std::uint16_t ReadPortWord(std::uint16_t port) {
    const std::uint16_t value = card_.ReadPortWord(port);
    Log(RecordingCard::ReadWord(port, value));
    return value;
  }

  const std::vector<Access>& Log() const { return log_; }
  // The output code after each logged access.
  const std::vector<std::uint16_t>& Outputs() const { return outputs_; }
  std::size_t Unlogged() const { return unlogged_; }

 private:
  void Log(const Access& access) {
    if (log_.size() == capacity_) {
      ++unlogged_;
      return;
    }
    log_.push_back(access);
    outputs_.push_back(card_.OutputCode());
  }

  SimulatedCard& card_;
  std::size_t capacity_;
  std::vector<Access> log_;
  std::vector<std::uint16_t> outputs_;
  std::size_t unlogged_ = 0;
};

#if CARVELO_PORT_TRAP

// While one exists, every IN or OUT of this process that faults is carried out
// on `card`, if it is one the program makes: port in DX, byte or word (0x66
// prefix), all of it within the card's ports. Any other SIGSEGV puts back the
// default action and is raised again, so a real crash still crashes. Make it
// right before the run and let it go right after: the action it replaced
// (none, or a sanitizer's) comes back.
class PortTrap {
 public:
  explicit PortTrap(LoggedSimulatedCard& card) {
    trapped_ = &card;
    struct sigaction action {};
    action.sa_sigaction = &Handle;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSEGV, &action, &previous_) != 0) std::abort();
  }
  ~PortTrap() {
    sigaction(SIGSEGV, &previous_, nullptr);
    trapped_ = nullptr;
  }
  PortTrap(const PortTrap&) = delete;
  PortTrap& operator=(const PortTrap&) = delete;

 private:
  static constexpr std::uint8_t OperandSizePrefix = 0x66;
  // Port in DX; the word forms with OperandSizePrefix (EAX without it).
  static constexpr std::uint8_t InByteFromDx = 0xEC;
  static constexpr std::uint8_t InWordFromDx = 0xED;
  static constexpr std::uint8_t OutByteToDx = 0xEE;
  static constexpr std::uint8_t OutWordToDx = 0xEF;

  // Async-signal-safe: no allocation, no lock, no stream; the card and its
  // log were made before the trap.
  static void Handle(int signal, siginfo_t* info, void* context) {
    greg_t* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    if (trapped_ != nullptr && info->si_code == SI_KERNEL && CarryOut(*trapped_, registers)) {
      return;
    }
    struct sigaction fallback {};
    fallback.sa_handler = SIG_DFL;
    sigemptyset(&fallback.sa_mask);
    sigaction(signal, &fallback, nullptr);
    // Blocked until the handler returns, then fatal.
    raise(signal);
  }

  // Performs the faulting instruction if it is a port access to the card, and
  // says whether it did.
  static bool CarryOut(LoggedSimulatedCard& card, greg_t* registers) {
    // A general protection fault leaves RIP on the faulting instruction.
    const auto* code = reinterpret_cast<const std::uint8_t*>(registers[REG_RIP]);
    const bool word = code[0] == OperandSizePrefix;
    const std::uint8_t opcode = code[word ? 1 : 0];
    const auto port = static_cast<std::uint16_t>(registers[REG_RDX]);
    if (port < CardFirstPort || port + (word ? 1u : 0u) > CardLastPort) return false;

    greg_t& rax = registers[REG_RAX];
    if (!word && opcode == InByteFromDx) {
      rax = (rax & ~greg_t{0xFF}) | card.ReadPortByte(port);
    } else if (word && opcode == InWordFromDx) {
      rax = (rax & ~greg_t{0xFFFF}) | card.ReadPortWord(port);
    } else if (!word && opcode == OutByteToDx) {
      card.WritePortByte(port, static_cast<std::uint8_t>(rax));
    } else if (word && opcode == OutWordToDx) {
      card.WritePortWord(port, static_cast<std::uint16_t>(rax));
    } else {
      return false;
    }
    registers[REG_RIP] += word ? 2 : 1;
    return true;
  }

  inline static LoggedSimulatedCard* trapped_ = nullptr;
  struct sigaction previous_ {};
};

#else

// Nothing to trap with here: the tests skip before they make one.
class PortTrap {
 public:
  explicit PortTrap(LoggedSimulatedCard&) { std::abort(); }
};

#endif

}  // namespace testing
}  // namespace carvelo
