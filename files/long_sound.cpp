/*
 * Reads any sound libsndfile takes as a long signal of 12-bit codes from its first channel.
 * OpenLongSound checks what libsndfile reports, gathers the remarks of the notice (foreign or
 * mismatched settings, full scale, dropped channels, a WAV header announcing more frames than
 * there are) and hands file and sound to LongSound. LongSound reads frames as doubles through one
 * shared buffer and turns each first-channel value into a code with ForeignCode; Read and Pass
 * share the seek position and that buffer, so both hold the one mutex. Pass reads from the start,
 * builds the pyramid and counts clipped samples, and its count replaces the announced one.
 */
#include "files/long_sound.h"

#include <sndfile.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <mutex>
#include <optional>

#include "files/carvelo_wav.h"
#include "files/file_error.h"
#include "files/foreign_signal.h"
#include "files/mapped_file.h"
#include "files/settings.h"
#include "files/sound_file.h"
#include "files/text.h"
#include "files/wav_layout.h"
#include "signal/time_stamp.h"

namespace carvelo {
namespace {

// Frames read at once.
constexpr std::size_t FramesPerRead = 1 << 15;

class LongSound : public LongSignal {
 public:
  // `frames_` holds FramesPerRead frames of every channel, interleaved, so one read never asks for
  // more frames than that.
  LongSound(std::unique_ptr<InputFile> file, SoundFile sound, const SF_INFO& info,
            std::vector<std::string> remarks, std::uint64_t announced)
      : file_(std::move(file)),
        sound_(std::move(sound)),
        channels_(static_cast<std::size_t>(info.channels)),
        remarks_(std::move(remarks)),
        announced_(announced),
        frames_(FramesPerRead * channels_) {
    count_ = static_cast<std::uint64_t>(info.frames);
    // A stream's count is unknown until it is read through.
    countKnown_ = info.frames != SF_COUNT_MAX;
    details_ = ForeignDetails(*file_, static_cast<std::uint32_t>(info.samplerate), remarks_);
    times_ = LongTimes(details_.frequency);
  }

  // Fails when fewer samples than asked could be read, naming the first unreadable sample against
  // count_.
  void Read(std::uint64_t first, std::span<std::uint16_t> codes) const override {
    const std::scoped_lock lock(mutex_);
    SeekTo(first);
    const std::size_t got = ReadCodes(first, codes);
    if (got < codes.size()) Fail(file_->Path(), TruncatedRemark(first + got, count_));
  }

 private:
  // Only when it is not there already: a stream may not seek at all.
  void SeekTo(std::uint64_t frame) const {
    // Reads in order skip the seek, which keeps a stream readable from its start.
    if (position_ == frame) return;
    if (sf_seek(sound_.get(), static_cast<sf_count_t>(frame), SEEK_SET) < 0) {
      Fail(file_->Path(), "lecture du son impossible");
    }
    position_ = frame;
  }

  // Reads on from where the sound stands, into `codes`; how many it got.
  std::size_t ReadCodes(std::uint64_t first, std::span<std::uint16_t> codes) const {
    std::size_t got = 0;
    while (got < codes.size()) {
      const std::size_t asked = std::min(FramesPerRead, codes.size() - got);
      const sf_count_t read =
          sf_readf_double(sound_.get(), frames_.data(), static_cast<sf_count_t>(asked));
      // A negative return is taken as nothing read.
      for (sf_count_t k = 0; k < std::max<sf_count_t>(read, 0); ++k) {
        // Only the first channel: with 2 channels, frame 3's first value is at index 6.
        const double value = frames_[static_cast<std::size_t>(k) * channels_];
        if (std::isnan(value)) {
          Fail(file_->Path(),
               "l'échantillon " + std::to_string(first + got) + " n'est pas un nombre (NaN)");
        }
        codes[got++] = ForeignCode(value);
      }
      // A short read means the sound ended or failed; whatever came before is kept.
      if (read < static_cast<sf_count_t>(asked)) break;
    }
    // Keeps position_ where libsndfile stands, so the next read in order needs no seek.
    position_ += got;
    return got;
  }

  void Pass(const PassProgress& progress) override {
    const std::scoped_lock lock(mutex_);
    SeekTo(0);
    // An unknown count gives the builder no expected size.
    PyramidBuilder builder(countKnown_ ? count_ : 0);
    std::vector<std::uint16_t> codes(FramesPerRead);
    const SignalScale scale = Scale();
    std::uint64_t clipped = 0;
    while (builder.Count() < count_) {
      Report(progress, builder.Count(), countKnown_ ? count_ : 0);
      const std::size_t asked = static_cast<std::size_t>(
          std::min<std::uint64_t>(FramesPerRead, count_ - builder.Count()));
      const std::size_t got = ReadCodes(builder.Count(), std::span(codes).first(asked));
      builder.Add(std::span(codes).first(got));
      clipped += carvelo::ClippedCount(std::span(codes).first(got), scale);
      if (got < asked) break;
    }
    // A sound whose first read gives nothing is refused outright.
    if (builder.Count() == 0) Fail(file_->Path(), "le son est tronqué : aucun échantillon lisible");
    if (builder.Count() < count_ && countKnown_) {
      // Said once, with what could be read.
      if (announced_ > count_) remarks_.pop_back();
      remarks_.push_back(TruncatedRemark(builder.Count(), announced_));
      details_ = ForeignDetails(*file_, details_.frequency, remarks_);
    }
    // From here the count is what was read, for a stream as for a file cut short.
    count_ = builder.Count();
    Report(progress, count_, count_);
    pyramid_ = builder.Finish();
    clipped_ = clipped;
  }

  std::unique_ptr<InputFile> file_;
  SoundFile sound_;
  std::size_t channels_;
  std::vector<std::string> remarks_;
  std::uint64_t announced_;
  mutable std::vector<double> frames_;
  mutable std::uint64_t position_ = 0;
  mutable std::mutex mutex_;
};

}  // namespace

std::uint16_t ForeignCode(double value) {
  // Clipped before rounding: an infinite or enormous value goes to its own end.
  const double x = std::clamp(value, -1.0, 1.0);
  // Scaled to ±2048 around 2048: 0.5 gives 3072, -1 gives 0, and 1 gives 4096, clamped to 4095.
  return static_cast<std::uint16_t>(std::clamp(std::lround(x * 2048) + 2048, 0L, 4095L));
}

std::string FullScaleRemark(std::uint32_t frequency) {
  return "sa pleine échelle est prise pour ±10 V, en signal de 12 bits à " +
         std::to_string(frequency) + " Hz";
}

std::string TruncatedRemark(std::uint64_t readable, std::uint64_t announced) {
  return "le son est tronqué : " + SamplesText(readable) + " lisibles sur les " +
         std::to_string(announced) + " annoncés";
}

LongSignalDetails ForeignDetails(const InputFile& file, std::uint32_t frequency,
                                 const std::vector<std::string>& remarks) {
  LongSignalDetails details;
  details.frequency = frequency;
  const std::string name = PrintableText(FileName(file.Path()));
  details.origin = "imported " + name;
  struct stat status {};
  // The file's modification time, or the present time when fstat fails.
  const std::time_t modified =
      ::fstat(file.Descriptor(), &status) == 0
          ? status.st_mtime
          : std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  details.acquiredAt = UtcTimestamp(std::chrono::system_clock::from_time_t(modified));
  if (!remarks.empty()) {
    details.notice = Quoted(name) + " : ";
    for (std::size_t i = 0; i < remarks.size(); ++i) {
      if (i > 0) details.notice += " ; ";
      details.notice += remarks[i];
    }
  }
  return details;
}

std::unique_ptr<LongSignal> OpenLongSound(std::unique_ptr<InputFile>& file, std::string_view head) {
  const std::string& path = file->Path();
  SF_INFO info{};
  // A descriptor of its own: libsndfile closes the one it is given when it
  // cannot read the file.
  const int copy = ::dup(file->Descriptor());
  if (copy < 0) Fail(path, "lecture impossible : " + SystemReason(errno));
  SoundFile sound{sf_open_fd(copy, SFM_READ, &info, SF_TRUE)};
  // Nothing has been moved yet, so the file is still the caller's for the next reader.
  if (!sound) return nullptr;
  // libsndfile's own count is checked here; a stream reports SF_COUNT_MAX and passes.
  if (info.frames <= 0 || info.channels < 1) Fail(path, "le son ne contient aucun échantillon");
  if (info.samplerate < 1 || info.samplerate > HighestRate) {
    Fail(path, "fréquence du son incorrecte : " + std::to_string(info.samplerate) + " Hz");
  }
  std::vector<std::string> remarks;
  // Whether the comment string is Carvelo's is how the first remark is chosen.
  if (IsCarveloComment(sf_get_string(sound.get(), SF_STR_COMMENT))) {
    // Carvelo writes mono 16-bit PCM WAV, which its own reader takes.
    remarks.push_back("ses réglages de Carvelo ne correspondent plus à ses échantillons (" +
                      (info.channels != 1 ? std::to_string(info.channels) + " canaux au lieu d'un"
                                          : std::string("des échantillons qui ne sont plus en PCM "
                                                        "16 bits dans un WAV")) +
                      ") : lu comme un son quelconque");
  } else {
    remarks.push_back("sans réglages de Carvelo");
  }
  remarks.push_back(FullScaleRemark(static_cast<std::uint32_t>(info.samplerate)));
  if (info.channels > 1) {
    remarks.push_back(std::to_string(info.channels) + " canaux : seul le premier est gardé");
  }
  // A WAV cut short: the frames its header announced.
  std::uint64_t announced = static_cast<std::uint64_t>(info.frames);
  // Only a WAV's layout can tell the frames its header announced; other sounds keep libsndfile's
  // count.
  if (ReadWavLayout(head)) {
    const MappedFile map(*file);
    const std::optional<WavLayout> layout = ReadWavLayout(map.Bytes());
    if (layout && layout->CutShort()) announced = layout->AnnouncedFrames();
  }
  // Said only when the header announced more than libsndfile found; Pass relies on this remark
  // being the last one.
  if (announced > static_cast<std::uint64_t>(info.frames)) {
    remarks.push_back(TruncatedRemark(static_cast<std::uint64_t>(info.frames), announced));
  }
  return std::make_unique<LongSound>(std::move(file), std::move(sound), info, std::move(remarks),
                                     announced);
}

}  // namespace carvelo
