/*
 * Decides whether this process can hand itself over to the port launcher, and how to do it. It
 * reads and clears the launcher's marker, and compares the running executable with the installed
 * program by device and inode. It probes the launcher file with access() and rebuilds an argument
 * vector for execv. All three paths are fixed at build time, and OpenRealCard uses these helpers
 * in the order of its checks.
 */
#include "card/port_launcher.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string_view>

namespace carvelo {

const char* const InstalledProgramPath = CARVELO_PROGRAM_PATH;
const char* const PortLauncherPath = CARVELO_PORT_LAUNCHER_PATH;
const char* const PortLauncherMarker = CARVELO_PORT_LAUNCHER_MARKER;

bool TakePortLauncherMarker() {
  const bool set = std::getenv(PortLauncherMarker) != nullptr;
  // Cleared whether it was set or not, so the marker never reaches anything this process starts
  // later.
  unsetenv(PortLauncherMarker);
  return set;
}

bool IsInstalledProgram() {
  struct stat self {};
  struct stat installed {};
  // Both stat calls follow links, so a link to the installed file matches, while a copy elsewhere,
  // even an identical one, does not.
  return stat("/proc/self/exe", &self) == 0 && stat(InstalledProgramPath, &installed) == 0 &&
         self.st_dev == installed.st_dev && self.st_ino == installed.st_ino;
}

PortLauncherState FindPortLauncher() {
  // access() checks against the real user and group ids, so the answer is about the user who
  // started the process.
  if (access(PortLauncherPath, F_OK) != 0) return PortLauncherState::Missing;
  // Mode 0750, group carvelo: the group membership decides.
  return access(PortLauncherPath, X_OK) == 0 ? PortLauncherState::Allowed
                                             : PortLauncherState::NotAllowed;
}

std::vector<std::string> PortLauncherArguments(std::span<const char* const> arguments) {
  // The launcher's own path becomes its argv[0].
  std::vector<std::string> passed{PortLauncherPath};
  bool dropped = false;
  for (const char* argument : arguments) {
    // Only the first occurrence is dropped: {"--carte-reelle", "-v", "--carte-reelle"} becomes
    // {launcher path, "-v", "--carte-reelle"}.
    if (!dropped && std::string_view(argument) == "--carte-reelle") {
      dropped = true;
      continue;
    }
    passed.emplace_back(argument);
  }
  return passed;
}

void RunPortLauncher(std::span<const char* const> arguments) {
  std::vector<std::string> passed = PortLauncherArguments(arguments);
  std::vector<char*> argv;
  // These pointers point into `passed`, which is neither resized nor destroyed before execv.
  for (std::string& argument : passed) argv.push_back(argument.data());
  argv.push_back(nullptr);
  execv(PortLauncherPath, argv.data());
}

std::string DescribeMissingGroup() {
  const passwd* entry = getpwuid(getuid());
  // "NOM" stands in when this user has no passwd entry.
  const std::string name = entry != nullptr && entry->pw_name != nullptr ? entry->pw_name : "NOM";
  return "Pour utiliser la carte, ajoutez-vous au groupe carvelo (sudo adduser " + name +
         " carvelo) puis ouvrez une nouvelle session.";
}

}  // namespace carvelo
