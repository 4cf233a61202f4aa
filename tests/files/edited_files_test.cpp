/*
 * Checks how ReadSignalFile treats Carvelo's CSV and WAV files once another tool has changed them,
 * and foreign files, by what it keeps, what it assumes instead and the French notice it gives. The
 * EditedFile fixture writes WAVs through libsndfile with or without Carvelo's settings as their
 * comment, and splits a written CSV into lines so a test can alter or drop some and write them
 * back. Each test builds one altered file, reads it, and compares the StoredSignal's table,
 * origin, frequency and notice. Parameter tables drive the mismatched WAVs and the range of file
 * dates.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "files/settings.h"
#include "files/signal_file.h"
#include "signal/time_stamp.h"
#include "signal_file_fixture.h"

namespace carvelo {
namespace {

// Carvelo's files after another tool had them: opened as what they have
// become, the notice saying what was assumed or taken, and why.
class EditedFile : public SignalFileTest {
 protected:
  // A WAV with Carvelo's settings for Sample(1, 16) in its comment, unless
  // `comment` is false, and the given shape and samples.
  void WriteWav(const std::string& name, int rate, int channels, int format,
                const std::vector<short>& words, bool comment = true) {
    std::string settings;
    for (const std::string& line : SettingsLines(Sample(1, 16))) settings += line + "\n";
    SF_INFO info{};
    info.samplerate = rate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(Path(name).c_str(), SFM_WRITE, &info);
    // Inside this void helper a failed ASSERT returns from WriteWav alone, not from the test;
    // sf_strerror(nullptr) reports why the open failed.
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    if (comment) sf_set_string(file, SF_STR_COMMENT, settings.c_str());
    // sf_writef_short counts frames, not words, so the word count is divided by the channels: a
    // stereo case passes 2 × SampleCount interleaved words for SampleCount frames.
    sf_writef_short(file, words.data(), static_cast<sf_count_t>(words.size()) / channels);
    sf_close(file);
  }

  // The CSV's lines, one of them changed by `edit`.
  std::vector<std::string> CsvLines(const std::string& name) const {
    std::istringstream text(ReadText(name));
    std::vector<std::string> lines;
    // getline drops each "\n", which WriteLines puts back; a "\r" before it would stay inside the
    // line.
    for (std::string line; std::getline(text, line);) lines.push_back(line);
    return lines;
  }
  void WriteLines(const std::string& name, const std::vector<std::string>& lines,
                  std::size_t count) const {
    std::string text;
    // A count below lines.size() keeps only the first lines, as the cut CSV does with its header
    // and 1000 rows.
    for (std::size_t i = 0; i < count; ++i) text += lines[i] + "\n";
    WriteText(name, text);
  }
};

// 16-bit words of Sample(1, 16): each 8-bit code moved to the high byte.
std::vector<short> SampleWords(std::size_t count = SampleCount) {
  const StoredSignal signal = Sample(1, 16);
  std::vector<short> words(count);
  for (std::size_t k = 0; k < count; ++k) {
    // k % SampleCount repeats the table when more words are asked than it holds. Code c becomes (c
    // − 128) × 256, so code 0 gives −32768 and code 255 gives 32512, and every word has a zero low
    // byte.
    words[k] = static_cast<short>((signal.table[FirstSampleIndex + k % SampleCount] - 128) * 256);
  }
  return words;
}

TEST_F(EditedFile, WavThatLostItsCommentSaysWhatItIsTakenFor) {
  // The last argument leaves the comment out, so the file has no settings at all.
  WriteWav("copy.wav", 40'000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, SampleWords(), false);
  const StoredSignal read = ReadSignalFile(Path("copy.wav"));
  EXPECT_EQ(read.origin, "imported copy.wav");
  // Resolution factor 1 is the 12-bit signal on ±10 V that the notice names.
  EXPECT_EQ(read.table[ResolutionFactorIndex], 1);
  EXPECT_EQ(read.notice,
            "« copy.wav » : sans réglages de Carvelo ; sa pleine échelle est prise pour ±10 V, "
            "en signal de 12 bits à 40000 Hz");
}

struct Mismatch {
  std::string name;
  int rate;
  int channels;
  int format;
  std::size_t frames;
  std::string why;
  friend void PrintTo(const Mismatch& mismatch, std::ostream* out) { *out << mismatch.name; }
};

class EditedWav : public EditedFile, public ::testing::WithParamInterface<Mismatch> {};

TEST_P(EditedWav, WhoseSamplesNoLongerMatchItsSettingsOpensAsAForeignSound) {
  const Mismatch& mismatch = GetParam();
  std::vector<short> words = SampleWords(mismatch.frames * mismatch.channels);
  // Adding 1 sets word 7's low byte, so it is no longer some code × 256 and cannot come from an
  // 8-bit code.
  if (mismatch.name == "amplified") words[7] = static_cast<short>(words[7] + 1);
  WriteWav("s.wav", mismatch.rate, mismatch.channels, mismatch.format, words);

  const StoredSignal read = ReadSignalFile(Path("s.wav"));

  // Factors 1 and 1 are what a foreign sound is read with, whatever the comment's settings said.
  EXPECT_EQ(read.table[RangeFactorIndex], 1);
  EXPECT_EQ(read.table[ResolutionFactorIndex], 1);
  EXPECT_EQ(read.origin, "imported s.wav");
  // The rate comes from the file itself, so the resampled case reads 44100.
  EXPECT_EQ(read.frequency, static_cast<std::uint32_t>(mismatch.rate));
  EXPECT_NE(read.notice.find("« s.wav » : ses réglages de Carvelo ne correspondent plus à ses "
                             "échantillons (" +
                             mismatch.why +
                             ") : lu comme un son quelconque ; sa pleine "
                             "échelle est prise pour ±10 V"),
            std::string::npos)
      << read.notice;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EditedWav,
    ::testing::Values(Mismatch{"resampled", 44'100, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                               SampleCount,
                               "44100 Hz au lieu des 40000 de rate_hz : rééchantillonné"},
                      Mismatch{"trimmed", 40'000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1000,
                               "1000 échantillons au lieu de 200000 : coupé ou allongé"},
                      Mismatch{"amplified", 40'000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16,
                               SampleCount,
                               "l'échantillon 7 vaut " + std::to_string(SampleWords(8)[7] + 1) +
                                   ", qui n'est pas un code de 8 bits : amplifié ou retouché"},
                      Mismatch{"stereo", 40'000, 2, SF_FORMAT_WAV | SF_FORMAT_PCM_16, SampleCount,
                               "2 canaux au lieu d'un"},
                      Mismatch{"float", 40'000, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, SampleCount,
                               "des échantillons qui ne sont plus en PCM 16 bits"}),
    [](const auto& info) { return info.param.name; });

TEST_F(EditedFile, WavCutShortSaysItIsTruncated) {
  WriteSignalFile(Path("s.wav"), Sample(1, 16));
  // Cutting the file leaves its header announcing 200000 samples while fewer bytes of them remain.
  std::filesystem::resize_file(Path("s.wav"), 100'000);
  WriteWav("foreign.wav", 40'000, 1, SF_FORMAT_WAV | SF_FORMAT_PCM_16, SampleWords(), false);
  std::filesystem::resize_file(Path("foreign.wav"), 100'044);

  // The Carvelo file and the one without settings must both report the truncation and the count of
  // samples still readable.
  for (const std::string name : {"s.wav", "foreign.wav"}) {
    const StoredSignal read = ReadSignalFile(Path(name));
    EXPECT_NE(read.notice.find("le son est tronqué : "), std::string::npos) << read.notice;
    EXPECT_NE(read.notice.find(" échantillons lisibles sur les 200000 annoncés"), std::string::npos)
        << read.notice;
  }
}

// ±5 V at 8 bits: 0.0390625 V a step. Header lines 1 to 10, sample k on line
// 11 + k.
TEST_F(EditedFile, CsvWhoseVoltsWereEditedKeepsTheVoltsAndSaysSo) {
  const StoredSignal written = Sample(2, 16);
  WriteSignalFile(Path("s.csv"), written);
  std::vector<std::string> lines = CsvLines("s.csv");
  const auto setVolts = [&](std::size_t sample, const std::string& volts) {
    // Ten settings, then the column names.
    std::string& line = lines[11 + sample];
    // Everything up to the last comma is kept, so only the volts column, the last one, changes.
    line = line.substr(0, line.rfind(',') + 1) + volts;
  };
  // Less than half a step off, as a spreadsheet that rounds leaves it.
  setVolts(3, std::to_string(-5 + written.table[FirstSampleIndex + 3] * 0.0390625 + 0.015));
  setVolts(5, "1");
  setVolts(9, "9");
  WriteLines("s.csv", lines, lines.size());

  const StoredSignal read = ReadSignalFile(Path("s.csv"));

  StoredSignal expected = written;
  // 1 V is (1 + 5) / 0.0390625 = 153.6 steps, rounded to code 154.
  expected.table[FirstSampleIndex + 5] = 128 + 26;
  // 9 V is past +5 V, so it takes the top code, 255.
  expected.table[FirstSampleIndex + 9] = 255;
  EXPECT_TRUE(read.table == expected.table);
  EXPECT_EQ(read.notice,
            "« s.csv » : 2 tensions ne correspondent plus à leur code (ligne 17 la première) : "
            "les tensions sont gardées, au calibre ±5 V sur 8 bits");
}

TEST_F(EditedFile, CsvWithRowsRemovedOpensAsAForeignCsvAndTrailingBlankLinesAreNothing) {
  WriteSignalFile(Path("s.csv"), Sample(1, 16));
  const std::vector<std::string> lines = CsvLines("s.csv");
  // The trailing lines, one holding only "\r", must not count as rows or change the table.
  WriteText("blank.csv", ReadText("s.csv") + "\n\r\n\n");
  // 11 header lines plus 1000 rows: the settings still announce 200000 samples.
  WriteLines("cut.csv", lines, 11 + 1000);

  const StoredSignal blank = ReadSignalFile(Path("blank.csv"));
  EXPECT_TRUE(blank.table == Sample(1, 16).table);
  EXPECT_EQ(blank.notice, "");

  const StoredSignal cut = ReadSignalFile(Path("cut.csv"));
  // The header's rate is kept though the file is read as a foreign CSV at 12 bits on ±10 V.
  EXPECT_EQ(cut.frequency, 40'000u);
  EXPECT_EQ(cut.table[ResolutionFactorIndex], 1);
  EXPECT_EQ(cut.notice,
            "« cut.csv » : ses lignes ne sont plus les 200000 échantillons que dit son en-tête "
            "(1000 lignes) ; lu comme un CSV de tensions quelconque, ses colonnes time_s et "
            "volts en signal de 12 bits sur ±10 V à 40000 Hz ; 1000 échantillons, répétés pour "
            "remplir les 200000 du signal");
}

// A row numbered far past the table, in a file taken on a trigger: its time
// is read as written, never made from an index that would overflow.
TEST_F(EditedFile, CsvRowNumberedPastAnyIndexOpensAsRenumbered) {
  StoredSignal triggered = Sample(1, 16);
  triggered.trigger = TriggerMark{Slope::Rising, 2.5, 20'000};
  WriteSignalFile(Path("s.csv"), triggered);
  std::vector<std::string> lines = CsvLines("s.csv");
  // A file taken on a trigger may have more header lines, so the header is counted from the end.
  const std::size_t header = lines.size() - SampleCount;
  // Row 2's index "2" becomes 2^63, one past the largest 64-bit signed value.
  lines[header + 2].replace(0, 1, "9223372036854775808");
  WriteLines("far.csv", lines, lines.size());

  const StoredSignal far = ReadSignalFile(Path("far.csv"));
  // The notice names the one-based line, header + 3, of that row.
  EXPECT_NE(far.notice.find("(ligne " + std::to_string(header + 3) +
                            ", index 9223372036854775808 au lieu de 2)"),
            std::string::npos)
      << far.notice;
  EXPECT_EQ(far.frequency, 40'000u);
}

// A foreign file takes its modification time for its acquisition's, unless
// the clock cannot hold it: then the time it was read, and a word.
struct FileDate {
  std::string name;
  std::int64_t modified;
  // Empty for the time of reading.
  std::string acquiredAt;
  friend void PrintTo(const FileDate& date, std::ostream* out) { *out << date.name; }
};

class ForeignFileDate : public SignalFileTest, public ::testing::WithParamInterface<FileDate> {};

TEST_P(ForeignFileDate, IsKeptOnlyWhereTheClockHoldsIt) {
  const FileDate& date = GetParam();
  const std::string path = WriteText("volts.csv", "volts\n1\n-1\n");
  // Both the access and the modification time are set to the case's second.
  const timespec times[2] = {{date.modified, 0}, {date.modified, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
  // The timestamps bracket the read; strings of this fixed UTC form sort in time order, so plain
  // comparisons hold.
  const std::string before = UtcTimestamp(std::chrono::system_clock::now());

  const StoredSignal read = ReadSignalFile(path);

  const std::string after = UtcTimestamp(std::chrono::system_clock::now());
  const std::string remark = "sa date de modification (";
  if (date.acquiredAt.empty()) {
    EXPECT_GE(read.acquiredAt, before);
    EXPECT_LE(read.acquiredAt, after);
    EXPECT_NE(read.notice.find("est hors de ce que Carvelo sait dater (de 1677-09-21T00:12:44Z à "
                               "2262-04-11T23:47:16Z) : la date de sa lecture la remplace"),
              std::string::npos)
        << read.notice;
  } else {
    EXPECT_EQ(read.acquiredAt, date.acquiredAt);
    // A date within range must bring no remark about the modification date.
    EXPECT_EQ(read.notice.find(remark), std::string::npos) << read.notice;
  }
}

// 9223372036 s is the last whole second of the range shown in the notice; one second more, or the
// year 2300, falls outside it and is replaced by the time of reading.
INSTANTIATE_TEST_SUITE_P(Table, ForeignFileDate,
                         ::testing::Values(FileDate{"in_1990", 631'152'000, "1990-01-01T00:00:00Z"},
                                           FileDate{"last_second_held", 9'223'372'036,
                                                    "2262-04-11T23:47:16Z"},
                                           FileDate{"a_second_later", 9'223'372'037, ""},
                                           FileDate{"in_2300", 10'413'792'000, ""}),
                         [](const auto& info) { return info.param.name; });

// A file's name goes into the "card" setting: no character of it may add a
// line, and what is written reads back.
TEST_F(EditedFile, NameWithALineBreakStaysOnItsSettingsLine) {
  // The name holds a line feed, a carriage return and two bytes that are not valid UTF-8; each
  // becomes "?" in the origin, so no new settings line can appear.
  const std::string name = "a\nrate_hz: 1\r\xE9t\xE9.csv";
  const StoredSignal foreign = ReadSignalFile(WriteText(name, "volts\n1\n-1\n"));
  EXPECT_EQ(foreign.origin, "imported a?rate_hz: 1??t?.csv");

  // Written back in both formats, the cleaned origin and the foreign CSV's 25000 Hz must read back
  // unchanged.
  for (const std::string copy : {"copy.csv", "copy.wav"}) {
    WriteSignalFile(Path(copy), foreign);
    const StoredSignal read = ReadSignalFile(Path(copy));
    EXPECT_TRUE(read.table == foreign.table) << copy;
    EXPECT_EQ(read.origin, foreign.origin) << copy;
    EXPECT_EQ(read.frequency, 25'000u) << copy;
  }
}

}  // namespace
}  // namespace carvelo
