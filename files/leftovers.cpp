#include "files/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <memory>
#include <string_view>

namespace carvelo {
namespace {

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

// Whether a name is that of a temporary signal file: "NAME.csv.partiel-PID-N"
// or the same with ".wav", in either case.
bool IsTemporaryName(std::string_view name) {
  constexpr std::string_view Mark = ".partiel-";
  const std::size_t mark = name.rfind(Mark);
  if (mark == std::string_view::npos || mark < 5) return false;
  std::string extension(name.substr(mark - 4, 4));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".csv" && extension != ".wav") return false;
  const std::string_view numbers = name.substr(mark + Mark.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == numbers.size()) return false;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i != dash && (numbers[i] < '0' || numbers[i] > '9')) return false;
  }
  return true;
}

// A lock over the whole file, of the given type.
bool LockWhole(int fd, short type) {
  struct flock whole {};
  whole.l_type = type;
  whole.l_whence = SEEK_SET;
  return ::fcntl(fd, F_OFD_SETLK, &whole) == 0;
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

}  // namespace

WriterLock LockAsWriter(int fd) {
  if (LockWhole(fd, F_WRLCK)) return WriterLock::Held;
  return errno == EAGAIN || errno == EACCES ? WriterLock::Busy : WriterLock::Unavailable;
}

void RemoveLeftovers(const std::string& folder) {
  const std::unique_ptr<DIR, FolderCloser> entries(::opendir(folder.c_str()));
  if (!entries) return;
  const int folderFd = ::dirfd(entries.get());
  while (const dirent* entry = ::readdir(entries.get())) {
    if (!IsTemporaryName(entry->d_name)) continue;
    const int fd = ::openat(folderFd, entry->d_name,
                            O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat opened {};
    struct stat named {};
    // A shared lock is refused while a writer holds its own; taken, it keeps
    // any writer that only just created this file from going on with it.
    // Then the name must still be the file locked.
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && LockWhole(fd, F_RDLCK) &&
        ::fstatat(folderFd, entry->d_name, &named, AT_SYMLINK_NOFOLLOW) == 0 &&
        SameFile(opened, named)) {
      ::unlinkat(folderFd, entry->d_name, 0);
    }
    ::close(fd);
  }
}

}  // namespace carvelo
