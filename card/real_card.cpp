#include "card/real_card.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "card/card_registers.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
#include <linux/capability.h>
#include <sys/io.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>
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
      return ports +
             "le programme n'a pas la capacité CAP_SYS_RAWIO. Lancez-le en root, ou donnez-la "
             "une fois pour toutes au programme : sudo setcap cap_sys_rawio+ep <chemin de "
             "carvelo>.";
    case ENOSYS:
      return ports +
             "ce noyau ne permet pas l'accès direct aux ports (il est construit sans "
             "CONFIG_X86_IOPL_IOPERM). Utilisez un noyau qui le permet, ou la carte simulée.";
    default:
      return ports + std::strerror(error) + ".";
  }
}

void RealCard::Unreachable() {
  std::abort();
}

#if CARVELO_HAS_PORT_IO

namespace {

// The port rights survive the loss of every capability, so none is kept:
// effective, permitted, inheritable and ambient sets all emptied.
void DropCapabilities() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct none[_LINUX_CAPABILITY_U32S_3] = {};
  prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
  if (syscall(SYS_capset, &header, none) != 0) {
    const int error = errno;
    throw PortRightsError(error,
                          "Impossible d'abandonner les capacités du programme après "
                          "l'ouverture des ports : " +
                              std::string(std::strerror(error)) + ".");
  }
}

}  // namespace

RealCard OpenRealCard() {
  if (ioperm(CardFirstPort, CardPortCount, 1) != 0) {
    const int error = errno;
    throw PortRightsError(error, DescribePortRightsFailure(error));
  }
  DropCapabilities();
  return RealCard();
}

#else

RealCard OpenRealCard() {
  throw PortRightsError(0, DescribePortRightsFailure(0));
}

#endif

}  // namespace carvelo
