#include "files/write_target.h"

#include <fcntl.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <array>
#include <cerrno>

#include "files/file_error.h"

namespace carvelo {
namespace {

// The attributes that keep a name from being replaced (chattr +i, +a), where
// the file system tells them; 0 where it does not.
std::uint64_t LockingAttributes(const std::string& path) {
  struct statx status {};
  if (::statx(AT_FDCWD, path.c_str(), AT_SYMLINK_NOFOLLOW, 0, &status) != 0) return 0;
  return status.stx_attributes & status.stx_attributes_mask &
         (STATX_ATTR_IMMUTABLE | STATX_ATTR_APPEND);
}

// Whether the process may replace another user's file in someone else's
// sticky folder: CAP_FOWNER in its effective set. Carvelo gives up every
// capability as it starts, even as root.
bool MayOverrideOwners() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  std::array<__user_cap_data_struct, _LINUX_CAPABILITY_U32S_3> sets{};
  if (::syscall(SYS_capget, &header, sets.data()) != 0) return false;
  return (sets[CAP_FOWNER / 32].effective & (1u << (CAP_FOWNER % 32))) != 0;
}

// "l'utilisateur nobody (65534)", or its number alone when no account has it.
std::string UserText(uid_t user) {
  std::array<char, 4096> buffer{};
  passwd entry{};
  passwd* found = nullptr;
  const std::string number = std::to_string(user);
  if (::getpwuid_r(user, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr) {
    return "l'utilisateur " + std::string(found->pw_name) + " (" + number + ")";
  }
  return "l'utilisateur n° " + number;
}

}  // namespace

std::string FolderOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

std::string RenameRefusal(const std::string& path) {
  const std::string folder = FolderOf(path);
  struct statvfs mount {};
  if (::statvfs(folder.c_str(), &mount) == 0 && (mount.f_flag & ST_RDONLY) != 0) {
    return "le dossier " + Quoted(folder) +
           " est sur un système de fichiers monté en lecture seule";
  }
  const std::uint64_t folderAttributes = LockingAttributes(folder);
  if (folderAttributes & STATX_ATTR_IMMUTABLE) {
    return "le dossier " + Quoted(folder) + " est immuable (attribut i de chattr)";
  }
  if (folderAttributes & STATX_ATTR_APPEND) {
    return "le dossier " + Quoted(folder) +
           " n'accepte que des ajouts (attribut a de chattr) : un fichier écrit à côté ne peut "
           "y prendre sa place";
  }
  struct stat target {};
  if (::lstat(path.c_str(), &target) != 0) return {};
  const std::uint64_t targetAttributes = LockingAttributes(path);
  if (targetAttributes & STATX_ATTR_IMMUTABLE) {
    return "le fichier est immuable (attribut i de chattr)";
  }
  if (targetAttributes & STATX_ATTR_APPEND) {
    return "le fichier n'accepte que des ajouts (attribut a de chattr) et ne peut être remplacé";
  }
  struct stat parent {};
  // The id the kernel checks files against: the file system user id, which
  // setfsuid(-1) gives without changing it.
  const auto self = static_cast<uid_t>(::setfsuid(static_cast<uid_t>(-1)));
  if (::stat(folder.c_str(), &parent) == 0 && (parent.st_mode & S_ISVTX) != 0 &&
      target.st_uid != self && parent.st_uid != self && !MayOverrideOwners()) {
    // The kernel's rule for sticky folders such as /tmp: only the owner of a
    // name, or of the folder, may remove or replace it.
    return "le dossier " + Quoted(folder) + " est partagé (bit sticky, comme /tmp) et le fichier " +
           "appartient à " + UserText(target.st_uid) + " : seul son propriétaire peut le remplacer";
  }
  return {};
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
      if ((status.st_mode & 0222) == 0) refuse("le fichier est en lecture seule");
      if (::access(path.c_str(), W_OK) != 0) {
        const int error = errno;
        const std::string locked = RenameRefusal(path);
        if (!locked.empty()) refuse(locked);
        refuse(error == EROFS ? SystemReason(EROFS) : "le fichier est en lecture seule");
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
  if (const std::string refusal = RenameRefusal(path); !refusal.empty()) refuse(refusal);
  return target;
}

}  // namespace carvelo
