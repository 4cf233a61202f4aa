#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>

#include "files/recording_output.h"
#include "signal/recording_sink.h"

// A recording as a WAV: mono, 16-bit PCM at the sampling frequency, each code
// placed in the high bits as in Carvelo's WAV. Its chunks:
//
//   RIFF WAVE | fmt | crvs: the settings known at the start | data | crvl
//
// "crvs" and "crvl" are Carvelo's chunks (carvelo_chunk.h). "crvs" holds the
// start's settings, with room left so that,
// once the file passes 4 GB, "RIFF" becomes "RF64" in place: a "ds64" chunk
// takes the room at the front and "crvs" shrinks by as much. The sizes in
// the header are brought up to date at least once a second, after the
// samples they count are on the disk: a file cut at any moment opens with
// its settings and all but its last second.
//
// Gaps come in their thousands an hour and cannot sit before samples still
// to come: they go, as they come, to a file beside it, NAME.wav.trous, one
// "INDEX:PERIODS" line each. At the end, "crvl" after the samples takes
// every line, the start's, the end's and last "gaps:" with the whole list,
// and the file beside is removed. A cut recording keeps its gaps there.
namespace carvelo {

inline constexpr std::string_view RecordingGapsSuffix = ".trous";

class RecordingWav final : public RecordingSink {
 public:
  // `rf64From`: the size from which the file is made RF64; 4 GB but for
  // tests.
  RecordingWav(std::string path, std::string origin,
               std::uint64_t rf64From = std::numeric_limits<std::uint32_t>::max());

  void Begin(const RecordingStart& start) override;
  void Samples(std::span<const std::uint16_t> codes) override;
  void Gap(const PacingGap& gap) override;
  void MakeValid() override;
  void Finish(const RecordingTotals& totals) override;
  std::uint64_t FileBytes() const override;
  std::optional<std::uint64_t> FreeBytes() const override;

 private:
  // The header's sizes for the samples in the file, and for the file's
  // whole length `withTail` (the chunk after the samples); RF64 once it is
  // too big for RIFF.
  void UpdateHeader(bool withTail);
  // Makes the header's sizes those of what is written, then fails on.
  template <class Body>
  void KeepingHeader(Body&& body);

  std::string path_;
  std::string origin_;
  std::uint64_t rf64From_;
  std::optional<RecordingOutput> out_;
  std::optional<RecordingOutput> gaps_;
  RecordingStart start_;
  std::uint64_t dataStart_ = 0;
  std::uint32_t startChunkBytes_ = 0;
  bool rf64_ = false;
  std::uint64_t frames_ = 0;
  int middle_ = 2048;
  int step_ = 16;
};

}  // namespace carvelo
