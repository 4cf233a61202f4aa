// Carvelo's WAV chunk by chunk, as libsndfile and other readers find it, and
// both formats with as many gaps as a loop places.
#include "files/carvelo_wav.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "files/carvelo_chunk.h"
#include "files/settings.h"
#include "files/signal_file.h"
#include "files/wav_cues.h"
#include "files/wav_layout.h"
#include "signal_file_fixture.h"
#include "support/pacing_gap_print.h"

namespace carvelo {
namespace {

using namespace std::chrono_literals;

std::uint32_t Word(const std::string& bytes, std::size_t at) {
  std::uint32_t value = 0;
  for (int b = 3; b >= 0; --b) {
    value = value << 8 | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(b)]);
  }
  return value;
}

// A RIFF file's top-level chunks, or those of a list after its type, as read
// from their sizes: each id with its bytes.
struct Chunk {
  std::string id;
  std::string bytes;
};
std::vector<Chunk> ChunksOf(const std::string& bytes, std::size_t from = 12) {
  std::vector<Chunk> chunks;
  for (std::size_t at = from; at + 8 <= bytes.size();) {
    const std::uint32_t size = Word(bytes, at + 4);
    chunks.push_back({bytes.substr(at, 4), bytes.substr(at + 8, size)});
    at += 8 + size + size % 2;
  }
  return chunks;
}

std::vector<std::string> IdsOf(const std::vector<Chunk>& chunks) {
  std::vector<std::string> ids;
  for (const Chunk& chunk : chunks) ids.push_back(chunk.id);
  return ids;
}

// The cue points libsndfile reads back, each at its sample with the text of
// its label from the file's "adtl" list.
struct Cue {
  std::uint32_t sample;
  std::string label;
  bool operator==(const Cue&) const = default;
  friend void PrintTo(const Cue& cue, std::ostream* out) { *out << cue.sample << " " << cue.label; }
};

std::vector<Cue> CuesOf(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return {};
  using ManyCues = SF_CUES_VAR(GapListCapacity);
  const auto cues = std::make_unique<ManyCues>();
  std::vector<Cue> read;
  if (sf_command(file, SFC_GET_CUE, cues.get(), sizeof(ManyCues)) == SF_TRUE) {
    std::map<std::uint32_t, std::string> labels;
    SF_CHUNK_INFO list{};
    std::memcpy(list.id, "LIST", 4);
    list.id_size = 4;
    for (SF_CHUNK_ITERATOR* it = sf_get_chunk_iterator(file, &list); it != nullptr;
         it = sf_next_chunk_iterator(it)) {
      SF_CHUNK_INFO chunk{};
      sf_get_chunk_size(it, &chunk);
      std::string bytes(chunk.datalen, '\0');
      chunk.data = bytes.data();
      sf_get_chunk_data(it, &chunk);
      if (!bytes.starts_with("adtl")) continue;
      for (const Chunk& label : ChunksOf(bytes, 4)) {
        if (label.id == "labl") labels[Word(label.bytes, 0)] = label.bytes.c_str() + 4;
      }
    }
    for (std::uint32_t i = 0; i < cues->cue_count; ++i) {
      const SF_CUE_POINT& cue = cues->cue_points[i];
      read.push_back({cue.sample_offset, labels[static_cast<std::uint32_t>(cue.indx)]});
    }
  }
  sf_close(file);
  return read;
}

std::string CommentOf(const std::string& path) {
  SF_INFO info{};
  SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
  if (file == nullptr) return "not opened";
  const char* comment = sf_get_string(file, SF_STR_COMMENT);
  std::string text = comment == nullptr ? "no comment" : comment;
  sf_close(file);
  return text;
}

// A signal on ±5 V at 8 bits taken on a trigger, that lost periods in
// `count` gaps of 1 to 1000 periods, and 5 more beyond the list's room.
StoredSignal Gapped(std::size_t count) {
  StoredSignal signal = Sample(2, 16);
  signal.trigger = TriggerMark{Slope::Falling, -0.625, 20'000};
  signal.report = MakeOperationReport(40'000, 5s + 123'457ns);
  signal.report->lostPeriods = 5;
  for (std::size_t i = 0; i < count; ++i) {
    const auto periods = static_cast<std::int64_t>(1 + (i * 7919) % 1000);
    signal.report->gaps.push_back({1 + i * 19, periods});
    signal.report->lostPeriods += periods;
  }
  signal.report->clockPpm = -999.87;
  return signal;
}

class WavLayout : public SignalFileTest {};

// The samples come right after the format, where readers that stop at the
// first chunk after it find them; the settings, the comment and the cue
// points follow; each label's size counts its text and NUL, the pad byte
// after an odd one outside it.
TEST_F(WavLayout, HasItsSamplesRightAfterTheFormatAndEverythingElseAfterThem) {
  StoredSignal signal = Sample(1, 1);
  signal.report = MakeOperationReport(40'000, 5s);
  signal.report->lostPeriods = 16;
  signal.report->gaps = {{1, 1}, {120345, 3}, {199999, 12}};
  WriteSignalFile(Path("s.wav"), signal);
  const std::string bytes = ReadText("s.wav");

  EXPECT_EQ(bytes.substr(0, 4), "RIFF");
  EXPECT_EQ(Word(bytes, 4), bytes.size() - 8);
  const std::vector<Chunk> chunks = ChunksOf(bytes);
  ASSERT_EQ(IdsOf(chunks),
            (std::vector<std::string>{"fmt ", "data", "LIST", "cue ", "LIST", "crvl"}));
  EXPECT_EQ(chunks[1].bytes.size(), 2 * SampleCount);
  EXPECT_EQ(chunks[5].bytes, CarveloChunkText(SettingsLines(signal)));
  EXPECT_TRUE(chunks[5].bytes.ends_with("\ngaps: 1:1 120345:3 199999:12\n"));
  EXPECT_TRUE(chunks[2].bytes.starts_with("INFOICMT")) << chunks[2].bytes.substr(0, 8);

  ASSERT_TRUE(chunks[4].bytes.starts_with("adtl"));
  const std::vector<Chunk> labels = ChunksOf(chunks[4].bytes, 4);
  ASSERT_EQ(labels.size(), 3u);
  for (const Chunk& label : labels) {
    const std::string text = label.bytes.c_str() + 4;
    EXPECT_EQ(label.bytes.size(), 4 + text.size() + 1) << text;
  }
  EXPECT_EQ(CuesOf(Path("s.wav")), (std::vector<Cue>{{1, "1 période perdue"},
                                                     {120345, "3 périodes perdues"},
                                                     {199999, "12 périodes perdues"}}));
}

class TenThousandGaps : public SignalFileTest, public ::testing::WithParamInterface<std::string> {};

// However many gaps the loop placed, each comes back at its place.
TEST_P(TenThousandGaps, ComeBackEachAtItsPlace) {
  const StoredSignal written = Gapped(GapListCapacity);
  const std::string path = Path("s." + GetParam());
  WriteSignalFile(path, written);
  const StoredSignal read = ReadSignalFile(path);
  EXPECT_TRUE(read.table == written.table);
  ASSERT_TRUE(read.report.has_value());
  EXPECT_EQ(read.report->gaps, written.report->gaps);
  EXPECT_EQ(read.report, written.report);
  EXPECT_EQ(read.trigger, written.trigger);
  EXPECT_EQ(read.notice, "");
}

INSTANTIATE_TEST_SUITE_P(BothFormats, TenThousandGaps, ::testing::Values("csv", "wav"));

// libsndfile reads back the cue points of the longest gaps, labelled, and a
// comment that lists the first gaps, short enough to be read back at all.
// With 3000 gaps the settings take some 30 kB, after which libsndfile would
// lose the labels.
TEST_F(WavLayout, MarksTheLongestGapsAndKeepsItsCommentReadable) {
  const StoredSignal written = Gapped(3000);
  WriteSignalFile(Path("s.wav"), written);

  const std::vector<Cue> cues = CuesOf(Path("s.wav"));
  ASSERT_EQ(cues.size(), MostCuePoints);
  std::map<std::size_t, std::int64_t> periodsAt;
  for (const PacingGap& gap : written.report->gaps) periodsAt[gap.index] = gap.periods;
  std::int64_t shortestCued = 1000;
  for (const Cue& cue : cues) {
    ASSERT_TRUE(periodsAt.contains(cue.sample)) << cue.sample;
    const PacingGap gap{cue.sample, periodsAt[cue.sample]};
    EXPECT_EQ(cue.label, GapCueLabel(gap));
    shortestCued = std::min(shortestCued, gap.periods);
    periodsAt.erase(cue.sample);
  }
  for (const auto& [index, periods] : periodsAt) ASSERT_LE(periods, shortestCued) << index;
  EXPECT_TRUE(std::is_sorted(cues.begin(), cues.end(),
                             [](const Cue& a, const Cue& b) { return a.sample < b.sample; }));

  const std::string comment = CommentOf(Path("s.wav"));
  EXPECT_LE(comment.size(), 2000u);
  EXPECT_TRUE(comment.starts_with("format: carvelo-signal 2\n")) << comment.substr(0, 40);
  EXPECT_NE(comment.find("\ngaps: 1:1 20:"), std::string::npos) << comment;
}

// A setting longer than the comment can hold, a --signal of 3000 digits:
// the comment is a shortened copy, libsndfile still reads it, and the file
// keeps every setting.
TEST_F(WavLayout, SettingTooLongForTheCommentIsKeptWhole) {
  StoredSignal written = Sample(2, 16);
  written.origin = "simulated sine:" + std::string(3000, '7');
  WriteSignalFile(Path("s.wav"), written);

  const StoredSignal read = ReadSignalFile(Path("s.wav"));
  EXPECT_EQ(read.origin, written.origin);
  EXPECT_EQ(read.table[RangeFactorIndex], 2);
  EXPECT_EQ(read.table[ResolutionFactorIndex], 16);
  EXPECT_EQ(read.notice, "");
  const std::string comment = CommentOf(Path("s.wav"));
  EXPECT_LE(comment.size(), 2000u);
  EXPECT_TRUE(comment.starts_with("format: carvelo-signal 2\n")) << comment.substr(0, 40);
  EXPECT_NE(comment.find("\ncard: simulated sine:7777"), std::string::npos);
  EXPECT_NE(comment.find("7…\nacquired_at: "), std::string::npos);
}

// A WAV of an older Carvelo has its settings in its comment alone, and may
// list the periods missed after the last sample as a gap at 200000.
TEST_F(WavLayout, OfAnOlderCarveloReadsFromItsComment) {
  StoredSignal old = Sample(2, 16);
  old.report = MakeOperationReport(40'000, 5s);
  old.report->lostPeriods = 9;
  old.report->gaps = {{7, 2}, {SampleCount, 7}};
  const std::string comment = SettingsText(SettingsLines(old));
  SF_INFO info{};
  info.samplerate = 40'000;
  info.channels = 1;
  info.format = SF_FORMAT_WAV | SF_FORMAT_PCM_16;
  SNDFILE* file = sf_open(Path("old.wav").c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr);
  sf_set_string(file, SF_STR_COMMENT, comment.c_str());
  std::vector<short> words(SampleCount);
  for (std::size_t k = 0; k < SampleCount; ++k) {
    words[k] = static_cast<short>((old.table[FirstSampleIndex + k] - 128) * 256);
  }
  sf_write_short(file, words.data(), static_cast<sf_count_t>(SampleCount));
  sf_close(file);

  const StoredSignal read = ReadSignalFile(Path("old.wav"));
  EXPECT_TRUE(read.table == old.table);
  EXPECT_EQ(read.origin, old.origin);
  ASSERT_TRUE(read.report.has_value());
  EXPECT_EQ(read.report->gaps, (std::vector<PacingGap>{{7, 2}}));
  EXPECT_EQ(read.report->lostPeriods, 2);
}

// Carvelo's chunk is found by its id wherever it stands: before the samples,
// as a recording writes its first settings, and in an RF64 file, whose sizes
// are in its ds64 chunk.
TEST_F(WavLayout, ChunkIsFoundBeforeTheSamplesAndInAnRf64File) {
  const StoredSignal written = Gapped(40);
  const std::vector<Chunk> chunks = ChunksOf(CarveloWavBytes(written, 8));
  const std::string format = RiffChunk("fmt ", chunks[0].bytes);
  const std::string settings = RiffChunk("crvl", chunks[5].bytes);

  std::string before = "RIFF____WAVE" + format + settings + RiffChunk("data", chunks[1].bytes);
  std::string size;
  AppendLittleEndian(size, before.size() - 8, 4);
  before.replace(4, 4, size);

  std::string ds64;
  AppendLittleEndian(ds64, 0, 8);  // the RIFF size, set below
  AppendLittleEndian(ds64, chunks[1].bytes.size(), 8);
  AppendLittleEndian(ds64, SampleCount, 8);
  AppendLittleEndian(ds64, 0, 4);
  std::string rf64 = "RF64\xFF\xFF\xFF\xFFWAVE" + RiffChunk("ds64", ds64) + format + "data" +
                     std::string(4, '\xFF') + chunks[1].bytes + settings;
  std::string riffSize;
  AppendLittleEndian(riffSize, rf64.size() - 8, 8);
  rf64.replace(20, 8, riffSize);

  for (const auto& [name, bytes] : {std::pair{"before.wav", before}, std::pair{"rf64.wav", rf64}}) {
    const StoredSignal read = ReadSignalFile(WriteText(name, bytes));
    EXPECT_TRUE(read.table == written.table) << name;
    EXPECT_EQ(read.report, written.report) << name;
    EXPECT_EQ(read.notice, "") << name;
  }
}

struct BadChunk {
  std::string name;
  std::string text;
  std::string message;
  friend void PrintTo(const BadChunk& bad, std::ostream* out) { *out << bad.name; }
};

class WavBadChunk : public SignalFileTest, public ::testing::WithParamInterface<BadChunk> {};

// Settings in Carvelo's chunk are checked as a CSV's are, each named with its
// line in the chunk; the comment, a copy, does not stand in for them.
TEST_P(WavBadChunk, IsRefusedWithWhatIsWrongAndWhere) {
  const std::vector<Chunk> chunks = ChunksOf(CarveloWavBytes(Sample(1, 1), 12));
  std::string bytes = "RIFF____WAVE";
  for (const Chunk& chunk : chunks) {
    bytes += RiffChunk(chunk.id, chunk.id == "crvl" ? GetParam().text : chunk.bytes);
  }
  std::string size;
  AppendLittleEndian(size, bytes.size() - 8, 4);
  bytes.replace(4, 4, size);
  const std::string message = RefusalOf(WriteText("s.wav", bytes));
  EXPECT_NE(message.find(GetParam().message), std::string::npos) << message;
}

std::string SettingsWith(const std::string& key, const std::string& value) {
  std::vector<std::string> lines = SettingsLines(Sample(1, 1));
  for (std::string& line : lines) {
    if (line.starts_with(key + ":")) line = key + ": " + value;
  }
  return CarveloChunkText(lines);
}

INSTANTIATE_TEST_SUITE_P(
    Table, WavBadChunk,
    ::testing::Values(BadChunk{"no_format_line", "rate_hz: 40000\n",
                               "réglages de Carvelo illisibles"},
                      BadChunk{"later_version", SettingsWith("format", "carvelo-signal 4"),
                               "ligne 1 des réglages de Carvelo : format inconnu"},
                      BadChunk{"rate_zero", SettingsWith("rate_hz", "0"),
                               "ligne 2 des réglages de Carvelo : réglage « rate_hz » incorrect"},
                      BadChunk{"too_long", std::string(LongestCarveloChunk + 1, 'x'),
                               "réglages de Carvelo trop longs"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace carvelo
