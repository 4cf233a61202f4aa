#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

// How sounds meet libsndfile: a handle that closes itself, which files it is
// handed at all, and sounds written into memory.
namespace carvelo {

// An open libsndfile handle, closed with its owner.
struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

// How many first bytes LooksLikeSound needs.
inline constexpr std::size_t SoundSignatureLength = 16;

// Whether a file's first bytes open a sound container: WAV (RIFF, RIFX, RF64,
// Wave64), AIFF, FLAC, Ogg, AU, CAF, or MPEG audio. Only those are handed to
// libsndfile, so that none of its decoders probes a text file and writes its
// own notes to standard error (a UTF-16 text starts like an MPEG frame).
bool LooksLikeSound(std::string_view head);

// The frames a RIFF WAV's header announces when its data chunk runs past
// the end of the file (a copy or a download cut short), from its first bytes
// and the file's size; nothing for a whole file or any other kind.
std::optional<std::uint64_t> TruncatedWavFrames(std::string_view head, std::uint64_t fileSize);

// A sound written through libsndfile into memory: the file is written from
// Bytes() by the program itself, whose messages on a full disk are its own.
class SoundInMemory {
 public:
  SoundInMemory();
  // Opens it for writing: the handle, or null.
  SoundFile Open(SF_INFO& info);
  const std::string& Bytes() const { return bytes_; }

 private:
  static sf_count_t Length(void* self);
  static sf_count_t Seek(sf_count_t offset, int whence, void* self);
  static sf_count_t Read(void* data, sf_count_t count, void* self);
  static sf_count_t Write(const void* data, sf_count_t count, void* self);
  static sf_count_t Tell(void* self);

  SF_VIRTUAL_IO io_{};
  std::string bytes_;
  sf_count_t position_ = 0;
};

}  // namespace carvelo
