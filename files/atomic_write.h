#pragma once

#include <string>
#include <string_view>

#include "files/file_error.h"

// A file created beside its target, renamed over it once whole; removed if
// anything fails before. Creating one first checks the target, that the
// rename will be allowed included (files/write_target.h), and clears the
// folder of what stopped Carvelos left there (files/leftovers.h); the writer
// holds the lock that keeps any Carvelo's clean-up off its file. The new file
// keeps the permissions and group of the file it replaces.
namespace carvelo {

// The rename into place was refused after all (the folder or the target
// changed since the check, or another program removed the temporary file):
// the data went to a free name beside the target instead, which the message
// gives. The target is as it was.
class WrittenElsewhere : public SignalFileError {
 public:
  WrittenElsewhere(const std::string& message, std::string kept)
      : SignalFileError(message), kept_(std::move(kept)) {}
  const std::string& Kept() const { return kept_; }

 private:
  std::string kept_;
};

class TemporaryFile {
 public:
  explicit TemporaryFile(const std::string& target);
  TemporaryFile(const TemporaryFile&) = delete;
  TemporaryFile& operator=(const TemporaryFile&) = delete;
  ~TemporaryFile();

  void Write(std::string_view text);

  // Makes the file whole on disk, then puts it in the target's place. A stop
  // asked for by a signal meanwhile (signal/stop_signals.h) abandons it
  // instead, with Interrupted: the target stays as it was. A refused rename
  // keeps the data beside the target and throws WrittenElsewhere.
  void Commit();

  // The temporary file's name, "NAME.csv.partiel-PID-N", cut short enough for
  // the folder where NAME is long.
  const std::string& Path() const { return path_; }

 private:
  [[noreturn]] void KeepElsewhere(const std::string& why);

  std::string target_;
  std::string path_;
  int fd_ = -1;
  bool committed_ = false;
};

// The name `name` would take with `tail` at its end (before its extension
// when `beforeExtension`), the part before its extension cut, between two
// UTF-8 characters, so that the whole stays within the 255 bytes a file name
// may take.
std::string FittedName(std::string_view name, std::string_view tail, bool beforeExtension);

}  // namespace carvelo
