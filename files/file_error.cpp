#include "files/file_error.h"

#include <cerrno>
#include <cstring>

namespace carvelo {

std::string Quoted(std::string_view text) {
  return "« " + std::string(text) + " »";
}

std::string FileName(std::string_view path) {
  const std::size_t slash = path.rfind('/');
  return std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

[[noreturn]] void Fail(std::string_view path, const std::string& why) {
  throw SignalFileError(Quoted(path) + " : " + why);
}

[[noreturn]] void FailAtLine(std::string_view path, std::size_t line, const std::string& why) {
  throw SignalFileError(Quoted(path) + ", ligne " + std::to_string(line) + " : " + why);
}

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
    default:
      return std::strerror(error);
  }
}

}  // namespace carvelo
