#include "files/input_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"

namespace carvelo {
namespace {

// What a path that is not a regular file names, in the user's words.
std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "c'est un dossier, pas un fichier";
  if (S_ISFIFO(mode)) return "c'est un tube nommé (FIFO), pas un fichier";
  if (S_ISCHR(mode) || S_ISBLK(mode)) return "c'est un périphérique, pas un fichier";
  if (S_ISSOCK(mode)) return "c'est une prise réseau (socket), pas un fichier";
  return "ce n'est pas un fichier ordinaire";
}

}  // namespace

InputFile::InputFile(const std::string& path) : path_(path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) != 0) {
    Fail(path, "lecture impossible : " + SystemReason(errno));
  }
  if (!S_ISREG(status.st_mode)) Fail(path, "lecture impossible : " + KindOf(status.st_mode));
  // Without blocking, in case the path was swapped for a FIFO since: the
  // descriptor's own kind is what counts.
  fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd_ < 0) Fail(path, "lecture impossible : " + SystemReason(errno));
  if (::fstat(fd_, &status) != 0) Fail(path, "lecture impossible : " + SystemReason(errno));
  if (!S_ISREG(status.st_mode)) Fail(path, "lecture impossible : " + KindOf(status.st_mode));
  const int flags = ::fcntl(fd_, F_GETFL);
  if (flags >= 0) ::fcntl(fd_, F_SETFL, flags & ~O_NONBLOCK);
  size_ = static_cast<std::uint64_t>(status.st_size);
  // A file of the kernel's (/proc, /sys) says it holds nothing and still
  // reads: only a first read tells an empty file.
  if (size_ == 0 && Head(1).empty()) Fail(path, "le fichier est vide");
}

InputFile::~InputFile() {
  if (fd_ >= 0) ::close(fd_);
}

std::string InputFile::Head(std::size_t count) {
  Rewind();
  std::string head(count, '\0');
  std::size_t got = 0;
  while (got < count) {
    const ssize_t read = ::read(fd_, head.data() + got, count - got);
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) Fail(path_, "lecture impossible : " + SystemReason(errno));
    if (read == 0) break;
    got += static_cast<std::size_t>(read);
  }
  head.resize(got);
  Rewind();
  return head;
}

void InputFile::Rewind() {
  if (::lseek(fd_, 0, SEEK_SET) != 0) Fail(path_, "lecture impossible : " + SystemReason(errno));
}

}  // namespace carvelo
