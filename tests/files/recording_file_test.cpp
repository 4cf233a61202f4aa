// Recordings written to their files on the simulated card's virtual clock,
// then opened as today's readers open them: their first SampleCount samples,
// their settings and their gaps, whole or cut short.
#include "files/recording_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "files/file_error.h"
#include "files/leftovers.h"
#include "files/long_signal_file.h"
#include "files/recording_csv.h"
#include "files/recording_wav.h"
#include "files/signal_file.h"
#include "files/signal_file_fixture.h"
#include "files/text.h"
#include "signal/recording.h"
#include "signal/signal_scale.h"
#include "simulator/simulated_card.h"
#include "support/pacing_gap_print.h"

namespace carvelo {
namespace {

using Ticks = SimulatedCard::Ticks;

// Hands everything on to the file, and keeps what it handed.
class KeepingSink : public RecordingSink {
 public:
  explicit KeepingSink(RecordingSink& file) : file_(file) {}
  void Begin(const RecordingStart& start) override { file_.Begin(start); }
  void Samples(std::span<const std::uint16_t> codes) override {
    while (held.load()) std::this_thread::yield();
    this->codes.insert(this->codes.end(), codes.begin(), codes.end());
    file_.Samples(codes);
  }
  void Gap(const PacingGap& gap) override {
    gaps.push_back(gap);
    file_.Gap(gap);
  }
  void MakeValid() override { file_.MakeValid(); }
  void Finish(const RecordingTotals& totals) override { file_.Finish(totals); }
  std::uint64_t FileBytes() const override { return file_.FileBytes(); }
  std::optional<std::uint64_t> FreeBytes() const override { return file_.FreeBytes(); }

  std::vector<std::uint16_t> codes;
  std::vector<PacingGap> gaps;
  // A disk that does not follow, while set.
  std::atomic<bool> held{false};

 private:
  RecordingSink& file_;
};

RecordingSettings OnVirtualClock(std::uint32_t frequency, std::uint64_t periods) {
  RecordingSettings settings;
  settings.frequency = frequency;
  settings.periods = periods;
  settings.loopWaitsForWriter = true;
  return settings;
}

// A recording into the file at `path` on `card`, what it handed to the file
// kept.
struct Recorded {
  Recorded(const std::string& path, SimulatedCard& card, const RecordingSettings& settings)
      : file(MakeRecordingFile(path, "simulated sine:200:5")), sink(*file) {
    Recording recording(settings, sink);
    recording.Start(card);
    recording.Wait();
  }
  std::unique_ptr<RecordingSink> file;
  KeepingSink sink;
};

std::vector<std::uint16_t> StoredSamples(const StoredSignal& signal) {
  return {signal.table.begin() + FirstSampleIndex, signal.table.end()};
}

std::vector<PacingGap> Before(const std::vector<PacingGap>& gaps, std::size_t index) {
  std::vector<PacingGap> before;
  for (const PacingGap& gap : gaps) {
    if (gap.index < index) before.push_back(gap);
  }
  return before;
}

// "tableur": the CSV for French spreadsheets.
bool ForSpreadsheets(const char* format) {
  return std::string(format) == "tableur";
}

std::string Extension(const char* format) {
  return ForSpreadsheets(format) ? "csv" : format;
}

std::unique_ptr<RecordingSink> MakeFile(const char* format, const std::string& path,
                                        const std::string& origin) {
  return ForSpreadsheets(format) ? MakeRecordingFile(path, origin, SignalFormat::SpreadsheetCsv)
                                 : MakeRecordingFile(path, origin);
}

class RecordingFile : public SignalFileTest, public ::testing::WithParamInterface<const char*> {
 protected:
  std::string Name() const { return "r." + Extension(GetParam()); }
};

// 6 s at 50000 Hz with a stall every 0,7 s: the file reads back its first
// 200000 samples and the gaps among them, and says how long it is.
TEST_P(RecordingFile, GivesBackItsFirstSamplesAndGapsAndSaysItsLength) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  for (Ticks at = 2'800'000; at < 24'000'000; at += 2'800'000) card.ScheduleStall(at, 300);
  const std::string path = Path(Name());
  const auto file = MakeFile(GetParam(), path, "simulated sine:200:5");
  KeepingSink sink(*file);
  RecordingSettings settings = OnVirtualClock(50000, 300'000);
  settings.rangeCode = 1;
  settings.resolutionIndex = 1;
  Recording recording(settings, sink);
  recording.Start(card);
  recording.Wait();
  const RecordingSummary summary = recording.Summary();
  ASSERT_EQ(summary.totals.end, RecordingEnd::DurationReached);
  ASSERT_GE(sink.gaps.size(), 8u);
  // Whole and ended: nothing beside it.
  EXPECT_EQ(FolderContents(), std::vector<std::string>{Name()});

  const StoredSignal read = ReadSignalFile(path);
  const std::vector<std::uint16_t> first(sink.codes.begin(), sink.codes.begin() + SampleCount);
  EXPECT_EQ(StoredSamples(read), first);
  EXPECT_EQ(read.table[RangeFactorIndex], 2);
  EXPECT_EQ(read.table[ResolutionFactorIndex], 16);
  EXPECT_EQ(read.frequency, 50000u);
  EXPECT_EQ(read.origin, "simulated sine:200:5");
  ASSERT_TRUE(read.report.has_value());
  const std::vector<PacingGap> gaps = Before(sink.gaps, SampleCount);
  EXPECT_EQ(read.report->gaps, gaps);
  EXPECT_EQ(UnplacedPeriods(*read.report), 0);
  EXPECT_EQ(read.report->clockPpm, summary.totals.clockPpm);
  const std::string length = "enregistrement de " + std::to_string(summary.totals.samples) +
                             " échantillons (6,0 s) ; seuls les 200000 premiers sont lus et gardés";
  EXPECT_NE(read.notice.find(length), std::string::npos) << read.notice;

  // Read where it lies: every sample, every gap, what its end says.
  const std::unique_ptr<LongSignal> whole = OpenLongSignal(path);
  ASSERT_EQ(whole->Count(), sink.codes.size());
  std::vector<std::uint16_t> codes(sink.codes.size());
  whole->Read(0, codes);
  EXPECT_EQ(codes, sink.codes);
  EXPECT_EQ(whole->Times().GapsAmong(0, whole->Count() + 1), sink.gaps);
  EXPECT_EQ(whole->Scale().bits, 8);
  EXPECT_EQ(whole->Details().origin, "simulated sine:200:5");
  ASSERT_TRUE(whole->Details().report.has_value());
  EXPECT_EQ(whole->Details().report->lostPeriods, summary.totals.lostPeriods);
  EXPECT_EQ(whole->Details().report->measured, summary.totals.measured);
  EXPECT_EQ(whole->Details().report->clockPpm, summary.totals.clockPpm);
  EXPECT_EQ(whole->Details().notice, "");
}

// A tool that rewrote a recording's WAV without its start's chunk kept
// Carvelo's last one: its format still sends it to the recording's reader,
// which a snapshot's would refuse for its count of samples.
TEST_F(SignalFileTest, RecordingWavWithoutItsStartChunkReadsFromItsLastOne) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  card.ScheduleStall(400'000, 500);
  const std::string path = Path("r.wav");
  const Recorded recorded(path, card, OnVirtualClock(20000, 30'000));
  const KeepingSink& sink = recorded.sink;
  ASSERT_EQ(sink.gaps.size(), 1u);
  std::string bytes = ReadText("r.wav");
  const std::size_t start = bytes.find("crvs");
  ASSERT_NE(start, std::string::npos);
  bytes.replace(start, 4, "JUNK");
  WriteText("r.wav", bytes);

  const StoredSignal read = ReadSignalFile(path);
  EXPECT_EQ(StoredSamples(read)[0], sink.codes[0]);
  EXPECT_EQ(read.origin, "simulated sine:200:5");
  ASSERT_TRUE(read.report.has_value());
  EXPECT_EQ(read.report->gaps, sink.gaps);
  EXPECT_NE(read.notice.find("enregistrement de 29"), std::string::npos) << read.notice;
}

// A disk that does not follow fills the ring: the recording stops, and its
// file ends complete with every sample taken and says why it ended.
TEST_F(SignalFileTest, RecordingStoppedByAFullRingLeavesItsFileComplete) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  const std::string path = Path("r.csv");
  const auto file = MakeRecordingFile(path, "real");
  KeepingSink sink(*file);
  sink.held = true;
  RecordingSettings settings = OnVirtualClock(50000, 0);
  settings.loopWaitsForWriter = false;
  settings.ringSamples = 1 << 12;
  Recording recording(settings, sink);
  recording.Start(card);
  while (recording.Status().samples < (1 << 12) - RecordingBlock) std::this_thread::yield();
  sink.held = false;
  recording.Wait();
  ASSERT_EQ(recording.Summary().totals.end, RecordingEnd::RingFull);
  std::ifstream csv(path);
  std::string line;
  std::string last;
  std::size_t rows = 0;
  while (std::getline(csv, line)) {
    if (!line.starts_with('#')) ++rows;
    last = line;
  }
  EXPECT_EQ(last, "# end: ring_full");
  EXPECT_EQ(rows, recording.Summary().totals.samples + 1);
  const StoredSignal read = ReadSignalFile(path);
  EXPECT_TRUE(std::equal(sink.codes.begin(), sink.codes.end(), read.table.begin() + 2));
  EXPECT_EQ(read.notice.find("coupé"), std::string::npos) << read.notice;
}

// libsndfile, and through it most sound tools, reads a recording's WAV as a
// plain sound of all its samples; a CSV's "#" lines are all its own.
TEST_P(RecordingFile, ReadsAsAPlainFileElsewhere) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  card.ScheduleStall(400'000, 500);
  const std::string path = Path(Name());
  const auto file = MakeFile(GetParam(), path, "simulated sine:200:5");
  KeepingSink sink(*file);
  Recording recording(OnVirtualClock(20000, 30'000), sink);
  recording.Start(card);
  recording.Wait();
  ASSERT_EQ(sink.gaps.size(), 1u);
  if (std::string(GetParam()) == "wav") {
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    std::vector<short> words(sink.codes.size() + 10);
    EXPECT_EQ(sf_read_short(sound, words.data(), static_cast<sf_count_t>(words.size())),
              static_cast<sf_count_t>(sink.codes.size()));
    sf_close(sound);
    EXPECT_EQ(info.frames, static_cast<sf_count_t>(sink.codes.size()));
    EXPECT_EQ(info.samplerate, 20000);
    EXPECT_EQ(words[5], (sink.codes[5] - 2048) * 16);
    return;
  }
  std::ifstream csv(path);
  std::vector<std::string> rows;
  std::vector<std::string> notes;
  for (std::string line; std::getline(csv, line);)
    (line.starts_with('#') ? notes : rows).push_back(line);
  ASSERT_EQ(rows.size(), sink.codes.size() + 1);
  // Semicolons and decimal commas for a spreadsheet.
  const bool french = ForSpreadsheets(GetParam());
  const std::string separator = french ? ";" : ",";
  EXPECT_EQ(rows[0], "index" + separator + "time_s" + separator + "code" + separator + "volts");
  // The row after the gap stands at its true time.
  const PacingGap gap = sink.gaps[0];
  const std::string after = rows[gap.index + 1];
  std::string time =
      FixedText(static_cast<double>(gap.index + static_cast<std::size_t>(gap.periods)) / 20000);
  if (french) std::replace(time.begin(), time.end(), '.', ',');
  EXPECT_TRUE(after.starts_with(std::to_string(gap.index) + separator + time + separator)) << after;
  const std::uint16_t code = sink.codes[gap.index];
  std::string volts = FixedText(ScaleOf(1, 1).Volts(code));
  if (french) std::replace(volts.begin(), volts.end(), '.', ',');
  EXPECT_TRUE(after.ends_with(separator + std::to_string(code) + separator + volts)) << after;
  EXPECT_EQ(std::count(notes.begin(), notes.end(),
                       "# gap: " + std::to_string(gap.index) + ":" + std::to_string(gap.periods)),
            1);
  EXPECT_EQ(notes.back(), "# end: duration");
  EXPECT_EQ(notes.front(), "# format: carvelo-signal 3");
}

struct Cut {
  std::size_t samples;
  // Samples written after the last second made valid: some reach the disk
  // once there are many.
  std::size_t after;
  // Bytes cut off the end of the file.
  std::size_t bytes;
  // Samples the stored signal keeps from each format.
  std::size_t keptCsv;
  std::size_t keptWav;
};

class CutRecording : public SignalFileTest,
                     public ::testing::WithParamInterface<std::tuple<const char*, Cut>> {};

// The writer stops without its end (killed, the machine off) after a
// stretch that was never made valid, and the file is cut in the middle of a
// row or a sample: it opens with its settings, its gaps and what was made
// valid, and says it was cut short. The clean-up of what killed Carvelos
// leave never touches it.
TEST_P(CutRecording, OpensWithItsSettingsAndGapsAndSaysSo) {
  const auto [format, cut] = GetParam();
  const bool wav = std::string(format) == "wav";
  const std::string name = "cut." + Extension(format);
  const std::string path = Path(name);
  std::vector<std::uint16_t> codes(cut.samples + cut.after);
  for (std::size_t k = 0; k < codes.size(); ++k)
    codes[k] = static_cast<std::uint16_t>(k * 7 % 4096);
  const std::vector<PacingGap> gaps{{10, 2}, {150'000, 1}, {199'999, 4}, {250'000, 3}};
  std::vector<PacingGap> written;
  {
    const auto file = MakeFile(format, path, "real");
    file->Begin({25000, 1, 1, "2026-12-15T09:30:00Z", std::nullopt});
    std::size_t at = 0;
    for (const PacingGap& gap : gaps) {
      if (gap.index > cut.samples) break;
      file->Samples(std::span(codes).subspan(at, gap.index - at));
      file->Gap(gap);
      written.push_back(gap);
      at = gap.index;
    }
    file->Samples(std::span(codes).subspan(at, cut.samples - at));
    file->MakeValid();
    file->Samples(std::span(codes).subspan(cut.samples, cut.after));
  }
  std::filesystem::resize_file(path, std::filesystem::file_size(path) - cut.bytes);
  RemoveLeftovers(Path(""));

  const StoredSignal read = ReadSignalFile(path);
  const std::size_t kept = wav ? cut.keptWav : cut.keptCsv;
  const std::vector<std::uint16_t> stored = StoredSamples(read);
  EXPECT_TRUE(std::equal(stored.begin(), stored.begin() + static_cast<std::ptrdiff_t>(kept),
                         codes.begin()));
  EXPECT_EQ(read.frequency, 25000u);
  EXPECT_EQ(read.acquiredAt, "2026-12-15T09:30:00Z");
  ASSERT_TRUE(read.report.has_value());
  EXPECT_EQ(read.report->gaps, Before(written, kept));
  // Measured on its own samples, not on their repetition.
  EXPECT_EQ(read.ownSamples, std::min(kept, SampleCount));
  EXPECT_NE(read.notice.find("enregistrement coupé avant sa fin"), std::string::npos)
      << read.notice;
  if (kept < SampleCount) {
    EXPECT_NE(read.notice.find(std::to_string(kept) + " échantillons lisibles ; répétés"),
              std::string::npos)
        << read.notice;
  }
  // The gaps of a WAV wait beside it.
  EXPECT_EQ(std::filesystem::exists(path + ".trous"), wav);
  EXPECT_TRUE(std::filesystem::exists(path));

  // Read where it lies: as far as it is whole, with the gaps before the cut;
  // a WAV as far as its header counts.
  const std::unique_ptr<LongSignal> opened = OpenLongSignal(path);
  const std::uint64_t count = opened->Count();
  if (wav) {
    EXPECT_EQ(count, std::min<std::size_t>(cut.samples,
                                           cut.keptWav == SampleCount ? cut.samples : cut.keptWav));
  } else {
    EXPECT_TRUE(count >= kept && count <= cut.samples + cut.after) << count;
  }
  std::vector<std::uint16_t> whole(count);
  opened->Read(0, whole);
  EXPECT_TRUE(std::equal(whole.begin(), whole.end(), codes.begin()));
  EXPECT_EQ(opened->Times().GapsAmong(0, count + 1), Before(written, count));
  EXPECT_EQ(opened->Details().report->lostPeriods, opened->Times().LostPeriods());
  EXPECT_NE(opened->Details().notice.find("enregistrement coupé avant sa fin"), std::string::npos)
      << opened->Details().notice;
  EXPECT_NE(opened->Details().notice.find(std::to_string(count) + " échantillons lisibles"),
            std::string::npos)
      << opened->Details().notice;
}

INSTANTIATE_TEST_SUITE_P(Files, CutRecording,
                         ::testing::Combine(::testing::Values("csv", "wav", "tableur"),
                                            ::testing::Values(
                                                // Cut before its last code.
                                                Cut{149'500, 5000, 20, 149'499, 149'490},
                                                // Cut in the gap after its last row.
                                                Cut{150'000, 5000, 7, 150'000, 149'996},
                                                // Past SampleCount, read to its end.
                                                Cut{300'000, 150'000, 7, SampleCount,
                                                    SampleCount})),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param)) + "_" +
                                  std::to_string(std::get<1>(info.param).samples);
                         });

INSTANTIATE_TEST_SUITE_P(Files, RecordingFile, ::testing::Values("csv", "wav", "tableur"));

// A recording for French spreadsheets, saved back by one: a "sep=" line
// first, each "#" line quoted and padded, an empty row. It reads as written.
TEST_F(SignalFileTest, RecordingSavedBackByASpreadsheetReadsAsWritten) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  card.ScheduleStall(400'000, 500);
  const auto file = MakeRecordingFile(Path("r.csv"), "real", SignalFormat::SpreadsheetCsv);
  Recording recording(OnVirtualClock(20000, 30'000), *file);
  recording.Start(card);
  recording.Wait();
  std::string saved = "sep=;\n";
  std::ifstream csv(Path("r.csv"));
  for (std::string line; std::getline(csv, line);) {
    saved += line.starts_with('#') ? "\"" + line + "\";;;\n" : line + "\n";
    if (line.starts_with("100;")) saved += ";;;\n";
  }
  std::ofstream(Path("saved.csv")) << saved;

  const StoredSignal written = ReadSignalFile(Path("r.csv"));
  const StoredSignal read = ReadSignalFile(Path("saved.csv"));
  EXPECT_TRUE(read.table == written.table);
  EXPECT_EQ(read.report, written.report);
  ASSERT_TRUE(read.report.has_value());
  EXPECT_EQ(read.report->gaps.size(), 1u);
  EXPECT_EQ(read.acquiredAt, written.acquiredAt);
  // Its end read too: not cut short.
  EXPECT_EQ(read.notice.substr(read.notice.find(" : ")),
            written.notice.substr(written.notice.find(" : ")));
  EXPECT_EQ(read.notice.find("coupé"), std::string::npos) << read.notice;
}

// Past 4 GB a WAV becomes RF64 in place; here from 100 kB on. Whole or cut
// short after the change, it reads back.
TEST_F(SignalFileTest, RecordingWavBecomesRf64InPlace) {
  for (const bool whole : {true, false}) {
    const std::string path = Path(whole ? "whole.wav" : "cut.wav");
    std::vector<std::uint16_t> codes(80'000);
    for (std::size_t k = 0; k < codes.size(); ++k) codes[k] = static_cast<std::uint16_t>(k % 4096);
    {
      RecordingWav file(path, "real", 100'000);
      file.Begin({10000, 1, 1, "2026-12-15T09:30:00Z", std::nullopt});
      file.Samples(std::span(codes).first(40'000));
      file.MakeValid();
      file.Gap({40'000, 3});
      file.Samples(std::span(codes).subspan(40'000));
      file.MakeValid();
      if (whole) {
        RecordingTotals totals;
        totals.end = RecordingEnd::Stopped;
        totals.samples = codes.size();
        totals.lostPeriods = 3;
        totals.gaps = 1;
        file.Finish(totals);
      }
    }
    std::ifstream bytes(path, std::ios::binary);
    char magic[4];
    bytes.read(magic, 4);
    EXPECT_EQ(std::string(magic, 4), "RF64");
    const StoredSignal read = ReadSignalFile(path);
    const std::vector<std::uint16_t> stored = StoredSamples(read);
    EXPECT_TRUE(std::equal(codes.begin(), codes.end(), stored.begin())) << path;
    EXPECT_EQ(read.report->gaps, (std::vector<PacingGap>{{40'000, 3}})) << path;
    EXPECT_EQ(read.notice.find("coupé") == std::string::npos, whole) << read.notice;
    SF_INFO info{};
    SNDFILE* sound = sf_open(path.c_str(), SFM_READ, &info);
    ASSERT_NE(sound, nullptr) << sf_strerror(nullptr);
    EXPECT_EQ(info.frames, 80'000);
    sf_close(sound);
  }
}

// On a disk of 2 MB: a folder without a minute of room is refused before
// anything is recorded, and a disk that fills stops the recording with a
// message naming the folder and leaves a file that opens. Root mounts the
// small disk in a mount namespace of a child's own.
TEST_F(SignalFileTest, FullDiskStopsTheRecordingAndLeavesAFileThatOpens) {
  if (::geteuid() != 0) GTEST_SKIP() << "only root mounts a small disk";
  const std::string disk = Path("disk");
  std::filesystem::create_directories(disk);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    if (::unshare(CLONE_NEWNS) != 0 ||
        ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        ::mount("tmpfs", disk.c_str(), "tmpfs", 0, "size=2m") != 0) {
      ::_exit(77);
    }
    const auto fail = [](const std::string& why) {
      std::fprintf(stderr, "%s\n", why.c_str());
      ::_exit(1);
    };
    try {
      CheckRecordingFile(disk + "/r.csv", 50000);
      fail("a minute of CSV at 50000 Hz fits in 2 MB");
    } catch (const SignalFileError& refusal) {
      if (std::string(refusal.what()).find("moins qu'une minute") == std::string::npos) {
        fail(refusal.what());
      }
    }
    const std::string path = disk + "/r.wav";
    CheckRecordingFile(path, 10000);
    SimulatedCard card(SimulatedCard::Clock::Virtual);
    // 4 µs per access: fewer accesses to a period, the same periods.
    card.SetBusTicks(16);
    const auto file = MakeRecordingFile(path, "real");
    Recording recording(OnVirtualClock(10000, 0), *file);
    recording.Start(card);
    recording.Wait();
    const RecordingSummary summary = recording.Summary();
    if (summary.totals.end != RecordingEnd::WriterFailed) fail("not stopped by the disk");
    if (summary.failure.find("plus de place sur le disque dans le dossier « " + disk + " »") ==
        std::string::npos) {
      fail(summary.failure);
    }
    const StoredSignal read = ReadSignalFile(path);
    if (read.notice.find("coupé") == std::string::npos) fail(read.notice);
    ::_exit(0);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "no tmpfs here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

}  // namespace
}  // namespace carvelo
