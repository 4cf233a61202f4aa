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

namespace carvelo {
namespace {

// The temporary files being written, where a signal handler can find them
// without taking a lock or allocating.
struct PendingFile {
  enum State : int { Free, Filling, Ready };
  std::atomic<int> state{Free};
  std::array<char, PATH_MAX> path{};
};
std::array<PendingFile, 8> Pending;

int RegisterPending(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (std::size_t i = 0; i < Pending.size(); ++i) {
    int expected = PendingFile::Free;
    if (Pending[i].state.compare_exchange_strong(expected, PendingFile::Filling)) {
      std::memcpy(Pending[i].path.data(), path.c_str(), path.size() + 1);
      Pending[i].state = PendingFile::Ready;
      return static_cast<int>(i);
    }
  }
  return -1;
}

void ForgetPending(int slot) {
  if (slot >= 0) Pending[static_cast<std::size_t>(slot)].state = PendingFile::Free;
}

}  // namespace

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
  slot_ = RegisterPending(path_);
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
  ForgetPending(slot_);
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
  if (::rename(path_.c_str(), target_.c_str()) != 0) {
    Fail(target_, "écriture impossible : " + SystemReason(errno));
  }
  committed_ = true;
  ForgetPending(std::exchange(slot_, -1));
}

void RemoveTemporaryFilesBeingWritten() {
  for (PendingFile& file : Pending) {
    if (file.state == PendingFile::Ready) ::unlink(file.path.data());
  }
}

}  // namespace carvelo
