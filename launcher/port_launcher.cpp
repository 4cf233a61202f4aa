/*
 * Checks that the process runs as an ordinary user holding no capability but CAP_SYS_RAWIO, opens
 * the card's I/O ports, strips every capability and then replaces itself with the main program.
 * Run calls RefusalReason, OpenPorts and DropCapabilities in that order and stops at the first one
 * that returns a message. The ports are therefore opened only after the identity checks pass, and
 * capabilities are dropped only after ioperm has used CAP_SYS_RAWIO. ProgramArguments and
 * ProgramEnvironment then build argv and envp for execve. Any failure, execve's included, is
 * printed on standard error and gives exit status 1.
 */
#include "launcher/port_launcher.h"

#include <linux/capability.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string_view>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
// sys/io.h and ioperm are only built on x86; elsewhere OpenPorts returns a message saying the port
// instructions are missing.
#define CARVELO_PORTS_HAS_PORT_IO 1
#else
#define CARVELO_PORTS_HAS_PORT_IO 0
#endif

namespace carvelo::ports {

namespace {

// The card's ports, 0x244 to 0x257: a word access at 0x256 covers 0x257 too.
constexpr unsigned long CardFirstPort = 0x244;
constexpr unsigned long CardPortCount = 20;

// The trailing '=' lets a starts_with test match the variable whatever value follows it.
constexpr std::string_view Marker = CARVELO_PORT_LAUNCHER_MARKER "=";

using CapabilityWords = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

bool GetCapabilities(CapabilityWords& sets) {
  // A version 3 header with pid 0 reads the calling thread's sets, as _LINUX_CAPABILITY_U32S_3
  // words of effective, permitted and inheritable bits.
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  return syscall(SYS_capget, &header, sets) == 0;
}

// Whether any capability but `allowed` (or any at all, with -1) is in the
// effective, permitted or ambient set.
bool HoldsOtherThan(int allowed) {
  CapabilityWords sets = {};
  // A failed capget counts as holding something, so the caller refuses rather than going on blind.
  if (!GetCapabilities(sets)) return true;
  for (int word = 0; word < _LINUX_CAPABILITY_U32S_3; ++word) {
    std::uint32_t mask = ~0u;
    // Only the allowed bit is masked out of its own word: CAP_SYS_RAWIO, 17, clears bit 17 of word
    // 0, while -1 leaves every bit checked.
    if (allowed >= 0 && allowed / 32 == word) mask &= ~(1u << (allowed % 32));
    if (((sets[word].effective | sets[word].permitted) & mask) != 0) return true;
  }
  // Capability numbers are probed upward until prctl returns a negative value, past the last
  // capability it accepts; every number below that is checked for an ambient bit.
  for (int capability = 0;; ++capability) {
    const int set = prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_IS_SET, capability, 0, 0);
    if (set < 0) break;
    if (set == 1 && capability != allowed) return true;
  }
  return false;
}

std::string Cause(int error) {
  return std::strerror(error);
}

}  // namespace

std::vector<std::string> ProgramArguments(std::span<const char* const> arguments) {
  std::vector<std::string> program{CARVELO_PROGRAM_PATH};
  // "carvelo-ports -- acquisition ...": what follows is the program's.
  if (!arguments.empty() && std::string_view(arguments.front()) == "--") {
    arguments = arguments.subspan(1);
  }
  // An empty first argument reads only its terminator, which is not '-', so it too counts as a
  // subcommand.
  const bool subcommand = !arguments.empty() && arguments.front()[0] != '-';
  std::size_t next = 0;
  // With {"acquisition", "f.csv"} the result is the path, acquisition, --carte-reelle, f.csv; with
  // {"--signal=x"} it is the path, --carte-reelle, --signal=x.
  if (subcommand) program.emplace_back(arguments[next++]);
  program.emplace_back("--carte-reelle");
  for (; next < arguments.size(); ++next) program.emplace_back(arguments[next]);
  return program;
}

std::vector<std::string> ProgramEnvironment(std::span<const char* const> environment) {
  std::vector<std::string> program;
  for (const char* entry : environment) {
    // Every entry already carrying the marker is dropped before the launcher's own is appended, so
    // the program sees it exactly once, with the value 1.
    if (!std::string_view(entry).starts_with(Marker)) program.emplace_back(entry);
  }
  program.emplace_back(std::string(Marker) + "1");
  return program;
}

std::optional<std::string> RefusalReason() {
  uid_t user = 0, effectiveUser = 0, savedUser = 0;
  gid_t group = 0, effectiveGroup = 0, savedGroup = 0;
  // getresuid and getresgid give real, effective and saved IDs, so a set-ID start shows even after
  // the effective ID has been changed back.
  if (getresuid(&user, &effectiveUser, &savedUser) != 0 ||
      getresgid(&group, &effectiveGroup, &savedGroup) != 0) {
    return "identité illisible : " + Cause(errno) + ".";
  }
  if (user != effectiveUser || user != savedUser) {
    return "il ne se lance pas en set-user-ID : il lui faut la seule capacité CAP_SYS_RAWIO "
           "(setcap cap_sys_rawio=ep).";
  }
  if (group != effectiveGroup || group != savedGroup) {
    return "il ne se lance pas en set-group-ID : il lui faut la seule capacité CAP_SYS_RAWIO "
           "(setcap cap_sys_rawio=ep).";
  }
  // Reached only when all three user IDs match, so root here means real, effective and saved 0.
  if (user == 0) {
    return "il ne se lance pas en root : lancez « carvelo --carte-reelle » depuis votre compte, "
           "membre du groupe carvelo.";
  }
  if (HoldsOtherThan(CAP_SYS_RAWIO)) {
    return "il détient d'autres capacités que CAP_SYS_RAWIO, et n'ouvre pas les ports ainsi.";
  }
  return std::nullopt;
}

std::optional<std::string> OpenPorts() {
  // Nothing this process starts can gain a right again, whatever its file says.
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return "no_new_privs : " + Cause(errno) + ".";
  // The ambient set is emptied so that no capability can pass through execve by that route.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) {
    return "ensemble ambiant : " + Cause(errno) + ".";
  }
  const std::string ports = "accès aux ports 0x244 à 0x257 de la carte impossible : ";
#if CARVELO_PORTS_HAS_PORT_IO
  // ioperm with 1 grants this process access to the range; success returns no message, and errno
  // picks the explanation below.
  if (ioperm(CardFirstPort, CardPortCount, 1) == 0) return std::nullopt;
  switch (errno) {
    case ENOSYS:
      return ports +
             "ce noyau ne permet pas l'accès direct aux ports (il est construit sans "
             "CONFIG_X86_IOPL_IOPERM). Utilisez un noyau qui le permet, ou la carte simulée.";
    case EPERM:
      return ports +
             "le lanceur n'a pas la capacité CAP_SYS_RAWIO : son système de fichiers ne garde "
             "pas les capacités, ou elle lui a été retirée "
             "(sudo setcap cap_sys_rawio=ep " CARVELO_PORT_LAUNCHER_PATH ").";
    default:
      return ports + Cause(errno) + ".";
  }
#else
  return ports + "les instructions d'entrée-sortie n'existent que sur les processeurs x86.";
#endif
}

std::optional<std::string> DropCapabilities() {
  // Ambient is cleared again, since DropCapabilities checks every set on its own and does not rely
  // on OpenPorts having done it.
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) {
    return "ensemble ambiant : " + Cause(errno) + ".";
  }
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  CapabilityWords none = {};
  // All-zero words empty effective, permitted and inheritable together.
  if (syscall(SYS_capset, &header, none) != 0) return "capset : " + Cause(errno) + ".";
  CapabilityWords held = {};
  // A failed read counts as something left; inheritable is checked here because HoldsOtherThan
  // covers only effective, permitted and ambient.
  bool left = !GetCapabilities(held);
  for (const __user_cap_data_struct& word : held) left = left || word.inheritable != 0;
  // no_new_privs must read 1, as OpenPorts sets it, so calling this without OpenPorts first fails.
  if (left || HoldsOtherThan(-1) || prctl(PR_GET_NO_NEW_PRIVS, 0, 0, 0, 0) != 1) {
    return "des capacités restent après leur abandon.";
  }
  return std::nullopt;
}

int Run(std::span<const char* const> arguments, std::span<const char* const> environment) {
  std::optional<std::string> failure = RefusalReason();
  // Each step runs only while no earlier one has returned a message.
  if (!failure) failure = OpenPorts();
  if (!failure) failure = DropCapabilities();
  if (!failure) {
    std::vector<std::string> argumentTexts = ProgramArguments(arguments);
    std::vector<std::string> environmentTexts = ProgramEnvironment(environment);
    std::vector<char*> argv;
    std::vector<char*> envp;
    // argv and envp point into the strings of argumentTexts and environmentTexts, which stay alive
    // until execve; a null pointer then ends each array.
    for (std::string& text : argumentTexts) argv.push_back(text.data());
    for (std::string& text : environmentTexts) envp.push_back(text.data());
    argv.push_back(nullptr);
    envp.push_back(nullptr);
    execve(CARVELO_PROGRAM_PATH, argv.data(), envp.data());
    // execve returns only on failure, so errno here tells why the program did not start.
    failure = "Carvelo (" CARVELO_PROGRAM_PATH ") ne démarre pas : " + Cause(errno) + ".";
  }
  std::fprintf(stderr, "carvelo-ports : %s\n", failure->c_str());
  return 1;
}

}  // namespace carvelo::ports
