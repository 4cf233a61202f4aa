#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// A recording's file, written under its final name from its first sample on:
// a recording cut short is still worth having, so there is no temporary name
// to rename at the end, and the clean-up of leftovers never matches it.
namespace carvelo {

// Bytes free for this user in a folder; nothing when the system cannot say.
std::optional<std::uint64_t> FreeBytesIn(const std::string& folder);

// "12,5 Mo", "3,2 Go": a size as the user reads it.
std::string BytesText(std::uint64_t bytes);

// Refuses, before anything is recorded, a target a signal file could not be
// written to (files/write_target.h), and a folder left with less than a
// minute of the recording, `bytesPerSecond` a second. Throws SignalFileError
// naming the folder.
void CheckRecordingTarget(const std::string& path, std::uint64_t bytesPerSecond);

// Appends through a buffer of fixed size; a full disk, or any other
// failure, throws SignalFileError naming the file and the folder. The bytes
// written until then stay.
class RecordingOutput {
 public:
  // Makes the file under its name: an existing regular file is emptied and
  // keeps its permissions and group; a symbolic link is replaced by the file
  // itself, never followed.
  explicit RecordingOutput(std::string path);
  RecordingOutput(const RecordingOutput&) = delete;
  RecordingOutput& operator=(const RecordingOutput&) = delete;
  ~RecordingOutput();

  const std::string& Path() const { return path_; }
  void Append(std::string_view bytes);
  // Writes what the buffer holds.
  void Flush();
  // Overwrites bytes already in the file (a header); the buffer first.
  void WriteAt(std::uint64_t offset, std::string_view bytes);
  // Flushes, then makes everything written so far durable on the disk.
  void Sync();
  // Bytes appended, buffered ones included; and those in the file itself.
  std::uint64_t Size() const { return size_; }
  std::uint64_t Written() const { return written_; }
  // Flushes, syncs and closes.
  void Close();
  // Reads back `count` bytes at `offset` of what is written.
  std::string ReadAt(std::uint64_t offset, std::size_t count) const;

 private:
  [[noreturn]] void Failed(int error) const;

  std::string path_;
  int fd_ = -1;
  std::string buffer_;
  std::uint64_t size_ = 0;
  std::uint64_t written_ = 0;
};

}  // namespace carvelo
