/*
 * Writes a whole text to a file by way of a temporary file beside it, named with the process ID,
 * which is flushed to disk and then renamed over the path. Readers of the path therefore see
 * either the old content or the new, never a part. Any failure removes the temporary file and
 * throws SignalFileError with a French reason chosen from errno.
 */
#include "command_line/replace_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "signal/signal_file.h"

namespace carvelo {

namespace {

// Maps the common errno values to short French reasons and falls back to strerror for any other;
// it never returns.
[[noreturn]] void Fail(const std::string& path, int error) {
  std::string why;
  switch (error) {
    case ENOENT:
      why = "dossier introuvable";
      break;
    case EACCES:
    case EPERM:
      why = "accès refusé";
      break;
    case EISDIR:
      why = "c'est un dossier";
      break;
    case ENOSPC:
      why = "plus de place sur le disque";
      break;
    case EROFS:
      why = "système de fichiers en lecture seule";
      break;
    default:
      why = std::strerror(error);
  }
  throw SignalFileError("« " + path + " » : écriture impossible : " + why);
}

}  // namespace

void ReplaceFile(const std::string& path, std::string_view text) {
  // The process ID in the name keeps two processes writing the same path off one temporary file.
  // Being in the same folder keeps the rename on one file system.
  const std::string temporary = path + ".partiel-" + std::to_string(::getpid());
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) Fail(path, errno);
  const auto abandon = [&](int error) {
    ::close(fd);
    ::unlink(temporary.c_str());
    Fail(path, error);
  };
  // A short write only advances the view, and EINTR retries, so the loop ends with every byte
  // written or a thrown error.
  while (!text.empty()) {
    const ssize_t count = ::write(fd, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) abandon(errno);
    text.remove_prefix(static_cast<std::size_t>(count));
  }
  // Synced before the rename, so the name never points at data not yet on disk.
  if (::fsync(fd) != 0) abandon(errno);
  // The descriptor is gone after close even when it fails, so only the unlink remains.
  if (::close(fd) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    Fail(path, error);
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int error = errno;
    ::unlink(temporary.c_str());
    Fail(path, error);
  }
}

}  // namespace carvelo
