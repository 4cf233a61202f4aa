#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "files/input_file.h"

// A file's bytes where the system keeps them: mapped whole for the pass over
// a long signal at the speed of the disk (no copy, no memory of the
// program's own), and read a few at a place afterwards.
namespace carvelo {

class MappedFile {
 public:
  // Throws SignalFileError.
  explicit MappedFile(const InputFile& file);
  MappedFile(const MappedFile&) = delete;
  MappedFile& operator=(const MappedFile&) = delete;
  ~MappedFile();

  std::string_view Bytes() const { return {static_cast<const char*>(start_), size_}; }
  // Asks the system to read ahead of a pass from the start to the end.
  void ReadInOrder() const;

 private:
  void* start_ = nullptr;
  std::size_t size_ = 0;
};

// Exactly `bytes.size()` bytes of the file from `offset` on. Throws
// SignalFileError when they are no longer all there (the file was cut or
// changed since it was opened).
void ReadAt(const InputFile& file, std::uint64_t offset, std::span<char> bytes);

}  // namespace carvelo
