#include "card/privileges.h"

#include <cerrno>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string_view>

#if defined(__linux__)
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace carvelo {

bool NamesRealCard(std::span<const char* const> arguments) {
  for (const char* argument : arguments) {
    if (argument != nullptr && std::string_view(argument) == "--carte-reelle") return true;
  }
  return false;
}

#if defined(__linux__)

namespace {

using CapabilityWords = __user_cap_data_struct[_LINUX_CAPABILITY_U32S_3];

constexpr std::uint32_t PortCapabilityBit = 1u << CAP_SYS_RAWIO;

[[noreturn]] void Fail(const char* step) {
  throw PrivilegeError(std::string("Carvelo ne peut pas abandonner ses privilèges (") + step +
                       ") : " + std::strerror(errno) + ".");
}

void GetCapabilities(CapabilityWords& sets) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  if (syscall(SYS_capget, &header, sets) != 0) Fail("capget");
}

// Sets the three sets; only the port capability can be asked for, in the
// permitted set and, optionally, the effective one.
int SetCapabilities(bool permitted, bool effective) {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  CapabilityWords sets = {};
  if (permitted) sets[0].permitted = PortCapabilityBit;
  if (effective) sets[0].effective = PortCapabilityBit;
  return static_cast<int>(syscall(SYS_capset, &header, sets));
}

bool Holds(const CapabilityWords& sets, int capability, bool effective) {
  const __user_cap_data_struct& word = sets[capability / 32];
  return ((effective ? word.effective : word.permitted) >> (capability % 32)) & 1u;
}

// An id sudo left in the environment, as long as it is a plain decimal number
// other than 0 (root) and (uid_t)-1, which setresuid and setresgid read as
// "leave unchanged".
std::optional<unsigned> IdFromEnvironment(const char* name) {
  const char* text = std::getenv(name);
  if (text == nullptr) return std::nullopt;
  const std::string_view digits(text);
  unsigned id = 0;
  const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), id);
  if (digits.empty() || error != std::errc() || end != digits.data() + digits.size() || id == 0 ||
      id == static_cast<unsigned>(static_cast<uid_t>(-1))) {
    return std::nullopt;
  }
  return id;
}

// The user who ran sudo, as the passwd and group databases know them.
struct SudoUser {
  uid_t user;
  gid_t group;
  std::string name;
  std::string home;
};

// Only a process whose real and effective ids are both root was started
// through sudo: a set-user-ID program cannot trust its caller's environment.
std::optional<SudoUser> FindSudoUser() {
  if (getuid() != 0 || geteuid() != 0) return std::nullopt;
  const std::optional<unsigned> user = IdFromEnvironment("SUDO_UID");
  const std::optional<unsigned> group = IdFromEnvironment("SUDO_GID");
  if (!user || !group || getgrgid(*group) == nullptr) return std::nullopt;
  const passwd* entry = getpwuid(*user);
  if (entry == nullptr || entry->pw_name == nullptr) return std::nullopt;
  return SudoUser{*user, *group, entry->pw_name, entry->pw_dir != nullptr ? entry->pw_dir : ""};
}

// Every capability out of the bounding set but, when asked, the port one. It
// needs CAP_SETPCAP: an ordinary process cannot, and need not, do it.
void NarrowBoundingSet(bool keepPortCapability) {
  for (int capability = 0; prctl(PR_CAPBSET_READ, capability, 0, 0, 0) >= 0; ++capability) {
    if (keepPortCapability && capability == CAP_SYS_RAWIO) continue;
    if (prctl(PR_CAPBSET_DROP, capability, 0, 0, 0) != 0) Fail("ensemble limite");
  }
}

// From root to the user who ran sudo, with that user's own groups. With
// `keepPermitted`, the permitted set survives the change of user, so that the
// port capability does.
void BecomeSudoUser(const SudoUser& sudo, bool keepPermitted) {
  if (keepPermitted && prctl(PR_SET_KEEPCAPS, 1, 0, 0, 0) != 0) Fail("PR_SET_KEEPCAPS");
  if (initgroups(sudo.name.c_str(), sudo.group) != 0) Fail("initgroups");
  if (setresgid(sudo.group, sudo.group, sudo.group) != 0) Fail("setresgid");
  if (setresuid(sudo.user, sudo.user, sudo.user) != 0) Fail("setresuid");
  if (prctl(PR_SET_KEEPCAPS, 0, 0, 0, 0) != 0) Fail("PR_SET_KEEPCAPS");
  // Settings, caches and files go to that user's home and name, not to root's.
  if (!sudo.home.empty()) setenv("HOME", sudo.home.c_str(), 1);
  setenv("USER", sudo.name.c_str(), 1);
  setenv("LOGNAME", sudo.name.c_str(), 1);
}

}  // namespace

void RestrictPrivileges(bool keepPortCapability) {
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) Fail("PR_SET_NO_NEW_PRIVS");
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) Fail("ensemble ambiant");

  CapabilityWords held = {};
  GetCapabilities(held);
  if (Holds(held, CAP_SETPCAP, true)) NarrowBoundingSet(keepPortCapability);

  bool keep = keepPortCapability && Holds(held, CAP_SYS_RAWIO, false);
  if (const std::optional<SudoUser> sudo = FindSudoUser()) {
    BecomeSudoUser(*sudo, keep);
  } else if (RunsAsRoot()) {
    keep = false;
  }
  if (SetCapabilities(keep, false) != 0) Fail("capset");
}

void DropPrivileges() {
  if (prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0) != 0) Fail("ensemble ambiant");
  if (SetCapabilities(false, false) != 0) Fail("capset");
}

bool RaisePortCapability() {
  return SetCapabilities(true, true) == 0;
}

bool RunsAsRoot() {
  return getuid() == 0 || geteuid() == 0;
}

#else

void RestrictPrivileges(bool) {}
void DropPrivileges() {}
bool RaisePortCapability() {
  return false;
}
bool RunsAsRoot() {
  return false;
}

#endif

}  // namespace carvelo
