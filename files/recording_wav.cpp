#include "files/recording_wav.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <utility>

#include "files/carvelo_chunk.h"
#include "files/file_error.h"
#include "files/recording_settings.h"
#include "files/settings.h"
#include "files/text.h"
#include "files/wav_layout.h"
#include "files/write_target.h"

namespace carvelo {
namespace {

// What a ds64 chunk takes, its header included: three 64-bit sizes and a
// table length.
constexpr std::uint32_t Ds64Bytes = 8 + 28;
constexpr std::uint64_t FmtStart = 12;
constexpr std::uint64_t StartChunkAt = FmtStart + 8 + 16;
constexpr std::uint32_t NoSize = 0xFFFFFFFF;
// Samples converted at once.
constexpr std::size_t WordsAtOnce = 4096;
// The gaps read back from the file beside at once.
constexpr std::size_t GapBytesAtOnce = 64 * 1024;

std::string FmtChunk(std::uint32_t frequency) {
  std::string bytes = RiffChunkHeader("fmt ", 16);
  AppendLittleEndian(bytes, 1, 2);  // PCM
  AppendLittleEndian(bytes, 1, 2);  // one channel
  AppendLittleEndian(bytes, frequency, 4);
  AppendLittleEndian(bytes, std::uint64_t{frequency} * 2, 4);
  AppendLittleEndian(bytes, 2, 2);
  AppendLittleEndian(bytes, 16, 2);
  return bytes;
}

}  // namespace

RecordingWav::RecordingWav(std::string path, std::string origin, std::uint64_t rf64From)
    : path_(std::move(path)), origin_(std::move(origin)), rf64From_(rf64From) {}

void RecordingWav::Begin(const RecordingStart& start) {
  start_ = start;
  const int bits = BitsOf(start.resolutionFactor);
  middle_ = 1 << (bits - 1);
  step_ = 1 << (16 - bits);
  const std::string text = CarveloChunkText(RecordingStartLines(start, origin_));
  // Room for the ds64 chunk, and NULs after the text.
  startChunkBytes_ = static_cast<std::uint32_t>((text.size() + Ds64Bytes + 16) & ~std::size_t{1});
  std::string header = "RIFF";
  AppendLittleEndian(header, 0, 4);
  header += "WAVE";
  header += FmtChunk(start.frequency);
  header += RiffChunkHeader(CarveloStartChunkId, startChunkBytes_);
  header += text;
  header.resize(header.size() + startChunkBytes_ - text.size(), '\0');
  header += RiffChunkHeader("data", 0);
  dataStart_ = header.size();
  out_.emplace(path_);
  out_->Append(header);
  UpdateHeader(false);
  out_->Sync();
}

template <class Body>
void RecordingWav::KeepingHeader(Body&& body) {
  try {
    body();
  } catch (const SignalFileError&) {
    // The samples that did reach the disk stay counted; the header is
    // rewritten in place, which needs no new room.
    try {
      UpdateHeader(false);
    } catch (const SignalFileError&) {
    }
    throw;
  }
}

void RecordingWav::Samples(std::span<const std::uint16_t> codes) {
  std::array<std::int16_t, WordsAtOnce> words;
  while (!codes.empty()) {
    const std::size_t count = std::min(codes.size(), WordsAtOnce);
    for (std::size_t i = 0; i < count; ++i) {
      words[i] =
          static_cast<std::int16_t>((std::min<int>(codes[i], 2 * middle_ - 1) - middle_) * step_);
    }
    KeepingHeader([&] {
      out_->Append({reinterpret_cast<const char*>(words.data()), count * sizeof(std::int16_t)});
    });
    frames_ += count;
    codes = codes.subspan(count);
  }
}

void RecordingWav::Gap(const PacingGap& gap) {
  KeepingHeader([&] {
    if (!gaps_) gaps_.emplace(path_ + std::string(RecordingGapsSuffix));
    gaps_->Append(NumberText(gap.index) + ":" + NumberText(gap.periods) + "\n");
  });
}

void RecordingWav::MakeValid() {
  KeepingHeader([&] {
    // The samples first, then the sizes that count them.
    out_->Sync();
    if (gaps_) gaps_->Sync();
    UpdateHeader(false);
  });
}

void RecordingWav::UpdateHeader(bool withTail) {
  out_->Flush();
  const std::uint64_t end = out_->Written();
  const std::uint64_t data =
      (std::min(end, dataStart_ + frames_ * 2) - std::min(end, dataStart_)) & ~std::uint64_t{1};
  const std::uint64_t riff = (withTail ? end : dataStart_ + data) - 8;
  if (!rf64_ && riff >= rf64From_) {
    // In one write: the ds64 chunk where the start of "fmt " was, "fmt "
    // after it, "crvs" as much shorter, its text unmoved at its end.
    const std::string text = out_->ReadAt(StartChunkAt + 8, startChunkBytes_);
    std::string header = "RF64";
    AppendLittleEndian(header, NoSize, 4);
    header += "WAVE";
    header += RiffChunkHeader("ds64", 28);
    AppendLittleEndian(header, 0, 8 * 3 + 4);
    header += FmtChunk(start_.frequency);
    header += RiffChunkHeader(CarveloStartChunkId, startChunkBytes_ - Ds64Bytes);
    header += text.substr(0, startChunkBytes_ - Ds64Bytes);
    header += RiffChunkHeader("data", NoSize);
    out_->WriteAt(0, header);
    rf64_ = true;
  }
  std::string sizes;
  if (rf64_) {
    AppendLittleEndian(sizes, riff, 8);
    AppendLittleEndian(sizes, data, 8);
    AppendLittleEndian(sizes, data / 2, 8);
    out_->WriteAt(FmtStart + 8, sizes);
    return;
  }
  AppendLittleEndian(sizes, riff, 4);
  out_->WriteAt(4, sizes);
  sizes.clear();
  AppendLittleEndian(sizes, data, 4);
  out_->WriteAt(dataStart_ - 4, sizes);
}

void RecordingWav::Finish(const RecordingTotals& totals) {
  KeepingHeader([&] {
    out_->Flush();
    const std::uint64_t chunkAt = out_->Size();
    out_->Append(RiffChunkHeader(CarveloChunkId, 0));
    std::vector<std::string> lines = RecordingStartLines(start_, origin_);
    for (std::string& line : RecordingEndLines(totals)) lines.push_back(std::move(line));
    // The gaps line last, as long as the file beside.
    std::string text = CarveloChunkText(std::move(lines));
    text += "gaps: ";
    out_->Append(text);
    std::uint64_t length = text.size();
    if (gaps_) {
      gaps_->Flush();
      for (std::uint64_t at = 0; at < gaps_->Written(); at += GapBytesAtOnce) {
        // "INDEX:PERIODS" lines become items of one line.
        std::string items = gaps_->ReadAt(at, GapBytesAtOnce);
        std::replace(items.begin(), items.end(), '\n', ' ');
        out_->Append(items);
        length += items.size();
      }
    }
    out_->Append("\n");
    ++length;
    if (length % 2 != 0) out_->Append(std::string_view("\0", 1));
    std::string size;
    AppendLittleEndian(size, length, 4);
    out_->WriteAt(chunkAt + 4, size);
    // The sizes of the samples, and of the whole file with the chunk after
    // them.
    UpdateHeader(true);
    out_->Close();
    if (gaps_) {
      gaps_->Close();
      ::unlink(gaps_->Path().c_str());
    }
  });
}

std::uint64_t RecordingWav::FileBytes() const {
  return out_ ? out_->Size() : 0;
}

std::optional<std::uint64_t> RecordingWav::FreeBytes() const {
  return FreeBytesIn(FolderOf(path_));
}

}  // namespace carvelo
