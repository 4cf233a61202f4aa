#pragma once

#include <sndfile.h>

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// How sounds meet libsndfile: a handle that closes itself, and which files it
// is handed at all.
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

}  // namespace carvelo
