#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// A file opened for reading only once it is known to be a regular file: a
// folder, a FIFO, a device or a socket is refused at once, before anything is
// read from it or waits on it.
namespace carvelo {

class InputFile {
 public:
  // Throws SignalFileError, in French, naming the file and what it is.
  explicit InputFile(const std::string& path);
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  ~InputFile();

  const std::string& Path() const { return path_; }
  int Descriptor() const { return fd_; }
  // As the system tells it: 0 for a file of the kernel's that still reads.
  std::uint64_t Size() const { return size_; }

  // Up to `count` bytes from the start of the file; the next read starts at
  // the beginning again.
  std::string Head(std::size_t count);
  void Rewind();

 private:
  std::string path_;
  int fd_ = -1;
  std::uint64_t size_ = 0;
};

}  // namespace carvelo
