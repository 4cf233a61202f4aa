#include "card/real_card.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "card/card_registers.h"
#include "card/privileges.h"

#if defined(__linux__) && (defined(__x86_64__) || defined(__i386__))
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
      return ports +
             "le programme n'a pas la capacité CAP_SYS_RAWIO. Donnez-la une fois pour toutes "
             "au programme installé : sudo setcap cap_sys_rawio+ep $(command -v carvelo).";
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

void RealCard::Unreachable() {
  std::abort();
}

#if CARVELO_HAS_PORT_IO

RealCard OpenRealCard() {
  if (RunsAsRoot()) throw PortRightsError(EPERM, DescribeRootRefusal());
  // The capability is effective for this one call only: the port rights
  // survive its loss, for this thread and every thread it starts later.
  RaisePortCapability();
  const int opened = ioperm(CardFirstPort, CardPortCount, 1);
  const int error = errno;
  try {
    DropPrivileges();
  } catch (const PrivilegeError& failure) {
    throw PortRightsError(errno, failure.what());
  }
  if (opened != 0) throw PortRightsError(error, DescribePortRightsFailure(error));
  return RealCard();
}

#else

RealCard OpenRealCard() {
  throw PortRightsError(0, DescribePortRightsFailure(0));
}

#endif

}  // namespace carvelo
