#pragma once

#include <string>
#include <string_view>

namespace carvelo {

// A file created beside its target, renamed over it once whole; removed if
// anything fails before.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  int Descriptor() const { return fd_; }

  void Write(std::string_view text);

  // Makes the file whole on disk, then puts it in the target's place.
  void Commit();

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace carvelo
