#include "files/long_wav.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <limits>
#include <string>
#include <vector>

#include "files/carvelo_chunk.h"
#include "files/carvelo_wav.h"
#include "files/file_error.h"
#include "files/foreign_signal.h"
#include "files/long_sound.h"
#include "files/mapped_file.h"
#include "files/recording_wav.h"
#include "files/settings.h"
#include "files/text.h"

namespace carvelo {
namespace {

constexpr std::uint64_t Finest = MinMaxPyramid::FinestBlock;
// The blocks a processor takes at a time, and between which the progress is
// told: 8 MB of mono samples.
constexpr std::uint64_t BlocksPerRun = 16384;

// How the file's 16-bit words read as codes: a Carvelo WAV's code in the high
// bits, or another tool's sound rounded to 12 bits as ForeignCode rounds it.
struct WordCodes {
  bool carvelo = false;
  int bits = 12;

  std::uint16_t Code(std::int16_t word) const {
    if (carvelo) return static_cast<std::uint16_t>((word >> (16 - bits)) + (1 << (bits - 1)));
    // word / 16, half away from zero.
    const int w = word;
    const int rounded = w >= 0 ? (w + 8) >> 4 : -((8 - w) >> 4);
    return static_cast<std::uint16_t>(std::clamp(rounded + 2048, 0, 4095));
  }
  // The words at or below ClipLow and at or above ClipHigh read as an end
  // code: clipped.
  std::int16_t ClipLow() const {
    return static_cast<std::int16_t>(carvelo ? -32768 + (1 << (16 - bits)) - 1 : -32760);
  }
  std::int16_t ClipHigh() const {
    return static_cast<std::int16_t>(carvelo ? 32768 - (1 << (16 - bits)) : 32744);
  }
  // Whether some of the words were not codes at `bits`: the bits below it,
  // or-ed together.
  bool NotCodes(std::uint16_t lowBits) const {
    return carvelo && (lowBits & ((1u << (16 - bits)) - 1)) != 0;
  }
};

// The extremes of a block of words and their bits or-ed together, in one
// pass that the compiler keeps in vector registers.
struct WordExtremes {
  std::int16_t low = std::numeric_limits<std::int16_t>::max();
  std::int16_t high = std::numeric_limits<std::int16_t>::min();
  std::uint16_t bits = 0;
};

WordExtremes WholeBlock(const std::int16_t* words) {
  std::int16_t low = std::numeric_limits<std::int16_t>::max();
  std::int16_t high = std::numeric_limits<std::int16_t>::min();
  std::uint16_t bits = 0;
  for (std::size_t k = 0; k < Finest; ++k) {
    low = std::min(low, words[k]);
    high = std::max(high, words[k]);
    bits = static_cast<std::uint16_t>(bits | static_cast<std::uint16_t>(words[k]));
  }
  return {low, high, bits};
}

// How many of a block's words are clipped, in one pass in vector registers.
std::uint64_t WholeBlockClipped(const std::int16_t* words, std::int16_t low, std::int16_t high) {
  std::uint16_t clipped = 0;
  for (std::size_t k = 0; k < Finest; ++k) {
    clipped = static_cast<std::uint16_t>(clipped + ((words[k] <= low) | (words[k] >= high)));
  }
  return clipped;
}

std::int16_t WordAt(std::string_view bytes, std::uint64_t at) {
  std::int16_t word;
  std::memcpy(&word, bytes.data() + at, sizeof word);
  return word;
}

// A gaps line left to the pass: where its text is in the file, and the
// settings it is checked against.
struct PendingGaps {
  LongSettings settings;
  SettingsPlace place = SettingsPlace::WavComment;
  std::uint64_t offset = 0;
  std::uint64_t size = 0;
};

class LongWav : public LongSignal {
 public:
  LongWav(std::unique_ptr<InputFile> file, const WavLayout& layout, WordCodes words,
          std::uint64_t count, LongSignalDetails details, LongTimes times,
          std::vector<std::string> foreignRemarks, std::optional<PendingGaps> pendingGaps = {})
      : file_(std::move(file)),
        dataBody_(layout.dataBody),
        channels_(layout.channels),
        blockAlign_(layout.blockAlign),
        words_(words),
        foreignRemarks_(std::move(foreignRemarks)),
        pendingGaps_(std::move(pendingGaps)) {
    count_ = count;
    details_ = std::move(details);
    times_ = std::move(times);
  }

  void Read(std::uint64_t first, std::span<std::uint16_t> codes) const override {
    std::vector<char> bytes(codes.size() * blockAlign_);
    ReadAt(*file_, dataBody_ + first * blockAlign_, bytes);
    const std::string_view view(bytes.data(), bytes.size());
    for (std::size_t k = 0; k < codes.size(); ++k) {
      codes[k] = words_.Code(WordAt(view, k * blockAlign_));
    }
  }

 private:
  void Pass(const PassProgress& progress) override {
    const MappedFile map(*file_);
    map.ReadInOrder();
    const std::string_view data = map.Bytes().substr(dataBody_, count_ * blockAlign_);
    const std::uint64_t blocks = (count_ + Finest - 1) / Finest;
    // The words' extremes, as offset binary so that they keep their order.
    std::vector<MinMax> finest(blocks);
    // Both processors take runs of blocks in turn, the other one once it has
    // read the gaps' text; a pass stopped stops both.
    std::atomic<std::uint64_t> nextRun{0};
    std::atomic<bool> stopped{false};
    const auto work = [&](bool reporting) {
      Share share{blocks, 0};
      for (;;) {
        if (stopped.load(std::memory_order_relaxed)) return share;
        const std::uint64_t first = nextRun.fetch_add(1, std::memory_order_relaxed) * BlocksPerRun;
        if (first >= blocks) return share;
        if (reporting && first > 0) Report(progress, first * Finest * blockAlign_, data.size());
        ScanBlocks(data, first, std::min(blocks, first + BlocksPerRun), finest, share);
      }
    };
    Report(progress, 0, data.size());
    std::future<std::pair<LongTimes, Share>> other = std::async(std::launch::async, [&] {
      return std::pair{PendingTimes(map), work(false)};
    });
    Share share;
    try {
      share = work(true);
    } catch (...) {
      stopped = true;
      throw;
    }
    auto [times, otherShare] = other.get();
    if (pendingGaps_) {
      times_ = std::move(times);
      pendingGaps_.reset();
    }
    const std::uint64_t firstNotCodes = std::min(share.firstNotCodes, otherShare.firstNotCodes);
    std::uint64_t clipped = share.clipped + otherShare.clipped;
    if (firstNotCodes != blocks) {
      // Read as another tool's sound, whose end codes are others.
      BecomeForeign(data, firstNotCodes);
      clipped = 0;
      for (std::uint64_t block = 0; block < blocks; ++block) {
        const auto low = static_cast<std::int16_t>(finest[block].low ^ 0x8000);
        const auto high = static_cast<std::int16_t>(finest[block].high ^ 0x8000);
        if (low <= words_.ClipLow() || high >= words_.ClipHigh()) clipped += ClippedIn(data, block);
      }
    }
    Report(progress, data.size(), data.size());
    for (MinMax& extremes : finest) {
      extremes = {words_.Code(static_cast<std::int16_t>(extremes.low ^ 0x8000)),
                  words_.Code(static_cast<std::int16_t>(extremes.high ^ 0x8000))};
    }
    pyramid_ = MinMaxPyramid(std::move(finest), count_);
    clipped_ = clipped;
  }

  // What one processor found in the blocks it took.
  struct Share {
    // The first block holding words that are not codes; the count of blocks
    // when none did.
    std::uint64_t firstNotCodes = 0;
    std::uint64_t clipped = 0;
  };

  // Blocks first to end - 1: their extremes, and the clipped samples counted
  // while the block is at hand.
  void ScanBlocks(std::string_view data, std::uint64_t first, std::uint64_t end,
                  std::vector<MinMax>& finest, Share& share) const {
    for (std::uint64_t block = first; block < end; ++block) {
      const WordExtremes extremes = Extremes(data, block);
      finest[block] = {static_cast<std::uint16_t>(extremes.low ^ 0x8000),
                       static_cast<std::uint16_t>(extremes.high ^ 0x8000)};
      if (block < share.firstNotCodes && words_.NotCodes(extremes.bits)) {
        share.firstNotCodes = block;
      }
      if (extremes.low <= words_.ClipLow() || extremes.high >= words_.ClipHigh()) {
        share.clipped += ClippedIn(data, block);
      }
    }
  }

  // The gaps left to the pass, read from the file's text; none when there
  // are none to read.
  LongTimes PendingTimes(const MappedFile& map) const {
    if (!pendingGaps_) return {};
    LongSettings settings = pendingGaps_->settings;
    settings.gaps->key = "gaps";
    settings.gaps->value = map.Bytes().substr(pendingGaps_->offset, pendingGaps_->size);
    LongTimes times = ReadLongGaps(file_->Path(), pendingGaps_->place, settings);
    // Those of the samples a cut took away.
    if (count_ < settings.samples) times.KeepBefore(count_);
    return times;
  }

  // The extremes of a finest block of the samples' bytes.
  WordExtremes Extremes(std::string_view data, std::uint64_t block) const {
    const std::uint64_t first = block * Finest;
    if (channels_ == 1 && first + Finest <= count_) {
      return WholeBlock(reinterpret_cast<const std::int16_t*>(data.data()) + first);
    }
    WordExtremes extremes;
    for (std::uint64_t k = first; k < std::min(count_, first + Finest); ++k) {
      const std::int16_t word = WordAt(data, k * blockAlign_);
      extremes.low = std::min(extremes.low, word);
      extremes.high = std::max(extremes.high, word);
      extremes.bits = static_cast<std::uint16_t>(extremes.bits | word);
    }
    return extremes;
  }

  // How many samples of a finest block are clipped.
  std::uint64_t ClippedIn(std::string_view data, std::uint64_t block) const {
    const std::uint64_t first = block * Finest;
    const std::int16_t low = words_.ClipLow();
    const std::int16_t high = words_.ClipHigh();
    if (channels_ == 1 && first + Finest <= count_) {
      return WholeBlockClipped(reinterpret_cast<const std::int16_t*>(data.data()) + first, low,
                               high);
    }
    std::uint64_t clipped = 0;
    for (std::uint64_t k = first; k < std::min(count_, first + Finest); ++k) {
      const std::int16_t word = WordAt(data, k * blockAlign_);
      clipped += word <= low || word >= high ? 1 : 0;
    }
    return clipped;
  }

  // Its samples turned out not to be the codes its settings say: amplified or
  // edited by another tool since.
  void BecomeForeign(std::string_view data, std::uint64_t block) {
    std::uint64_t sample = block * Finest;
    while (!words_.NotCodes(static_cast<std::uint16_t>(WordAt(data, sample * blockAlign_)))) {
      ++sample;
    }
    std::vector<std::string> remarks{
        "ses réglages de Carvelo ne correspondent plus à ses échantillons (l'échantillon " +
            std::to_string(sample) + " vaut " + std::to_string(WordAt(data, sample * blockAlign_)) +
            ", qui n'est pas un code de " + std::to_string(words_.bits) +
            " bits : amplifié ou retouché) : lu comme un son quelconque",
        FullScaleRemark(details_.frequency)};
    remarks.insert(remarks.end(), foreignRemarks_.begin(), foreignRemarks_.end());
    words_ = WordCodes{};
    details_ = ForeignDetails(*file_, details_.frequency, remarks);
    times_ = LongTimes(details_.frequency);
  }

  std::unique_ptr<InputFile> file_;
  std::uint64_t dataBody_;
  std::uint16_t channels_;
  std::uint16_t blockAlign_;
  WordCodes words_;
  // What a Carvelo WAV read as another tool's sound still says of itself.
  std::vector<std::string> foreignRemarks_;
  std::optional<PendingGaps> pendingGaps_;
};

}  // namespace

std::unique_ptr<LongSignal> CarveloWavSamples(std::unique_ptr<InputFile> file,
                                              const WavLayout& layout, LongSettings settings,
                                              LongTimes times, std::uint64_t count) {
  // Were its samples no longer codes, what it would be read as says how it
  // was cut.
  std::vector<std::string> remarks;
  if (layout.CutShort()) remarks.push_back(TruncatedRemark(count, layout.AnnouncedFrames()));
  return std::make_unique<LongWav>(std::move(file), layout, WordCodes{true, settings.bits}, count,
                                   std::move(settings.details), std::move(times),
                                   std::move(remarks));
}

namespace {

// The gaps a recording cut short left beside it, one "INDEX:PERIODS" a line,
// those before sample `count`.
LongTimes GapsBeside(const std::string& path, std::uint32_t frequency, std::uint64_t count,
                     bool& found) {
  LongTimes times(frequency);
  const std::string besidePath = path + std::string(RecordingGapsSuffix);
  found = false;
  std::unique_ptr<InputFile> beside;
  try {
    beside = std::make_unique<InputFile>(besidePath);
  } catch (const SignalFileError&) {
    return times;
  }
  found = true;
  if (beside->Size() == 0) return times;
  const MappedFile map(*beside);
  std::string_view text = map.Bytes();
  std::size_t number = 0;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = Trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    ++number;
    if (line.empty()) continue;
    const std::size_t colon = line.find(':');
    const std::uint64_t index = ParseNumber<std::uint64_t>(line.substr(0, colon)).value_or(0);
    const std::int64_t periods =
        colon == std::string_view::npos
            ? 0
            : ParseNumber<std::int64_t>(line.substr(colon + 1)).value_or(0);
    const bool after = times.GapCount() == 0 || index > times.LastGapIndex();
    if (index < 1 || periods < 1 || !after) {
      // Only the last line may be cut short, by a stop while it was written.
      if (text.empty()) break;
      FailAtLine(
          besidePath, number,
          "trou illisible " + Quoted(line) + " (INDICE:PÉRIODES attendu, indices croissants)");
    }
    if (index >= count) break;
    times.Append(index, periods);
  }
  return times;
}

}  // namespace

std::unique_ptr<LongSignal> OpenLongRecordingWav(std::unique_ptr<InputFile>& file,
                                                 bool gapsInPass) {
  const std::string& path = file->Path();
  const MappedFile map(*file);
  const std::string_view bytes = map.Bytes();
  const std::optional<WavLayout> found = ReadWavLayout(bytes);
  if (!found) return nullptr;
  const WavLayout& layout = *found;
  // A recording: its start's chunk before its samples, and once it ended,
  // Carvelo's chunk with every setting, the start's included.
  const std::optional<std::string_view> whole = CarveloChunkIn(layout, bytes);
  const std::optional<std::string_view> start = CarveloChunkIn(layout, bytes, CarveloStartChunkId);
  const bool ended = whole && IsRecordingText(*whole);
  if (!ended && !start) return nullptr;
  CarveloChunkLines read = ReadCarveloChunkText(ended ? *whole : *start);
  std::vector<SettingText> lines = std::move(read.lines);
  if (read.gaps) lines.push_back(*read.gaps);
  std::optional<RecordingTotals> totals;
  LongSettings settings = ParseLongRecording(path, SettingsPlace::WavChunk, lines, totals);
  const std::uint32_t frequency = settings.details.frequency;
  if (layout.formatTag != 1 || layout.channels != 1 || layout.bitsPerSample != 16 ||
      layout.sampleRate != frequency) {
    Fail(path, "ses échantillons ne sont plus ceux de ses réglages (PCM 16 bits mono à " +
                   std::to_string(frequency) + " Hz)");
  }
  const std::uint64_t frames = layout.Frames();
  if (frames == 0) Fail(path, "l'enregistrement ne contient aucun échantillon");
  std::vector<std::string> remarks;
  LongTimes times(frequency);
  std::optional<PendingGaps> pending;
  if (totals) {
    if (frames < totals->samples) remarks.push_back(TruncatedRemark(frames, totals->samples));
    if (settings.gaps && gapsInPass) {
      pending = PendingGaps{settings, SettingsPlace::WavChunk,
                            static_cast<std::uint64_t>(settings.gaps->value.data() - bytes.data()),
                            settings.gaps->value.size()};
    } else {
      times = ReadLongGaps(path, SettingsPlace::WavChunk, settings);
      if (frames < settings.samples) times.KeepBefore(frames);
    }
  } else {
    bool beside = false;
    times = GapsBeside(path, frequency, frames, beside);
    SetRecordingCount(settings, totals, frames, times.LostPeriods());
    remarks.push_back(
        "enregistrement coupé avant sa fin (arrêt brutal, disque plein ou copie incomplète) : " +
        SamplesText(frames) + " lisibles");
    if (!beside) {
      remarks.push_back("ses trous ne sont pas connus : " +
                        Quoted(FileName(path + std::string(RecordingGapsSuffix))) +
                        " n'est pas à côté de lui");
    }
  }
  if (!remarks.empty()) {
    settings.details.notice = Quoted(PrintableText(FileName(path))) + " : ";
    for (std::size_t i = 0; i < remarks.size(); ++i) {
      settings.details.notice += (i > 0 ? " ; " : "") + remarks[i];
    }
  }
  return std::make_unique<LongWav>(std::move(file), layout, WordCodes{true, settings.bits}, frames,
                                   std::move(settings.details), std::move(times),
                                   std::vector<std::string>{}, std::move(pending));
}

std::unique_ptr<LongSignal> OpenLongWav(std::unique_ptr<InputFile>& file, bool gapsInPass) {
  const std::string& path = file->Path();
  const MappedFile map(*file);
  const std::optional<WavLayout> found = ReadWavLayout(map.Bytes());
  if (!found || found->formatTag != 1 || found->bitsPerSample != 16 || found->channels < 1 ||
      found->blockAlign != 2 * found->channels) {
    return nullptr;
  }
  const WavLayout& layout = *found;
  if (layout.sampleRate < 1 || layout.sampleRate > HighestRate) {
    Fail(path, "fréquence du son incorrecte : " + std::to_string(layout.sampleRate) + " Hz");
  }
  const std::uint64_t frames = layout.Frames();
  if (frames == 0) {
    Fail(path, layout.CutShort() ? "le son est tronqué : aucun échantillon lisible"
                                 : "le son ne contient aucun échantillon");
  }
  std::vector<std::string> remarks;
  if (layout.channels > 1) {
    remarks.push_back(std::to_string(layout.channels) + " canaux : seul le premier est gardé");
  }
  if (layout.CutShort()) remarks.push_back(TruncatedRemark(frames, layout.AnnouncedFrames()));

  // Carvelo's own chunk, a snapshot's or a whole recording's, with every gap;
  // or an older Carvelo's comment.
  const std::optional<std::string_view> chunk = CarveloChunkIn(layout, map.Bytes());
  const std::string_view comment = chunk ? *chunk : WavComment(layout, map.Bytes());
  const SettingsPlace place = chunk ? SettingsPlace::WavChunk : SettingsPlace::WavComment;
  const std::string firstLine(comment.substr(0, comment.find('\n')));
  std::string mismatch;
  if (IsCarveloComment(firstLine.c_str())) {
    std::vector<SettingText> lines;
    if (chunk) {
      CarveloChunkLines read = ReadCarveloChunkText(*chunk);
      lines = std::move(read.lines);
      if (read.gaps) lines.push_back(*read.gaps);
    } else {
      lines = SettingTexts(comment);
    }
    LongSettings settings = ParseLongSettings(path, place, lines);
    if (layout.channels != 1) {
      mismatch = std::to_string(layout.channels) + " canaux au lieu d'un";
    } else if (layout.sampleRate != settings.details.frequency) {
      mismatch = std::to_string(layout.sampleRate) + " Hz au lieu des " +
                 std::to_string(settings.details.frequency) + " de rate_hz : rééchantillonné";
    } else if (frames != settings.samples && !(layout.CutShort() && frames < settings.samples)) {
      mismatch = std::to_string(frames) + " échantillons au lieu de " +
                 std::to_string(settings.samples) + " : coupé ou allongé";
    } else {
      if (frames < settings.samples) {
        // Cut short: what is left keeps its settings, and the gaps before
        // the cut.
        settings.details.notice = Quoted(PrintableText(FileName(path))) + " : " +
                                  TruncatedRemark(frames, settings.samples);
      }
      if (gapsInPass && settings.gaps) {
        PendingGaps pending{
            settings, place,
            static_cast<std::uint64_t>(settings.gaps->value.data() - map.Bytes().data()),
            settings.gaps->value.size()};
        std::vector<std::string> cut;
        if (layout.CutShort()) cut.push_back(TruncatedRemark(frames, layout.AnnouncedFrames()));
        return std::make_unique<LongWav>(std::move(file), layout, WordCodes{true, settings.bits},
                                         frames, std::move(settings.details),
                                         LongTimes(settings.details.frequency), std::move(cut),
                                         std::move(pending));
      }
      LongTimes times = ReadLongGaps(path, place, settings);
      if (frames < settings.samples) times.KeepBefore(frames);
      return CarveloWavSamples(std::move(file), layout, std::move(settings), std::move(times),
                               frames);
    }
    remarks.insert(remarks.begin(),
                   "ses réglages de Carvelo ne correspondent plus à ses échantillons (" + mismatch +
                       ") : lu comme un son quelconque");
  } else {
    remarks.insert(remarks.begin(), "sans réglages de Carvelo");
  }
  remarks.insert(remarks.begin() + 1, FullScaleRemark(layout.sampleRate));
  LongSignalDetails details = ForeignDetails(*file, layout.sampleRate, remarks);
  LongTimes times(layout.sampleRate);
  return std::make_unique<LongWav>(std::move(file), layout, WordCodes{}, frames, std::move(details),
                                   std::move(times), std::vector<std::string>{});
}

}  // namespace carvelo
