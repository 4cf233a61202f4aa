/*
 * Checks that long signals, read in full or in part through OpenLongSignal and PeekLongSignal,
 * give back the samples, the min/max pyramid, the gaps and the settings of files written several
 * ways. The files come from Carvelo snapshots, recordings, foreign sounds and CSVs, and hand-built
 * WAV, RF64 and CSV images of a generated 1,234,567-sample recording. AllCodes and ExpectPyramidOf
 * check every long signal the same way, against ReadSignalFile's table or against the generated
 * codes. Other tests cover the progress callback and its cancelling, files cut short, stretches
 * saved with WriteRangeFile, the table kept as an excerpt beside its source, and settings refused
 * with the line at fault.
 */
#include "files/long_signal_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "files/opened_signal.h"
#include "files/range_file.h"
#include "files/recording_file.h"
#include "files/settings.h"
#include "files/signal_file.h"
#include "signal/signal_scale.h"
#include "signal_file_fixture.h"
#include "support/pacing_gap_print.h"

namespace carvelo {
namespace {

namespace fs = std::filesystem;

// Every code of a long signal, read in blocks of a size that does not divide
// the finest block's.
std::vector<std::uint16_t> AllCodes(const LongSignal& signal) {
  // Sized from Count(), so a signal whose Count() is wrong fails the comparisons that follow
  // rather than reading out of range.
  std::vector<std::uint16_t> codes(signal.Count());
  for (std::uint64_t at = 0; at < codes.size(); at += 100'003) {
    // The last read is shorter. For 1,234,567 codes there are 12 full reads of 100,003 (1,200,036
    // codes), then one of 34,531.
    const std::uint64_t count = std::min<std::uint64_t>(100'003, codes.size() - at);
    signal.Read(at, std::span(codes).subspan(at, count));
  }
  return codes;
}

// The pyramid's finest level holds the extremes of the codes read.
void ExpectPyramidOf(const LongSignal& signal, const std::vector<std::uint16_t>& codes) {
  // The pyramid is only looked at once the pass has run; the assertion returns before Level(0) is
  // read on a signal that was only peeked.
  ASSERT_TRUE(signal.Scanned());
  const std::span<const MinMax> finest = signal.Pyramid().Level(0);
  const std::uint64_t block = MinMaxPyramid::FinestBlock;
  // Ceiling division: one MinMax per finest block, the last block partial when the count is not a
  // multiple of FinestBlock.
  ASSERT_EQ(finest.size(), (codes.size() + block - 1) / block);
  for (std::uint64_t k = 0; k < finest.size(); ++k) {
    const auto from = codes.begin() + static_cast<std::ptrdiff_t>(k * block);
    const auto to =
        codes.begin() + static_cast<std::ptrdiff_t>(std::min(codes.size(), (k + 1) * block));
    const auto [low, high] = std::minmax_element(from, to);
    ASSERT_EQ(finest[k], (MinMax{*low, *high})) << k;
  }
  // The clipped count is checked against the free ClippedCount over the same codes, using the
  // signal's own scale.
  EXPECT_EQ(signal.ClippedCount(), ClippedCount(codes, signal.Scale()));
}

// A snapshot, with gaps (some beyond what a WAV's comment lists, one after
// the last sample) and a trigger, at 8 bits on ±5 V.
StoredSignal Snapshot() {
  StoredSignal signal = Sample(2, 16);
  // 40,000 as the first argument and a measured span of 5.000123457 s.
  signal.report = MakeOperationReport(40'000, std::chrono::nanoseconds(5'000'123'457));
  for (std::size_t k = 1; k <= 400; ++k)
    signal.report->gaps.push_back({k * 400, static_cast<std::int64_t>(1 + k % 3)});
  signal.report->lostPeriods = 1000;
  signal.report->clockPpm = -48.37;
  signal.trigger = TriggerMark{Slope::Falling, -0.625, 20'000};
  return signal;
}

// One case of the snapshot suite: its test name, how its file is written, the Count() expected and
// a fragment of the notice expected.
struct SnapshotFile {
  std::string name;
  // Writes the file, given its path.
  std::function<void(const std::string&)> write;
  // SampleCount for Carvelo snapshots. Recordings and foreign files give their own count, so the
  // 4-row CSV expects 4 and the FLAC expects 250,000.
  std::uint64_t samples;
  // Part of the notice; empty when there is none.
  std::string notice;
  // Lets googletest print the case by its name.
  friend void PrintTo(const SnapshotFile& file, std::ostream* out) { *out << file.name; }
};

class LongSignalOfASnapshot : public SignalFileTest,
                              public ::testing::WithParamInterface<SnapshotFile> {};

// Every file the stored signal is read from reads as a long signal too, with
// the same samples, settings and gaps; only its own samples, never the
// repeated ones that fill the table.
TEST_P(LongSignalOfASnapshot, GivesTheSamplesAndSettingsTheStoredSignalGets) {
  const SnapshotFile& file = GetParam();
  const std::string path = Path("signal");
  // The same file, with no extension, is read twice: once as the stored table and once as a long
  // signal.
  file.write(path);
  const StoredSignal stored = ReadSignalFile(path);

  const std::unique_ptr<LongSignal> signal = OpenLongSignal(path);
  ASSERT_EQ(signal->Count(), file.samples);
  const std::vector<std::uint16_t> codes = AllCodes(*signal);
  // The table holds at most SampleCount samples. For the 4-row CSV only 4 are compared, never the
  // repeats that fill the table. For the 250,000-frame FLAC only the first SampleCount are
  // compared.
  const std::size_t compared = std::min<std::size_t>(codes.size(), SampleCount);
  EXPECT_TRUE(std::equal(codes.begin(), codes.begin() + static_cast<std::ptrdiff_t>(compared),
                         stored.table.begin() + FirstSampleIndex));
  ExpectPyramidOf(*signal, codes);

  const LongSignalDetails& details = signal->Details();
  EXPECT_EQ(details.rangeFactor, stored.table[RangeFactorIndex]);
  EXPECT_EQ(details.resolutionFactor, stored.table[ResolutionFactorIndex]);
  EXPECT_EQ(details.frequency, stored.frequency);
  EXPECT_EQ(details.origin, stored.origin);
  EXPECT_EQ(details.acquiredAt, stored.acquiredAt);
  EXPECT_EQ(details.trigger, stored.trigger);
  // A file with no report is expected to give no gaps at all.
  const std::vector<PacingGap> gaps =
      stored.report ? stored.report->gaps : std::vector<PacingGap>{};
  // The range ends one past SampleCount, so a gap standing after the last sample of a full table
  // is counted too.
  EXPECT_EQ(signal->Times().GapsAmong(0, SampleCount + 1), gaps);
  if (stored.report) {
    EXPECT_EQ(details.report->lostPeriods, stored.report->lostPeriods);
    EXPECT_EQ(details.report->clockPpm, stored.report->clockPpm);
    // The table's duration is that of the samples it repeats.
    if (file.samples == SampleCount) {
      EXPECT_EQ(details.report->measured, stored.report->measured);
    }
  }
  // An empty fragment means the notice must be empty, not merely any notice.
  if (file.notice.empty()) {
    EXPECT_EQ(details.notice, "");
  } else {
    EXPECT_NE(details.notice.find(file.notice), std::string::npos) << details.notice;
  }
}

// A 44,100 Hz sound of `frames` frames, written interleaved across `channels` channels in the
// format given.
void WriteSound(const std::string& path, int format, int channels, sf_count_t frames) {
  SF_INFO info{};
  info.samplerate = 44'100;
  info.channels = channels;
  info.format = format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  // One value per channel per frame, interleaved.
  std::vector<double> values(static_cast<std::size_t>(frames * channels));
  for (std::size_t k = 0; k < values.size(); ++k) {
    // At full scale now and then; the other channels the opposite.
    const double x = std::sin(static_cast<double>(k / static_cast<std::size_t>(channels)) / 15.0);
    // The first channel gets x and the others −0.5·x. Near the peaks x is snapped to exactly ±1,
    // so the first channel reaches full scale.
    values[k] = (k % static_cast<std::size_t>(channels) == 0 ? 1.0 : -0.5) *
                (std::abs(x) > 0.999 ? std::copysign(1.0, x) : x);
  }
  // sf_writef_double counts frames, not values, so `frames` is passed as is.
  sf_writef_double(file, values.data(), frames);
  sf_close(file);
}

// A Carvelo CSV, its text edited by `edit`.
std::function<void(const std::string&)> EditedCsv(std::function<void(std::string&)> edit) {
  // The extension picks the format written; the file is then renamed so that the edit and the read
  // see a path without an extension.
  return [edit](const std::string& path) {
    WriteSignalFile(path + ".csv", Snapshot());
    fs::rename(path + ".csv", path);
    std::ifstream in(path, std::ios::binary);
    // The whole file is read as bytes, without any translation of line ends.
    std::string text((std::istreambuf_iterator<char>(in)), {});
    edit(text);
    // Written back in binary, so the only change is the edit.
    std::ofstream(path, std::ios::binary) << text;
  };
}

// A short recording, ended, with a gap, in the format `extension` names,
// for French spreadsheets when asked.
std::function<void(const std::string&)> Recorded(const std::string& extension,
                                                 bool forSpreadsheets = false) {
  // Captures by value: the lambda is called after Recorded has returned.
  return [=](const std::string& path) {
    const std::string named = path + "." + extension;
    {
      const auto file = forSpreadsheets
                            ? MakeRecordingFile(named, "real", SignalFormat::SpreadsheetCsv)
                            : MakeRecordingFile(named, "real");
      file->Begin({25000, 2, 16, "2026-12-15T09:30:00Z", std::nullopt});
      std::vector<std::uint16_t> codes(1000);
      for (std::size_t k = 0; k < codes.size(); ++k) codes[k] = static_cast<std::uint16_t>(k % 256);
      // 400 samples, a gap of 2 periods at index 400, then the other 600. The codes cycle through
      // 0 to 255.
      file->Samples(std::span(codes).first(400));
      file->Gap({400, 2});
      file->Samples(std::span(codes).subspan(400));
      RecordingTotals totals;
      totals.end = RecordingEnd::Stopped;
      totals.samples = codes.size();
      totals.lostPeriods = 2;
      totals.gaps = 1;
      // The totals agree with what was written: 1000 samples, 2 lost periods, 1 gap.
      file->Finish(totals);
    }
    // Without its extension, the file has to be told apart by what it holds.
    fs::rename(named, path);
  };
}

INSTANTIATE_TEST_SUITE_P(
    Files, LongSignalOfASnapshot,
    ::testing::Values(
        SnapshotFile{"carvelo_csv_for_spreadsheets",
                     [](const std::string& path) {
                       WriteSignalFile(path + ".csv", Snapshot(), SignalFormat::SpreadsheetCsv);
                       fs::rename(path + ".csv", path);
                     },
                     SampleCount, ""},
        // A recording gives its own samples, those the stored signal repeats
        // to fill the table.
        SnapshotFile{"recording_csv", Recorded("csv"), 1000, ""},
        SnapshotFile{"recording_csv_for_spreadsheets", Recorded("csv", true), 1000, ""},
        SnapshotFile{"recording_wav", Recorded("wav"), 1000, ""},
        SnapshotFile{"carvelo_csv",
                     [](const std::string& path) {
                       WriteSignalFile(path + ".csv", Snapshot());
                       fs::rename(path + ".csv", path);
                     },
                     SampleCount, ""},
        SnapshotFile{"carvelo_wav",
                     [](const std::string& path) {
                       WriteSignalFile(path + ".wav", Snapshot());
                       fs::rename(path + ".wav", path);
                     },
                     SampleCount, ""},
        SnapshotFile{"carvelo_csv_volts_edited", EditedCsv([](std::string& text) {
                       // The row of index 1000 is found by the line break before it. Its last
                       // comma, before the next line break, starts the volts field, which becomes
                       // 3.3 while its code stays.
                       const std::size_t row = text.find("\n1000,");
                       const std::size_t volts = text.rfind(',', text.find('\n', row + 1));
                       text.replace(volts + 1, text.find('\n', row + 1) - volts - 1, "3.3");
                     }),
                     SampleCount, "1 tension ne correspond plus à son code (ligne "},
        SnapshotFile{"carvelo_csv_renumbered", EditedCsv([](std::string& text) {
                       // Only the index of row 1000 changes; the time, code and volts are kept.
                       text.replace(text.find("\n1000,"), 6, "\n1001,");
                     }),
                     SampleCount, "index 1001 au lieu de 1000"},
        SnapshotFile{"carvelo_csv_rows_added",
                     EditedCsv([](std::string& text) { text += "200000,5.1,3,0\n"; }), SampleCount,
                     "plus de 200000 lignes"},
        SnapshotFile{
            "foreign_csv_of_volts",
            [](const std::string& path) { std::ofstream(path) << "volts\n-10\n-5\n0\n5\n"; }, 4,
            "4 échantillons, répétés"},
        SnapshotFile{"foreign_stereo_wav",
                     [](const std::string& path) {
                       WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1000);
                     },
                     1000, "2 canaux : seul le premier est gardé"},
        SnapshotFile{"foreign_rf64",
                     [](const std::string& path) {
                       WriteSound(path, SF_FORMAT_RF64 | SF_FORMAT_PCM_16, 1, 3000);
                     },
                     3000, "sans réglages de Carvelo"},
        // Read through libsndfile, the frames its header announced from its
        // chunks.
        SnapshotFile{"foreign_float_wav_cut_short",
                     [](const std::string& path) {
                       WriteSound(path, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 1, 3000);
                       // The last 1000 floats, 4 bytes each, are cut off, leaving 2000 of the 3000
                       // frames the header gives.
                       fs::resize_file(path, fs::file_size(path) - 1000 * 4);
                     },
                     2000, "2000 échantillons lisibles sur les 3000 annoncés"},
        SnapshotFile{"foreign_flac_longer_than_the_table",
                     [](const std::string& path) {
                       WriteSound(path, SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 250'000);
                     },
                     250'000, "sans réglages de Carvelo ; sa pleine échelle est prise pour ±10 V"},
        SnapshotFile{"amplified_carvelo_wav",
                     [](const std::string& path) {
                       WriteSignalFile(path + ".wav", Snapshot());
                       fs::rename(path + ".wav", path);
                       // Sample 777's word one above a code at 8 bits.
                       std::fstream file(path, std::ios::in | std::ios::out | std::ios::binary);
                       // The first 64 KiB are enough to reach the data chunk of a snapshot.
                       std::string head(65536, '\0');
                       file.read(head.data(), head.size());
                       // Cue points name the data chunk too: its size tells it.
                       const std::size_t data =
                           head.find(std::string("data\x80\x1A\x06\x00", 8)) + 8;
                       // Two bytes per sample: the write lands on the first byte of sample 777's
                       // word.
                       file.seekp(static_cast<std::streamoff>(data + 2 * 777));
                       file.put('\x01');
                     },
                     SampleCount, "(l'échantillon 777 vaut "}),
    [](const auto& info) { return info.param.name; });

// A recording longer than the table: 12-bit codes of a slow sine with noise,
// clipped now and then, and a gap every 40 samples or so, far more than a
// snapshot's list holds, and one after the last sample.
struct Recording {
  // The codes, the gaps among them and the sum of their periods.
  std::vector<std::uint16_t> codes;
  std::vector<PacingGap> gaps;
  std::int64_t lost = 0;
};

// Seeded with 7, so every call with the same count gives the same recording.
Recording Record(std::uint64_t count) {
  std::mt19937 random(7);
  Recording made;
  made.codes.resize(count);
  for (std::uint64_t k = 0; k < count; ++k) {
    // The wave runs from 2048 − 2300 to 2048 + 2300, that is −252 to 4348. With noise of −20 to
    // +20 (random() % 41 − 20), the clamp to 0..4095 clips near each peak.
    const double wave = 2048 + 2300 * std::sin(static_cast<double>(k) / 5000.0);
    made.codes[k] = static_cast<std::uint16_t>(
        std::clamp(wave + static_cast<double>(random() % 41) - 20, 0.0, 4095.0));
  }
  // Steps of 1 to 80 samples, about 40 on average, so 1,234,567 samples give some thirty thousand
  // gaps. One gap in twenty loses 5000 periods, the others 1.
  for (std::uint64_t k = 1 + random() % 80; k < count; k += 1 + random() % 80) {
    made.gaps.push_back({k, random() % 20 == 0 ? 5000 : 1});
    made.lost += made.gaps.back().periods;
  }
  // And periods lost after the last sample.
  made.gaps.push_back({count, 3});
  made.lost += 3;
  return made;
}

// Its settings lines, as a snapshot's but for the count and the gaps.
std::vector<std::string> RecordingSettings(const Recording& made) {
  // The settings of Sample(1, 1) at 50,000 Hz with one hour measured. Only the samples and gaps
  // lines are then rewritten for the recording.
  StoredSignal signal = Sample(1, 1);
  signal.frequency = 50'000;
  signal.report = MakeOperationReport(50'000, std::chrono::nanoseconds(3'600'000'000'000));
  signal.report->lostPeriods = made.lost;
  signal.report->clockPpm = 1.5;
  signal.trigger = TriggerMark{Slope::Rising, 2.5, 250'000};
  std::vector<std::string> lines = SettingsLines(signal);
  for (std::string& line : lines) {
    // The count line becomes the recording's own, e.g. "samples: 1234567".
    if (line.starts_with("samples:")) line = "samples: " + std::to_string(made.codes.size());
    if (line.starts_with("gaps:")) {
      for (const PacingGap& gap : made.gaps) {
        // Each gap is appended as " index:periods", in the recording's order.
        line += ' ' + std::to_string(gap.index) + ':' + std::to_string(gap.periods);
      }
    }
  }
  return lines;
}

// Little-endian, low byte first: Little(0x1234, 2) gives the bytes 0x34 then 0x12.
std::string Little(std::uint64_t value, int bytes) {
  std::string text;
  for (int i = 0; i < bytes; ++i) text += static_cast<char>(value >> (8 * i) & 0xFF);
  return text;
}

// A WAV of the recording, or an RF64 (its sizes in its ds64 chunk), its
// settings in the comment before or after the samples.
std::string WavOf(const Recording& made, bool rf64, bool commentAfter) {
  std::string comment;
  for (const std::string& line : RecordingSettings(made)) comment += line + '\n';
  // The comment is NUL-terminated, then padded to an even size, since RIFF chunks are
  // word-aligned.
  comment += '\0';
  if (comment.size() % 2 != 0) comment += '\0';
  // The LIST size counts "INFO" (4), the ICMT header (8) and the padded comment.
  const std::string list = "LIST" + Little(4 + 8 + comment.size(), 4) + "INFO" + "ICMT" +
                           Little(comment.size(), 4) + comment;
  const std::uint64_t dataBytes = 2 * made.codes.size();
  // RF64 puts 0xFFFFFFFF in the 32-bit size; the real size goes in ds64.
  std::string data = "data" + Little(rf64 ? 0xFFFFFFFF : dataBytes, 4);
  for (const std::uint16_t code : made.codes) {
    // 12-bit codes become signed 16-bit words: code 0 gives −2048·16 = −32768, 2048 gives 0, 4095
    // gives 32752.
    data += Little(static_cast<std::uint16_t>((code - 2048) * 16), 2);
  }
  // PCM, mono, 50,000 Hz, 100,000 bytes a second, 2-byte frames, 16 bits.
  const std::string format = "fmt " + Little(16, 4) + Little(1, 2) + Little(1, 2) +
                             Little(50'000, 4) + Little(100'000, 4) + Little(2, 2) + Little(16, 2);
  std::string body = format + (commentAfter ? data + list : list + data);
  if (rf64) {
    // The RF64 size counts "WAVE" (4), the ds64 header (8), its 28 bytes and the body.
    const std::uint64_t riffSize = 4 + 8 + 28 + body.size();
    // ds64 holds the RIFF size, the data size and the sample count in 64 bits, then a table length
    // of 0.
    body = "ds64" + Little(28, 4) + Little(riffSize, 8) + Little(dataBytes, 8) +
           Little(made.codes.size(), 8) + Little(0, 4) + body;
    return "RF64" + Little(0xFFFFFFFF, 4) + "WAVE" + body;
  }
  // The RIFF size counts "WAVE" and the body after it.
  return "RIFF" + Little(4 + body.size(), 4) + "WAVE" + body;
}

// The recording as Carvelo's CSV, the settings known only at the end after
// the rows when `endLines`.
std::string CsvOf(const Recording& made, bool endLines) {
  std::string header;
  std::string end;
  for (const std::string& line : RecordingSettings(made)) {
    // Only the lines known once a recording has ended go after the rows; every other setting stays
    // in the header.
    const bool atEnd =
        endLines && (line.starts_with("duration_s") || line.starts_with("lost_periods") ||
                     line.starts_with("gaps") || line.starts_with("clock_ppm"));
    (atEnd ? end : header) += "# " + line + '\n';
  }
  std::string text = header + "index,time_s,code,volts\n";
  // The same arguments as the Sample(1, 1) behind RecordingSettings, so the volts agree with the
  // settings' scale.
  const SignalScale scale = ScaleOf(1, 1);
  auto gap = made.gaps.begin();
  std::int64_t lost = 0;
  char number[64];
  for (std::uint64_t k = 0; k < made.codes.size(); ++k) {
    // Gaps are walked in step with the rows. A gap at index k adds its periods before row k's
    // time, so later rows are shifted by every period lost so far.
    if (gap != made.gaps.end() && gap->index == k) lost += gap++->periods;
    text += std::to_string(k) + ',';
    text.append(
        number,
        std::to_chars(number, number + 64,
                      static_cast<double>(static_cast<std::int64_t>(k) + lost - 250'000) / 50'000,
                      std::chars_format::fixed)
            .ptr);
    text += ',' + std::to_string(made.codes[k]) + ',';
    text.append(number, std::to_chars(number, number + 64, scale.Volts(made.codes[k]),
                                      std::chars_format::fixed)
                            .ptr);
    text += '\n';
  }
  // The end lines come after every row.
  return text + end;
}

struct LongFile {
  std::string name;
  std::function<std::string(const Recording&)> text;
  friend void PrintTo(const LongFile& file, std::ostream* out) { *out << file.name; }
};

class LongRecording : public SignalFileTest, public ::testing::WithParamInterface<LongFile> {
 protected:
  // Built once and shared by every case of both suites, rather than generating 1,234,567 samples
  // per test.
  static const Recording& Made() {
    static const Recording made = Record(1'234'567);
    return made;
  }
};

// Every sample, every gap (some forty thousand) and every setting of a
// recording six times the table's length come back, whatever the layout.
TEST_P(LongRecording, GivesBackEverySampleGapAndSetting) {
  const std::string path = WriteText("recording", GetParam().text(Made()));
  std::vector<std::uint64_t> reported;
  const std::unique_ptr<LongSignal> signal =
      OpenLongSignal(path, [&](std::uint64_t done, std::uint64_t total) {
        // Percent done; a total of 0 is reported as 0 rather than divided by.
        reported.push_back(total == 0 ? 0 : done * 100 / total);
        return true;
      });
  ASSERT_EQ(signal->Count(), Made().codes.size());
  const std::vector<std::uint16_t> codes = AllCodes(*signal);
  EXPECT_TRUE(codes == Made().codes);
  ExpectPyramidOf(*signal, codes);
  EXPECT_EQ(signal->Times().GapsAmong(0, codes.size() + 1), Made().gaps);
  const LongSignalDetails& details = signal->Details();
  EXPECT_EQ(details.frequency, 50'000u);
  EXPECT_EQ(details.report->lostPeriods, Made().lost);
  EXPECT_EQ(details.report->clockPpm, 1.5);
  EXPECT_EQ(details.trigger, (TriggerMark{Slope::Rising, 2.5, 250'000}));
  EXPECT_EQ(details.notice, "");
  // The percentage never goes down and ends at 100.
  EXPECT_TRUE(std::is_sorted(reported.begin(), reported.end()));
  EXPECT_EQ(reported.back(), 100u);

  // Without the pass, the start reads at once.
  const std::unique_ptr<LongSignal> peeked = PeekLongSignal(path);
  EXPECT_EQ(peeked->Count(), Made().codes.size());
  std::vector<std::uint16_t> first(5000);
  // Only the first 5000 samples are read and compared.
  peeked->Read(0, first);
  EXPECT_TRUE(std::equal(first.begin(), first.end(), Made().codes.begin()));
}

class CutLongRecording : public LongRecording {};

// Cut anywhere past its settings, a recording keeps what it has before the
// cut: its settings, the samples that are whole and the gaps among them, and
// says so.
TEST_P(CutLongRecording, KeepsWhatItHas) {
  const std::string text = GetParam().text(Made());
  // Past the settings at the start, short of any at the end.
  const std::size_t cut = text.size() * 3 / 5 + 1;
  const std::string path = WriteText("recording", text.substr(0, cut));
  const std::unique_ptr<LongSignal> signal = OpenLongSignal(path);
  const std::uint64_t kept = signal->Count();
  // More than 100,000 samples kept, and fewer than all, shows the cut fell well inside the
  // samples.
  ASSERT_GT(kept, 100'000u);
  ASSERT_LT(kept, Made().codes.size());
  const std::vector<std::uint16_t> codes = AllCodes(*signal);
  EXPECT_TRUE(std::equal(codes.begin(), codes.end(), Made().codes.begin()));
  ExpectPyramidOf(*signal, codes);
  std::vector<PacingGap> before;
  for (const PacingGap& gap : Made().gaps) {
    if (gap.index < kept) before.push_back(gap);
  }
  // An upper bound of all ones takes every gap the signal holds.
  EXPECT_EQ(signal->Times().GapsAmong(0, ~std::uint64_t{0}), before);
  // The origin comes from the settings, which the cut leaves whole.
  EXPECT_EQ(signal->Details().origin, "simulated square:50:2.5");
  EXPECT_NE(signal->Details().notice.find(std::to_string(kept) + " échantillons lisibles sur les " +
                                          std::to_string(Made().codes.size()) + " annoncés"),
            std::string::npos)
      << signal->Details().notice;
}

// Named so that both suites use the same layouts.
const LongFile WavSettingsFirst{"wav_settings_before_the_samples",
                                [](const Recording& made) { return WavOf(made, false, false); }};
const LongFile Rf64{"rf64", [](const Recording& made) { return WavOf(made, true, false); }};
const LongFile Csv{"csv", [](const Recording& made) { return CsvOf(made, false); }};

INSTANTIATE_TEST_SUITE_P(
    Layouts, LongRecording,
    ::testing::Values(WavSettingsFirst, Rf64, Csv,
                      LongFile{"wav_settings_after_the_samples",
                               [](const Recording& made) { return WavOf(made, false, true); }},
                      LongFile{"csv_settings_at_the_end",
                               [](const Recording& made) { return CsvOf(made, true); }}),
    [](const auto& info) { return info.param.name; });

// Only layouts with their settings first are cut; settings at the end would be lost with the cut.
INSTANTIATE_TEST_SUITE_P(SettingsFirst, CutLongRecording,
                         ::testing::Values(WavSettingsFirst, Rf64, Csv),
                         [](const auto& info) { return info.param.name; });

TEST_F(SignalFileTest, LongSignalPassStopsWhenAskedTo) {
  // 3,000,000 samples, with the comment after them.
  const std::string path = WriteText("recording.wav", WavOf(Record(3'000'000), false, true));
  int calls = 0;
  // The callback agrees once and refuses on its second call; PassCancelled is thrown and the count
  // of 2 shows no call came after the refusal.
  EXPECT_THROW(OpenLongSignal(path, [&](std::uint64_t, std::uint64_t) { return ++calls < 2; }),
               PassCancelled);
  EXPECT_EQ(calls, 2);
}

// Opened as the stored signal, a recording longer than the table keeps its
// first samples in the table and the whole of it as their source, the notice
// calling the table an excerpt; a snapshot is its own whole; a cancelled
// pass leaves nothing.
TEST_F(SignalFileTest, OpenedFileLongerThanTheTableIsKeptWholeBesideItsExcerpt) {
  const Recording made = Record(1'234'567);
  // Both a WAV with its comment after the samples and an RF64 with its comment before them.
  for (const auto& [name, text] : {std::pair{"recording.wav", WavOf(made, false, true)},
                                   std::pair{"recording-rf64.wav", WavOf(made, true, false)}}) {
    SCOPED_TRACE(name);
    const StoredSignal signal = OpenSignalFile(WriteText(name, text));
    ASSERT_NE(signal.source, nullptr);
    EXPECT_EQ(signal.source->Count(), made.codes.size());
    EXPECT_TRUE(signal.source->Scanned());
    // The table past its settings words holds the recording's first samples.
    EXPECT_TRUE(std::equal(signal.table.begin() + FirstSampleIndex, signal.table.end(),
                           made.codes.begin()));
    std::vector<PacingGap> among;
    std::int64_t lost = 0;
    for (const PacingGap& gap : made.gaps) {
      // The gaps are in increasing order, so the first one at or past SampleCount ends the ones
      // the table keeps.
      if (gap.index >= SampleCount) break;
      among.push_back(gap);
      lost += gap.periods;
    }
    ASSERT_TRUE(signal.report.has_value());
    EXPECT_EQ(signal.report->gaps, among);
    EXPECT_EQ(signal.report->lostPeriods, lost);
    EXPECT_EQ(signal.frequency, 50'000u);
    EXPECT_NE(signal.notice.find("le signal gardé en est un extrait, ses 200000 premiers "
                                 "échantillons sur 1234567 ; le tracé le montre en entier"),
              std::string::npos)
        << signal.notice;
    // The notice calls the table an excerpt, not a file of which only the first samples were read.
    EXPECT_EQ(signal.notice.find("seuls les"), std::string::npos) << signal.notice;
  }

  const std::string snapshot = Path("snapshot.wav");
  WriteSignalFile(snapshot, Snapshot());
  const StoredSignal whole = OpenSignalFile(snapshot);
  // A snapshot fits the table, so it carries no source.
  EXPECT_EQ(whole.source, nullptr);
  EXPECT_EQ(whole.table, Snapshot().table);

  // A refusal from the callback leaves no signal; the exception is thrown.
  EXPECT_THROW(OpenSignalFile(WriteText("again.wav", WavOf(made, false, true)),
                              [](std::uint64_t, std::uint64_t) { return false; }),
               PassCancelled);
}

// A stretch saved from a long recording reads back as a recording of its
// own: its samples, the gaps among them moved to its first sample (one just
// before it left out), the settings kept, in either format.
TEST_F(SignalFileTest, SavedStretchReadsBackAsARecordingOfItsOwn) {
  const Recording made = Record(1'234'567);
  const std::unique_ptr<LongSignal> whole =
      OpenLongSignal(WriteText("whole.wav", WavOf(made, false, true)));
  // From a sample right after a gap, to past a block of the writer's.
  const std::uint64_t first = made.gaps[10].index;
  const std::uint64_t end = first + 1'100'000;
  for (const auto& [name, format] :
       {std::pair{"part.wav", SignalFormat::Wav}, std::pair{"part.csv", SignalFormat::Csv},
        std::pair{"tableur.csv", SignalFormat::SpreadsheetCsv}}) {
    SCOPED_TRACE(name);
    WriteRangeFile(Path(name), *whole, first, end, format);
    const std::unique_ptr<LongSignal> part = OpenLongSignal(Path(name));
    ASSERT_EQ(part->Count(), end - first);
    const std::vector<std::uint16_t> codes = AllCodes(*part);
    EXPECT_TRUE(std::equal(codes.begin(), codes.end(), made.codes.begin() + first));
    std::vector<PacingGap> expected;
    for (const PacingGap& gap : made.gaps) {
      // Only gaps strictly inside (first, end), shifted so the stretch's first sample is index 0.
      if (gap.index > first && gap.index < end)
        expected.push_back({gap.index - first, gap.periods});
    }
    EXPECT_EQ(part->Times().GapsAmong(0, part->Count()), expected);
    EXPECT_EQ(part->Details().frequency, 50'000u);
    EXPECT_EQ(part->Details().rangeFactor, whole->Details().rangeFactor);
    EXPECT_EQ(part->Details().resolutionFactor, whole->Details().resolutionFactor);
  }
  // An empty range, 5 to 5, is refused and leaves no file.
  EXPECT_THROW(WriteRangeFile(Path("none.wav"), *whole, 5, 5, SignalFormat::Wav), SignalFileError);
  EXPECT_FALSE(std::filesystem::exists(Path("none.wav")));
  EXPECT_THROW(WriteRangeFile(Path("stopped.wav"), *whole, 0, 1000, SignalFormat::Wav,
                              [](std::uint64_t, std::uint64_t) { return false; }),
               PassCancelled);
  // Four entries: whole.wav and the three stretches. Neither the refused write nor the cancelled
  // one left anything.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(Path("")),
                          std::filesystem::directory_iterator()),
            4);
}

struct BadRecording {
  std::string name;
  std::string from;
  std::string to;
  std::string message;
  friend void PrintTo(const BadRecording& bad, std::ostream* out) { *out << bad.name; }
};

class LongRecordingInError : public SignalFileTest,
                             public ::testing::WithParamInterface<BadRecording> {};

// Settings that do not hold for the recording's own count are refused with
// their line, as a snapshot's are.
TEST_P(LongRecordingInError, IsRefusedWithTheLineAtFault) {
  // 300,000 samples, with every setting in the header.
  Recording made = Record(300'000);
  std::string text = CsvOf(made, false);
  const BadRecording& bad = GetParam();
  // Only the first occurrence is edited. The samples line comes before the rows, so "\n1000,"
  // lands on the row of index 1000.
  text.replace(text.find(bad.from), bad.from.size(), bad.to);
  const std::string path = WriteText("recording.csv", text);
  try {
    OpenLongSignal(path);
    FAIL() << "read without complaint";
  } catch (const SignalFileError& failure) {
    EXPECT_NE(std::string(failure.what()).find(bad.message), std::string::npos) << failure.what();
  }
}

// Each case turns one setting or row wrong for the count, e.g. "samples: 290000" leaves gaps
// listed past sample 290,000, and checks the line number and text of the refusal.
INSTANTIATE_TEST_SUITE_P(
    Settings, LongRecordingInError,
    ::testing::Values(
        BadRecording{"gap_past_the_samples", "samples: 300000", "samples: 290000",
                     "ligne 12 : réglage « gaps » incorrect"},
        BadRecording{"trigger_past_the_samples", "samples: 300000", "samples: 250000",
                     "ligne 15 : réglage « trigger_index » incorrect : « 250000 » (de 0 à 249999)"},
        BadRecording{"no_count", "samples: 300000", "samples: 0",
                     "ligne 7 : réglage « samples » incorrect"},
        BadRecording{"gap_far_past_the_samples", "gaps: ", "gaps: 2000000:1 ",
                     "« 2000000:1 » (indice de 1 à 300000)"},
        BadRecording{"gaps_out_of_order", "gaps: ", "gaps: 299999:1 ", "(indices croissants)"},
        BadRecording{"row_in_error", "\n1000,", "\n1000,x,", "4 colonnes attendues"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace carvelo
