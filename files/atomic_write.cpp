#include "files/atomic_write.h"

#include <fcntl.h>
#include <limits.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <utility>

#include "files/file_error.h"
#include "files/leftovers.h"
#include "files/write_target.h"
#include "signal/stop_signals.h"

namespace carvelo {
namespace {

// Free names tried beside a target whose own name was refused.
constexpr int RescueNames = 1000;

// The name part of a path, and the folder part with its slash.
std::pair<std::string, std::string> Split(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return {"", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// Whether `path` still names the file open as `fd`.
bool StillNamed(int fd, const std::string& path) {
  struct stat opened {};
  struct stat named {};
  return ::fstat(fd, &opened) == 0 && ::lstat(path.c_str(), &named) == 0 && SameFile(opened, named);
}

// Why a rename into place failed, in the user's words: what stands in the
// way now if a check finds it, and for a temporary file that is gone, that
// it is.
std::string RenameFailure(int error, const std::string& target, const std::string& temporary,
                          bool temporaryGone) {
  if (temporaryGone) {
    return "le fichier temporaire " + Quoted(FileName(temporary)) +
           " a été supprimé pendant l'écriture, par un autre programme";
  }
  if (error == EPERM || error == EACCES) {
    if (std::string refusal = RenameRefusal(target); !refusal.empty()) return refusal;
  }
  return SystemReason(error);
}

}  // namespace

std::string FittedName(std::string_view name, std::string_view tail, bool beforeExtension) {
  const std::size_t dot = name.rfind('.');
  const std::size_t stemLength = dot != std::string_view::npos && dot > 0 ? dot : name.size();
  std::string_view stem = name.substr(0, stemLength);
  const std::string_view rest = name.substr(stemLength);
  const std::size_t room =
      NAME_MAX > rest.size() + tail.size() ? NAME_MAX - rest.size() - tail.size() : 0;
  if (stem.size() > room) {
    std::size_t cut = room;
    // Not inside a character: back to the first byte of one.
    while (cut > 0 && (static_cast<unsigned char>(stem[cut]) & 0xC0) == 0x80) --cut;
    stem = stem.substr(0, cut);
  }
  return std::string(stem) + std::string(beforeExtension ? tail : rest) +
         std::string(beforeExtension ? rest : tail);
}

TemporaryFile::TemporaryFile(const std::string& target) : target_(target) {
  const WriteTarget checked = CheckWriteTarget(target);
  RemoveLeftovers(FolderOf(target));
  static std::atomic<unsigned> counter{0};
  const auto [folder, name] = Split(target);
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ =
        folder +
        FittedName(name, ".partiel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++),
                   false);
    fd_ = ::open(path_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ < 0) {
      if (errno == EEXIST) continue;
      break;
    }
    // A clean-up that opened this name before the lock was taken may be
    // removing it: another name then.
    const WriterLock lock = LockAsWriter(fd_);
    if (lock == WriterLock::Busy || (lock == WriterLock::Held && !StillNamed(fd_, path_))) {
      ::close(std::exchange(fd_, -1));
      errno = EEXIST;
      continue;
    }
    break;
  }
  if (fd_ < 0) Fail(target, "écriture impossible : " + SystemReason(errno));
  if (checked.mode) {
    // The group first: a change of group may clear the set-group-ID bit.
    static_cast<void>(::fchown(fd_, static_cast<uid_t>(-1), checked.group));
    if (::fchmod(fd_, *checked.mode) != 0) {
      const int error = errno;
      ::unlink(path_.c_str());
      ::close(fd_);
      Fail(target, "écriture impossible : " + SystemReason(error));
    }
  }
}

TemporaryFile::~TemporaryFile() {
  // Removed before it is closed: its lock goes with the last descriptor.
  if (!committed_ && StillNamed(fd_, path_)) ::unlink(path_.c_str());
  if (fd_ >= 0) ::close(fd_);
}

void TemporaryFile::Write(std::string_view text) {
  while (!text.empty()) {
    const ssize_t count = ::write(fd_, text.data(), text.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) Fail(target_, "écriture impossible : " + SystemReason(errno));
    text.remove_prefix(static_cast<std::size_t>(count));
  }
}

void TemporaryFile::Commit() {
  if (::fsync(fd_) != 0) Fail(target_, "écriture impossible : " + SystemReason(errno));
  ThrowIfStopAsked(false);
  const bool gone = !StillNamed(fd_, path_);
  if (gone || ::rename(path_.c_str(), target_.c_str()) != 0) {
    KeepElsewhere(RenameFailure(errno, target_, path_, gone));
  }
  committed_ = true;
  // Whole on disk already: closing only lets go of the lock.
  ::close(std::exchange(fd_, -1));
}

void TemporaryFile::KeepElsewhere(const std::string& why) {
  const auto [folder, name] = Split(target_);
  const bool named = StillNamed(fd_, path_);
  std::string kept;
  int error = 0;
  for (int n = 1; n <= RescueNames && kept.empty(); ++n) {
    const std::string candidate = folder + FittedName(name, "-" + std::to_string(n), true);
    if (named) {
      // The whole file under a free name, never over another.
      if (::renameat2(AT_FDCWD, path_.c_str(), AT_FDCWD, candidate.c_str(), RENAME_NOREPLACE) ==
          0) {
        kept = candidate;
        committed_ = true;
        break;
      }
      error = errno;
      if (error == EEXIST) continue;
      if (error != EINVAL && error != ENOSYS && error != EPERM && error != EACCES) break;
    }
    // Gone, or not to be moved: the data is still in the open file.
    const int copy = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (copy < 0) {
      error = errno;
      if (error == EEXIST) continue;
      break;
    }
    // As private as the file it stands in for.
    struct stat original {};
    bool whole = ::fstat(fd_, &original) == 0 && ::fchmod(copy, original.st_mode & 07777) == 0;
    std::array<char, 1 << 16> buffer;
    for (off_t at = 0; whole;) {
      const ssize_t got = ::pread(fd_, buffer.data(), buffer.size(), at);
      if (got < 0 && errno == EINTR) continue;
      if (got <= 0) {
        whole = got == 0;
        break;
      }
      for (ssize_t done = 0; whole && done < got;) {
        const ssize_t put =
            ::write(copy, buffer.data() + done, static_cast<std::size_t>(got - done));
        if (put < 0 && errno == EINTR) continue;
        whole = put > 0;
        if (whole) done += put;
      }
      if (!whole) break;
      at += got;
    }
    error = errno;
    whole = whole && ::fsync(copy) == 0;
    if (::close(copy) != 0) whole = false;
    if (whole) {
      kept = candidate;
      break;
    }
    ::unlink(candidate.c_str());
    break;
  }
  if (kept.empty()) {
    Fail(target_, "écriture impossible : " + why +
                      " ; et rien n'a pu être gardé à côté : " + SystemReason(error));
  }
  throw WrittenElsewhere(Quoted(target_) + " : écriture impossible : " + why +
                             " ; le signal est gardé dans " + Quoted(kept),
                         kept);
}

}  // namespace carvelo
