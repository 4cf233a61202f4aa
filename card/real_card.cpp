/*
 * Opens the card's ports for a RealCard and words every refusal in French. OpenRealCard refuses
 * root first. It trusts the launcher's marker only once HoldsPortRights proves the rights with a
 * real read. Otherwise it raises CAP_SYS_RAWIO for a single ioperm and drops every capability. On
 * EPERM, the installed program is handed over to the port launcher or told how to join its group.
 * Off x86 Linux, OpenRealCard always throws with error 0. The probe's jump buffer is file-level
 * state shared by HoldsPortRights and its SIGSEGV handler.
 */
#include "card/real_card.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "card/card_registers.h"
#include "card/port_launcher.h"
#include "card/privileges.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <setjmp.h>
#include <signal.h>
#include <sys/io.h>
#define CARVELO_HAS_PORT_IO 1
#else
#define CARVELO_HAS_PORT_IO 0
#endif

namespace carvelo {

std::string DescribePortRightsFailure(int error) {
  const std::string ports = "Accès aux ports 0x244 à 0x257 de la carte impossible : ";
  switch (error) {
    case 0:
      return ports +
             "les instructions d'entrée-sortie n'existent que sur les processeurs x86. "
             "Lancez Carvelo sans option pour travailler sur la carte simulée.";
    case EPERM:
      return ports + "le programme n'a pas la capacité CAP_SYS_RAWIO. Celui du paquet carvelo (" +
             InstalledProgramPath +
             ") passe par son lanceur de ports ; donnez-la une fois pour toutes au programme "
             "installé à la main : sudo setcap cap_sys_rawio+ep $(command -v carvelo).";
    case ENOSYS:
      return ports +
             "ce noyau ne permet pas l'accès direct aux ports (il est construit sans "
             "CONFIG_X86_IOPL_IOPERM). Utilisez un noyau qui le permet, ou la carte simulée.";
    default:
      return ports + std::strerror(error) + ".";
  }
}

std::string DescribeRootRefusal() {
  return "Carvelo ne travaille pas sur la carte en root : il ne lui faut que les ports 0x244 à "
         "0x257, que le paquet ouvre pour les membres du groupe carvelo. Lancez-le depuis votre "
         "compte, une fois membre de ce groupe (sudo adduser NOM carvelo, puis une nouvelle "
         "session). Un programme installé à la main a besoin, lui, de la capacité CAP_SYS_RAWIO "
         "(sudo setcap cap_sys_rawio+ep $(command -v carvelo)).";
}

std::string DescribeMarkerWithoutRights() {
  return std::string(
             "Accès aux ports 0x244 à 0x257 de la carte impossible : Carvelo se dit "
             "lancé par son lanceur de ports (") +
         PortLauncherMarker +
         " dans l'environnement), mais il n'en a pas reçu les droits. Lancez « carvelo "
         "--carte-reelle » sans cette variable.";
}

void RealCard::Unreachable() {
  std::abort();
}

#if CARVELO_HAS_PORT_IO

namespace {

// Set by sigsetjmp in HoldsPortRights and read only by LeaveProbe; being one global buffer, it
// serves one probe at a time.
sigjmp_buf ProbeFault;

void LeaveProbe(int) {
  siglongjmp(ProbeFault, 1);
}

// Rewrapping keeps errno and the message, so OpenRealCard throws only PortRightsError.
void DropAll() {
  try {
    DropPrivileges();
  } catch (const PrivilegeError& failure) {
    throw PortRightsError(errno, failure.what());
  }
}

}  // namespace

bool HoldsPortRights() {
  struct sigaction probe {};
  struct sigaction previous {};
  probe.sa_handler = LeaveProbe;
  sigemptyset(&probe.sa_mask);
  // Without its own handler, a fault would end the process, so no probe is made and the answer is
  // no rights.
  if (sigaction(SIGSEGV, &probe, &previous) != 0) return false;
  // volatile, so its value is reliable when control comes back through siglongjmp.
  volatile bool held = false;
  // Without the rights the IN faults, and the handler comes back here with
  // the signal mask restored.
  if (sigsetjmp(ProbeFault, 1) == 0) {
    RealCard().ReadPortByte(StatusPort);
    held = true;
  }
  // The previous SIGSEGV handler is restored on both paths, whether the read succeeded or faulted.
  sigaction(SIGSEGV, &previous, nullptr);
  return held;
}

RealCard OpenRealCard(std::span<const char* const> arguments) {
  // Checked before the marker is looked at, so a root process is refused even when the marker is
  // set.
  if (RunsAsRoot()) throw PortRightsError(EPERM, DescribeRootRefusal());
  if (TakePortLauncherMarker()) {
    // Dropped before the probe, so the process holds no capability whether the probe passes or
    // throws.
    DropAll();
    if (!HoldsPortRights()) throw PortRightsError(EPERM, DescribeMarkerWithoutRights());
    return RealCard();
  }
  // The capability is effective for this one call only: the port rights
  // survive its loss, for this thread and every thread it starts later.
  // Without it, the call still tells a kernel without port access (ENOSYS)
  // from a missing right (EPERM).
  RaisePortCapability();
  const int opened = ioperm(CardFirstPort, CardPortCount, 1);
  // Saved at once: DropAll makes calls that can overwrite errno.
  const int error = errno;
  DropAll();
  if (opened == 0) return RealCard();
  // Any other copy of the program, and a launcher that is missing, fall through to the general
  // message below.
  if (error == EPERM && IsInstalledProgram()) {
    switch (FindPortLauncher()) {
      case PortLauncherState::Allowed: {
        // Returns only if execv failed; on success, this process becomes the launcher.
        RunPortLauncher(arguments);
        const int failed = errno;
        throw PortRightsError(failed, std::string("Le lanceur de ports ") + PortLauncherPath +
                                          " ne démarre pas : " + std::strerror(failed) + ".");
      }
      case PortLauncherState::NotAllowed:
        throw PortRightsError(EPERM, DescribeMissingGroup());
      case PortLauncherState::Missing:
        break;
    }
  }
  throw PortRightsError(error, DescribePortRightsFailure(error));
}

#else

bool HoldsPortRights() {
  return false;
}

RealCard OpenRealCard(std::span<const char* const>) {
  throw PortRightsError(0, DescribePortRightsFailure(0));
}

#endif

}  // namespace carvelo
