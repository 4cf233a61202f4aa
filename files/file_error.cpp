/*
 * Builds the French messages that SignalFileError carries. Quoted puts a name between guillemets
 * with spaces, and Fail and FailAtLine put the quoted path, plus a line number for FailAtLine,
 * before the reason. SystemReason turns an errno value into a short phrase.
 */
#include "files/file_error.h"

#include <cerrno>
#include <string>

namespace carvelo {

std::string Quoted(std::string_view text) {
  return "« " + std::string(text) + " »";
}

// Only '/' separates parts, so a path ending in '/' gives an empty name, and a path without any
// slash is returned whole.
std::string FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

[[noreturn]] void Fail(std::string_view path, const std::string& why) {
  throw SignalFileError(Quoted(path) + " : " + why);
}

// Gives messages such as « data.csv », ligne 12 : why, where the line number is the caller's own
// count.
[[noreturn]] void FailAtLine(std::string_view path, std::size_t line, const std::string& why) {
  throw SignalFileError(Quoted(path) + ", ligne " + std::to_string(line) + " : " + why);
}

// Related errors share one phrase, such as EACCES and EPERM. Any number not listed here, 0
// included, falls back to its bare value.
std::string SystemReason(int error) {
  switch (error) {
    case ENOENT:
      return "fichier ou dossier introuvable";
    case EACCES:
    case EPERM:
      return "accès refusé";
    case EISDIR:
      return "c'est un dossier";
    case ENOSPC:
      return "plus de place sur le disque";
    case EROFS:
      return "système de fichiers en lecture seule";
    case ENOTDIR:
      return "une partie du chemin n'est pas un dossier";
    case ENAMETOOLONG:
      return "nom trop long";
    case ELOOP:
      return "trop de liens symboliques en chaîne";
    case EDQUOT:
      return "quota de disque dépassé";
    case EFBIG:
      return "fichier trop grand pour ce système de fichiers ou cette limite";
    case EIO:
      return "erreur d'entrée-sortie du disque";
    case EMFILE:
    case ENFILE:
      return "trop de fichiers ouverts";
    case ENOMEM:
      return "mémoire insuffisante";
    case ETXTBSY:
    case EBUSY:
      return "fichier occupé";
    case EXDEV:
      return "le fichier temporaire et la cible ne sont pas sur le même disque";
    case ENXIO:
    case ENODEV:
      return "périphérique absent";
    default:
      return "erreur du système n° " + std::to_string(error);
  }
}

}  // namespace carvelo
