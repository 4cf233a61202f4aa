#include "files/write_target.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"

namespace carvelo {

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

WriteTarget CheckWriteTarget(const std::string& path) {
  const auto refuse = [&](const std::string& why) { Fail(path, "écriture impossible : " + why); };
  if (path.empty() || path.back() == '/') refuse(SystemReason(EISDIR));
  WriteTarget target;
  struct stat status {};
  if (::lstat(path.c_str(), &status) == 0) {
    if (S_ISDIR(status.st_mode)) refuse(SystemReason(EISDIR));
    if (S_ISREG(status.st_mode)) {
      // By its mode bits too: root may write where nobody is meant to.
      if ((status.st_mode & 0222) == 0 || ::access(path.c_str(), W_OK) != 0) {
        refuse(errno == EROFS ? SystemReason(EROFS) : "le fichier est en lecture seule");
      }
      target.mode = status.st_mode & 07777;
      target.group = status.st_gid;
    } else if (!S_ISLNK(status.st_mode)) {
      refuse("la cible n'est pas un fichier ordinaire (périphérique, tube ou prise)");
    }
  } else if (errno != ENOENT) {
    refuse(SystemReason(errno));
  }
  const std::string folder = FolderOf(path);
  if (::stat(folder.c_str(), &status) != 0) {
    refuse("dossier " + Quoted(folder) + " : " + SystemReason(errno));
  }
  if (!S_ISDIR(status.st_mode)) refuse(Quoted(folder) + " n'est pas un dossier");
  return target;
}

}  // namespace carvelo
