/*
 * Writes a recording's file through a buffer of 256 KiB: Append gathers bytes and writes them out
 * once full, Flush writes the buffer through, WriteAt rewrites bytes in place, and Sync and Close
 * push everything to the disk. size_ counts the bytes appended and written_ those on the disk; a
 * failed write brings size_ back to written_. Every system failure goes through Failed, which
 * throws. Free space and byte counts as text are also given for the checks before a recording.
 */
#include "files/recording_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <utility>

#include "files/file_error.h"
#include "files/write_target.h"

namespace carvelo {
namespace {

// Written out once this full: at 50000 Hz, about a tenth of a second of CSV.
constexpr std::size_t BufferBytes = 256 * 1024;
constexpr int MinutesOfRoom = 1;

}  // namespace

std::optional<std::uint64_t> FreeBytesIn(const std::string& folder) {
  struct statvfs status {};
  if (::statvfs(folder.c_str(), &status) != 0) return {};
  // Blocks free to an unprivileged user times the fragment size; nothing when statvfs fails.
  return static_cast<std::uint64_t>(status.f_bavail) * status.f_frsize;
}

std::string BytesText(std::uint64_t bytes) {
  static constexpr const char* Units[] = {"octets", "ko", "Mo", "Go", "To"};
  double value = static_cast<double>(bytes);
  std::size_t unit = 0;
  // Units of 1000, up to To: 1234567 bytes give 1.234567 Mo, 12 tenths, "1,2 Mo"; 999 stays "999
  // octets".
  while (value >= 1000.0 && unit + 1 < std::size(Units)) {
    value /= 1000.0;
    ++unit;
  }
  if (unit == 0) return std::to_string(bytes) + " octets";
  const long tenths = std::lround(value * 10);
  return std::to_string(tenths / 10) + "," + std::to_string(tenths % 10) + " " + Units[unit];
}

void CheckRecordingTarget(const std::string& path, std::uint64_t bytesPerSecond) {
  CheckWriteTarget(path);
  const std::string folder = FolderOf(path);
  const std::optional<std::uint64_t> free = FreeBytesIn(folder);
  // At 100000 bytes a second a minute is 6000000 bytes; an unknown free space lets the check pass.
  const std::uint64_t minute = bytesPerSecond * 60 * MinutesOfRoom;
  if (free && *free < minute) {
    Fail(path, "il ne reste que " + BytesText(*free) + " de libre dans le dossier " +
                   Quoted(folder) + ", moins qu'une minute d'enregistrement (" + BytesText(minute) +
                   ") : libérez de la place ou choisissez un autre dossier");
  }
}

RecordingOutput::RecordingOutput(std::string path) : path_(std::move(path)) {
  const WriteTarget target = CheckWriteTarget(path_);
  struct stat status {};
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOFOLLOW;
  // An existing symbolic link is removed and a new file made in its place with O_EXCL; O_NOFOLLOW
  // refuses any link that appears before the open.
  if (::lstat(path_.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) {
    // The link goes, the file takes its place.
    if (::unlink(path_.c_str()) != 0) Failed(errno);
    flags |= O_EXCL;
  } else if (!target.mode) {
    // CheckWriteTarget gave no mode here, so open fails rather than take over a file made in the
    // meantime.
    flags |= O_EXCL;
  }
  // O_TRUNC empties a file that is already there; 0666 is narrowed by the umask.
  fd_ = ::open(path_.c_str(), flags | O_TRUNC, 0666);
  if (fd_ < 0) Failed(errno);
  if (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode)) {
    Fail(path_, "écriture impossible : la cible n'est pas un fichier ordinaire");
  }
  buffer_.reserve(BufferBytes);
}

RecordingOutput::~RecordingOutput() {
  if (fd_ >= 0) ::close(fd_);
}

void RecordingOutput::Failed(int error) const {
  const std::string folder = FolderOf(path_);
  // A full disk or quota gets its own message: what was written stays in the file.
  if (error == ENOSPC || error == EDQUOT) {
    Fail(path_, SystemReason(error) + " dans le dossier " + Quoted(folder) +
                    " : l'enregistrement s'arrête, le fichier garde ce qui est écrit");
  }
  Fail(path_, "écriture impossible : " + SystemReason(error) + " (dossier " + Quoted(folder) + ")");
}

void RecordingOutput::Append(std::string_view bytes) {
  // The buffer goes out first when the new bytes would not fit, and size_ counts them before they
  // are written.
  if (buffer_.size() + bytes.size() > BufferBytes) Flush();
  size_ += bytes.size();
  if (bytes.size() >= BufferBytes) {
    // Too big to be worth a copy.
    buffer_.append(bytes);
    Flush();
    return;
  }
  buffer_.append(bytes);
}

void RecordingOutput::Flush() {
  std::string_view left = buffer_;
  while (!left.empty()) {
    // write may take fewer bytes than given; the loop goes on with the rest.
    const ssize_t count = ::write(fd_, left.data(), left.size());
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) {
      // What did go out stays counted; the rest is dropped with the file's
      // end, which the file's readers take for a cut.
      const int error = errno;
      buffer_.clear();
      size_ = written_;
      Failed(error);
    }
    written_ += static_cast<std::uint64_t>(count);
    left.remove_prefix(static_cast<std::size_t>(count));
  }
  buffer_.clear();
}

void RecordingOutput::WriteAt(std::uint64_t offset, std::string_view bytes) {
  // Flushed first, so the buffered bytes are on the disk before these are written over them; size_
  // and written_ stay as they were.
  Flush();
  while (!bytes.empty()) {
    const ssize_t count = ::pwrite(fd_, bytes.data(), bytes.size(), static_cast<off_t>(offset));
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) Failed(errno);
    bytes.remove_prefix(static_cast<std::size_t>(count));
    offset += static_cast<std::uint64_t>(count);
  }
}

void RecordingOutput::Sync() {
  Flush();
  if (::fdatasync(fd_) != 0) Failed(errno);
}

void RecordingOutput::Close() {
  // A second Close does nothing; fd_ is set to -1 before close's result is checked, so the
  // destructor never closes it again.
  if (fd_ < 0) return;
  Sync();
  if (::close(std::exchange(fd_, -1)) != 0) Failed(errno);
}

std::string RecordingOutput::ReadAt(std::uint64_t offset, std::size_t count) const {
  std::string bytes(count, '\0');
  // Opened for writing only: read through a descriptor of its own.
  const int reader = ::open(path_.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
  if (reader < 0) Failed(errno);
  const ssize_t read = ::pread(reader, bytes.data(), count, static_cast<off_t>(offset));
  ::close(reader);
  // A short pread gives fewer bytes, and a failed one none, without throwing.
  bytes.resize(read > 0 ? static_cast<std::size_t>(read) : 0);
  return bytes;
}

}  // namespace carvelo
