#include "files/atomic_write.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <utility>

#include "files/file_error.h"
#include "files/leftovers.h"
#include "files/write_target.h"
#include "signal/stop_signals.h"

namespace carvelo {

TemporaryFile::TemporaryFile(const std::string& target) : target_(target) {
  const WriteTarget checked = CheckWriteTarget(target);
  RemoveDeadProcessLeftovers(FolderOf(target));
  static std::atomic<unsigned> counter{0};
  for (int attempt = 0; attempt < 100; ++attempt) {
    path_ = target + ".partiel-" + std::to_string(::getpid()) + "-" + std::to_string(counter++);
    fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd_ >= 0 || errno != EEXIST) break;
  }
  if (fd_ < 0) Fail(target, "écriture impossible : " + SystemReason(errno));
  if (checked.mode) {
    // The group first: a change of group may clear the set-group-ID bit.
    static_cast<void>(::fchown(fd_, static_cast<uid_t>(-1), checked.group));
    if (::fchmod(fd_, *checked.mode) != 0) {
      Fail(target, "écriture impossible : " + SystemReason(errno));
    }
  }
}

TemporaryFile::~TemporaryFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!committed_) ::unlink(path_.c_str());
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
  if (::fsync(fd_) != 0 || ::close(std::exchange(fd_, -1)) != 0) {
    Fail(target_, "écriture impossible : " + SystemReason(errno));
  }
  ThrowIfStopAsked(false);
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    Fail(target_, "écriture impossible : " + SystemReason(errno));
  }
  committed_ = true;
}

}  // namespace carvelo
