/*
 * Maps a whole input file read-only for one pass from start to end, and reads exact runs of bytes
 * at an offset with pread afterwards; both report any failure through Fail with the system's
 * reason.
 */
#include "files/mapped_file.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "files/file_error.h"

namespace carvelo {

MappedFile::MappedFile(const InputFile& file) : size_(file.Size()) {
  // A file of size zero cannot be mapped, since mmap refuses a zero length, so it fails here as
  // well.
  start_ = ::mmap(nullptr, size_, PROT_READ, MAP_SHARED, file.Descriptor(), 0);
  if (start_ == MAP_FAILED) {
    start_ = nullptr;
    Fail(file.Path(), "lecture impossible : " + SystemReason(errno));
  }
}

MappedFile::~MappedFile() {
  if (start_ != nullptr) ::munmap(start_, size_);
}

void MappedFile::ReadInOrder() const {
  ::madvise(start_, size_, MADV_SEQUENTIAL);
}

void ReadAt(const InputFile& file, std::uint64_t offset, std::span<char> bytes) {
  std::size_t got = 0;
  while (got < bytes.size()) {
    // pread may return fewer bytes than asked, so each turn asks for the rest from offset + got.
    const ssize_t read = ::pread(file.Descriptor(), bytes.data() + got, bytes.size() - got,
                                 static_cast<off_t>(offset + got));
    // Interrupted by a signal before reading anything: asked again.
    if (read < 0 && errno == EINTR) continue;
    if (read < 0) Fail(file.Path(), "lecture impossible : " + SystemReason(errno));
    if (read == 0) Fail(file.Path(), "le fichier a raccourci depuis son ouverture");
    got += static_cast<std::size_t>(read);
  }
}

}  // namespace carvelo
