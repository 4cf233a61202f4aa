/*
 * Reads a sound that libsndfile opened into a StoredSignal. ReadSound sends a file with neither a
 * Carvelo chunk nor a Carvelo comment straight to ReadForeignSound. Otherwise it tries
 * ReadCarveloWav, and if the settings no longer fit the samples, it rewinds the file and reads it
 * as a foreign one, with the mismatch as the first remark. ReadForeignSound keeps the first
 * channel of up to SampleCount frames, read in blocks, and passes the values and remarks to
 * ForeignSignal.
 */
#include "files/foreign_sound.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "files/carvelo_wav.h"
#include "files/file_error.h"
#include "files/foreign_signal.h"
#include "files/settings.h"

namespace carvelo {
namespace {

// Frames read at once, so that a sound of many channels needs no more than
// this many values in memory.
constexpr std::size_t ValuesPerRead = 1 << 16;

std::string TruncatedText(std::uint64_t readable, std::uint64_t announced) {
  return "le son est tronqué : " + SamplesText(readable) + " lisibles sur les " +
         std::to_string(announced) + " annoncés";
}

StoredSignal ReadForeignSound(std::string_view path, SNDFILE* file, const SF_INFO& info,
                              std::vector<std::string> remarks,
                              std::optional<std::uint64_t> truncatedFrames) {
  if (info.frames <= 0 || info.channels < 1) Fail(path, "le son ne contient aucun échantillon");
  if (info.samplerate < 1 || info.samplerate > HighestRate) {
    Fail(path, "fréquence du son incorrecte : " + std::to_string(info.samplerate) + " Hz");
  }
  // Said already when a Carvelo WAV was found truncated.
  const bool truncationSaid = !remarks.empty() && truncatedFrames;
  if (remarks.empty()) remarks.push_back("sans réglages de Carvelo");
  const auto channels = static_cast<std::size_t>(info.channels);
  const auto announced = static_cast<std::uint64_t>(info.frames);
  const std::size_t wanted = std::min<std::uint64_t>(announced, SampleCount);
  // This is the block size in frames, kept so that a block holds at most ValuesPerRead values. Two
  // channels give 32768 frames per read, and a file with more channels than that still reads one
  // frame at a time.
  const std::size_t perRead = std::max<std::size_t>(1, ValuesPerRead / channels);
  std::vector<double> frames(perRead * channels);
  ForeignValues foreign;
  foreign.values.reserve(wanted);
  while (foreign.values.size() < wanted) {
    const std::size_t asked = std::min(perRead, wanted - foreign.values.size());
    const sf_count_t read = sf_readf_double(file, frames.data(), static_cast<sf_count_t>(asked));
    for (sf_count_t k = 0; k < read; ++k) {
      // Frames are interleaved, so the first channel of frame k sits at k * channels.
      const double value = frames[static_cast<std::size_t>(k) * channels];
      // ForeignValues holds no NaN, since a NaN would clip to no code, so the reading stops here
      // and names the sample's index.
      if (std::isnan(value)) {
        Fail(path, "l'échantillon " + std::to_string(foreign.values.size()) +
                       " n'est pas un nombre (NaN)");
      }
      foreign.values.push_back(value);
    }
    // A short read means no more frames came, so the loop stops with fewer values than the header
    // announced.
    if (read < static_cast<sf_count_t>(asked)) break;
  }
  if (foreign.values.empty()) Fail(path, "le son est tronqué : aucun échantillon lisible");
  foreign.total = announced;
  foreign.frequency = static_cast<std::uint32_t>(info.samplerate);
  remarks.push_back("sa pleine échelle est prise pour ±10 V, en signal de 12 bits à " +
                    std::to_string(foreign.frequency) + " Hz");
  if (channels > 1) {
    remarks.push_back(std::to_string(channels) + " canaux : seul le premier est gardé");
  }
  // When fewer values arrive than wanted, the total becomes what was readable. The truncation is
  // then reported against the count from the cut header, or against the frame count when no such
  // count was passed.
  if (foreign.values.size() < wanted) {
    foreign.total = foreign.values.size();
    remarks.push_back(TruncatedText(foreign.values.size(), truncatedFrames.value_or(announced)));
  } else if (truncatedFrames && !truncationSaid) {
    remarks.push_back(TruncatedText(announced, *truncatedFrames));
  }
  foreign.remarks = std::move(remarks);
  return ForeignSignal(path, foreign);
}

}  // namespace

StoredSignal ReadSound(std::string_view path, SNDFILE* file, const SF_INFO& info,
                       std::optional<std::uint64_t> truncatedFrames,
                       std::optional<std::string_view> carveloChunk) {
  const char* comment = sf_get_string(file, SF_STR_COMMENT);
  if (!carveloChunk && !IsCarveloComment(comment)) {
    return ReadForeignSound(path, file, info, {}, truncatedFrames);
  }
  CarveloWavReading carvelo =
      carveloChunk ? ReadCarveloWav(path, file, info, *carveloChunk, SettingsPlace::WavChunk)
                   : ReadCarveloWav(path, file, info, comment, SettingsPlace::WavComment);
  // Returning a signal means the settings matched the samples. Otherwise only mismatch explains
  // what went wrong.
  if (carvelo.signal) return std::move(*carvelo.signal);
  // For a truncated file, the truncation text replaces the mismatch, so the remark names the cut.
  if (truncatedFrames) {
    carvelo.mismatch = TruncatedText(static_cast<std::uint64_t>(info.frames), *truncatedFrames);
  }
  // The foreign reading starts from the current read position, so it is set back to the first
  // frame. sf_seek returns the new offset, so any value other than 0 means the rewind failed.
  if (sf_seek(file, 0, SEEK_SET) != 0) Fail(path, "lecture du son impossible");
  return ReadForeignSound(path, file, info,
                          {"ses réglages de Carvelo ne correspondent plus à ses échantillons (" +
                           carvelo.mismatch + ") : lu comme un son quelconque"},
                          truncatedFrames);
}

}  // namespace carvelo
