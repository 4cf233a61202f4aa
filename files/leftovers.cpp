#include "files/leftovers.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <charconv>
#include <memory>
#include <string_view>

namespace carvelo {
namespace {

struct FolderCloser {
  void operator()(DIR* folder) const { ::closedir(folder); }
};

// The process id in a temporary signal file's name; 0 for any other name.
pid_t WriterOf(std::string_view name) {
  constexpr std::string_view Mark = ".partiel-";
  const std::size_t mark = name.rfind(Mark);
  if (mark == std::string_view::npos || mark < 5) return 0;
  std::string extension(name.substr(mark - 4, 4));
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension != ".csv" && extension != ".wav") return 0;
  const std::string_view numbers = name.substr(mark + Mark.size());
  const std::size_t dash = numbers.find('-');
  if (dash == std::string_view::npos || dash == 0 || dash + 1 == numbers.size()) return 0;
  pid_t pid = 0;
  const auto [end, error] = std::from_chars(numbers.data(), numbers.data() + dash, pid);
  if (error != std::errc() || end != numbers.data() + dash || pid <= 0) return 0;
  for (const char c : numbers.substr(dash + 1)) {
    if (c < '0' || c > '9') return 0;
  }
  return pid;
}

}  // namespace

void RemoveDeadProcessLeftovers(const std::string& folder) {
  const std::unique_ptr<DIR, FolderCloser> entries(::opendir(folder.c_str()));
  if (!entries) return;
  const int folderFd = ::dirfd(entries.get());
  while (const dirent* entry = ::readdir(entries.get())) {
    const pid_t writer = WriterOf(entry->d_name);
    if (writer == 0 || writer == ::getpid()) continue;
    // EPERM: alive, under another user.
    if (::kill(writer, 0) == 0 || errno != ESRCH) continue;
    struct stat status {};
    if (::fstatat(folderFd, entry->d_name, &status, AT_SYMLINK_NOFOLLOW) != 0 ||
        !S_ISREG(status.st_mode)) {
      continue;
    }
    ::unlinkat(folderFd, entry->d_name, 0);
  }
}

}  // namespace carvelo
