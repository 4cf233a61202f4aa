#pragma once

#include <sndfile.h>

#include <memory>

namespace carvelo {

// An open libsndfile handle, closed with its owner.
struct SoundFileCloser {
  void operator()(SNDFILE* file) const { sf_close(file); }
};
using SoundFile = std::unique_ptr<SNDFILE, SoundFileCloser>;

}  // namespace carvelo
