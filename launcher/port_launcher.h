#pragma once

#include <optional>
#include <span>
#include <string>
#include <vector>

// carvelo-ports: Carvelo's one privileged act, in a program of its own. Run
// by a member of the group carvelo, with the file capability CAP_SYS_RAWIO and
// nothing else, it opens the card's ports, drops every capability and starts
// the installed program on the card: the port rights survive execve, so the
// program does its IN and OUT with no privilege at all.
namespace carvelo::ports {

// The program's arguments: its path, then the user's arguments unchanged with
// --carte-reelle put in where the program reads it, after a subcommand (a
// first argument that is not an option) or else first. A first "--", which
// only sets the program's arguments apart from the launcher, is left out.
std::vector<std::string> ProgramArguments(std::span<const char* const> arguments);

// The program's environment: the launcher's own (which the C library has
// already cleared of the loader's variables, the launcher running with a
// capability), less any marker set by the user, plus the marker.
std::vector<std::string> ProgramEnvironment(std::span<const char* const> environment);

// Why the launcher must not go on in this process: run by root or set-user-ID
// or set-group-ID, or holding a capability other than CAP_SYS_RAWIO. None when
// it may.
std::optional<std::string> RefusalReason();

// Sets no_new_privs and opens the card's ports 0x244 to 0x257. What went
// wrong, in French, otherwise.
std::optional<std::string> OpenPorts();

// Empties the effective, permitted, inheritable and ambient sets and checks
// that nothing is left and that no_new_privs holds. What went wrong otherwise.
std::optional<std::string> DropCapabilities();

// The whole launcher: refuses, opens, drops, starts the program. Returns
// only on a failure, which it has told on standard error: the exit status.
int Run(std::span<const char* const> arguments, std::span<const char* const> environment);

}  // namespace carvelo::ports
