#pragma once

#include <string>
#include <string_view>

namespace carvelo {

// A file created beside its target, renamed over it once whole; removed if
// anything fails before, or if a signal asks the program to stop meanwhile
// (signal/stop_signals.h). Creating one first checks the target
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

  // Makes the file whole on disk, then puts it in the target's place. A stop
  // asked for by a signal meanwhile abandons it instead, with Interrupted:
  // the target stays as it was.
  void Commit();

 private:
  std::string target_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

}  // namespace carvelo
