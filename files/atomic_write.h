#pragma once

#include <string>
#include <string_view>

namespace carvelo {

// A file created beside its target, renamed over it once whole; removed if
// anything fails before, or if the process is interrupted meanwhile (see
// RemoveTemporaryFilesBeingWritten). Creating one first checks the target
// (files/write_target.h) and clears the folder of what killed Carvelos left
// there (files/leftovers.h). The new file keeps the permissions and group of
// the file it replaces.
class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  void Write(std::string_view text);

  // Makes the file whole on disk, then puts it in the target's place.
  void Commit();

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  int slot_ = -1;
  bool committed_ = false;
};

// Removes every temporary file this process is writing. Safe in a signal
// handler: it only reads fixed memory and calls unlink.
void RemoveTemporaryFilesBeingWritten();

}  // namespace carvelo
