#pragma once

#include <span>
#include <stdexcept>
#include <string>

// What the process may do beyond an ordinary user's rights. Carvelo needs one
// thing only, CAP_SYS_RAWIO for the single ioperm call that opens the card's
// ports, and nothing at all on the simulated card.
namespace carvelo {

// A step of giving up privileges failed: the program must not go on.
class PrivilegeError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Whether the command line names the real card anywhere: the one case where
// the process keeps something past the first line of main.
bool NamesRealCard(std::span<const char* const> arguments);

// The first thing the program does, before anything else of it or of its
// libraries runs:
// - sets no_new_privs, so that nothing this process starts can gain rights;
// - empties the ambient and inheritable sets and, where the process may, the
//   bounding set;
// - started through sudo (real and effective user root, SUDO_UID and
//   SUDO_GID naming an existing user and group other than root), becomes
//   that user, with that group and the user's supplementary groups from the
//   group database, and takes the user's HOME, USER and LOGNAME, whatever
//   `keepPortCapability` says;
// - with `keepPortCapability` false, empties the effective and permitted sets;
// - with it true, keeps CAP_SYS_RAWIO in the permitted set only (not
//   effective), for OpenRealCard. A root process started any other way keeps
//   nothing, and OpenRealCard refuses it.
// Throws PrivilegeError when the kernel refuses a step.
void RestrictPrivileges(bool keepPortCapability);

// Empties the effective, permitted, inheritable and ambient sets.
void DropPrivileges();

// For OpenRealCard: raises CAP_SYS_RAWIO into the effective set when the
// permitted set holds it. Returns whether it did.
bool RaisePortCapability();

// For OpenRealCard: whether the process still runs as root (uid or effective
// uid 0), which Carvelo refuses on the real card.
bool RunsAsRoot();

}  // namespace carvelo
