#pragma once

#include <span>
#include <string>
#include <vector>

// The installed program's way to the card's ports without any privilege of
// its own: the port launcher, which only members of the group carvelo may
// run, opens the ports, drops every capability and starts the installed
// program, which inherits the port rights. Its path, the program's and the
// marker it leaves in the environment are fixed when Carvelo is built.
namespace carvelo {

extern const char* const InstalledProgramPath;
extern const char* const PortLauncherPath;
// The environment variable the launcher sets for the program it starts.
extern const char* const PortLauncherMarker;

// Whether this process was started by the port launcher, as the marker in
// its environment says; the marker is taken out of the environment. Anyone
// can set it: OpenRealCard checks the rights themselves.
bool TakePortLauncherMarker();

// Whether this process is the installed program that the launcher starts,
// and no other copy of Carvelo.
bool IsInstalledProgram();

enum class PortLauncherState { Missing, NotAllowed, Allowed };

// Whether the launcher is installed and this process's user may run it.
PortLauncherState FindPortLauncher();

// The launcher's arguments for a program started with `arguments` (without
// the program's name): the same, less the first --carte-reelle, which the
// launcher puts back in.
std::vector<std::string> PortLauncherArguments(std::span<const char* const> arguments);

// Replaces this process with the launcher. Returns only if that failed, with
// errno set.
void RunPortLauncher(std::span<const char* const> arguments);

// What to tell a user who may not run the launcher.
std::string DescribeMissingGroup();

}  // namespace carvelo
