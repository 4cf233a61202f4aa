/*
 * Checks reading and writing of signal files through WriteSignalFile and ReadSignalFile, each test
 * in the fixture's own folder. Round trips in CSV, WAV and the spreadsheet CSV cover every range
 * and resolution factor, with and without timing reports and triggers. Other tests pin the CSV
 * header, the true time of each row around gaps and triggers, the 16-bit WAV scale, and the French
 * message and line number given for each malformed file. The rest cover the first format, missing
 * files, refused writes leaving the target as it was, and foreign sounds written with libsndfile
 * and imported as 12-bit signals.
 */
#include "files/signal_file.h"

#include <gtest/gtest.h>
#include <sndfile.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "signal/signal_table.h"
#include "signal_file_fixture.h"
#include "support/pacing_gap_print.h"

namespace carvelo {
namespace {

namespace fs = std::filesystem;

struct RoundTrip {
  std::uint16_t rangeFactor;
  std::uint16_t resolutionFactor;
  // "csv", "wav", or "tableur": the CSV for French spreadsheets.
  std::string extension;
  friend void PrintTo(const RoundTrip& trip, std::ostream* out) {
    *out << trip.extension << ", range factor " << trip.rangeFactor << ", resolution factor "
         << trip.resolutionFactor;
  }
};

class SignalFileRoundTrip : public SignalFileTest,
                            public ::testing::WithParamInterface<RoundTrip> {};

TEST_P(SignalFileRoundTrip, GivesBackTheTableAndItsSettings) {
  const RoundTrip& trip = GetParam();
  StoredSignal written = Sample(trip.rangeFactor, trip.resolutionFactor);
  // With a timing report on the narrower ranges, without one on ±10 V: its
  // gaps before the second sample and before the last one, and periods
  // beyond the list's room.
  if (trip.rangeFactor > 1) {
    // Range factor 1 is ±10 V and gets no report. The gaps hold 1 + 3 + 2 = 6 periods against
    // lostPeriods 9, so 3 periods have no place.
    written.report = MakeOperationReport(40'000, std::chrono::nanoseconds(5'000'123'457));
    written.report->lostPeriods = 9;
    written.report->gaps = {{1, 1}, {777, 3}, {SampleCount - 1, 2}};
    // Zero at ranges 4 and 8, so a present 0.0 must come back distinct from an absent value.
    written.report->clockPpm = trip.rangeFactor == 2 ? -48.37 : 0.0;
  }
  // Taken on a trigger at 8 and 6 bits, at once at 12.
  if (trip.resolutionFactor == 16) written.trigger = TriggerMark{Slope::Falling, -0.625, 20'000};
  if (trip.resolutionFactor == 64) written.trigger = TriggerMark{Slope::Rising, 0.1, 180'000};
  const bool spreadsheet = trip.extension == "tableur";
  // "tableur" is written under a .csv name in SpreadsheetCsv format, so the reader has to tell the
  // two CSVs apart by their content.
  const std::string name = "signal." + (spreadsheet ? std::string("csv") : trip.extension);
  const std::string path = Path(name);

  if (spreadsheet) {
    WriteSignalFile(path, written, SignalFormat::SpreadsheetCsv);
  } else {
    WriteSignalFile(path, written);
  }
  const StoredSignal read = ReadSignalFile(path);

  EXPECT_TRUE(read.table == written.table);
  EXPECT_EQ(read.frequency, written.frequency);
  EXPECT_EQ(read.origin, written.origin);
  EXPECT_EQ(read.acquiredAt, written.acquiredAt);
  EXPECT_EQ(read.report, written.report);
  EXPECT_EQ(read.trigger, written.trigger);
  // A file in this program's own format reads without any notice.
  EXPECT_EQ(read.notice, "");
  // Nothing but the written file remains, so no temporary file was left behind.
  EXPECT_EQ(FolderContents(), std::vector<std::string>{name});
}

std::vector<RoundTrip> AllRoundTrips() {
  std::vector<RoundTrip> trips;
  // 3 formats × 4 ranges × 3 resolutions give 36 cases.
  for (const std::string extension : {"csv", "wav", "tableur"}) {
    for (const std::uint16_t range : {1, 2, 4, 8}) {
      for (const std::uint16_t resolution : {1, 16, 64}) {
        trips.push_back({range, resolution, extension});
      }
    }
  }
  return trips;
}

INSTANTIATE_TEST_SUITE_P(EachRangeResolutionAndFormat, SignalFileRoundTrip,
                         ::testing::ValuesIn(AllRoundTrips()), [](const auto& info) {
                           // For example "wav_range4_resolution16".
                           return info.param.extension + "_range" +
                                  std::to_string(info.param.rangeFactor) + "_resolution" +
                                  std::to_string(info.param.resolutionFactor);
                         });

// Each sample at its true time: two periods lost before sample 1, one before
// sample 3.
TEST_F(SignalFileTest, CsvStartsWithItsSettingsAndGivesTrueTimesAndVolts) {
  // Range factor 4 gives ±2.5 V and resolution 16 gives 8 bits: 256 codes of 5/256 V, so code 255
  // is −2.5 + 255 × 5/256 = 2.48046875. At 25000 Hz a period is 40 µs; sample 1 comes 1 + 2
  // periods in (0.00012 s) and sample 3 1 + 1 periods after sample 2 (0.00024 s). Sample 3 keeps
  // Sample's code, 3 × 7919 mod 256 = 205.
  StoredSignal signal = Sample(4, 16);
  signal.frequency = 25'000;
  signal.table[FirstSampleIndex + 1] = 0;
  signal.table[FirstSampleIndex + 2] = 255;
  signal.report = MakeOperationReport(25'000, std::chrono::nanoseconds(8'000'120'000));
  signal.report->gaps = {{1, 2}, {3, 1}};
  signal.report->clockPpm = 12.5;
  WriteSignalFile(Path("s.csv"), signal);

  std::ifstream file(Path("s.csv"));
  std::vector<std::string> lines;
  // Fifteen settings lines, then the first four rows.
  for (std::string line; lines.size() < 19 && std::getline(file, line);) lines.push_back(line);
  EXPECT_EQ(lines,
            (std::vector<std::string>{
                "# format: carvelo-signal 2", "# rate_hz: 25000", "# range_v: 2.5", "# bits: 8",
                "# range_factor: 4", "# resolution_factor: 16", "# samples: 200000",
                "# card: simulated square:50:2.5", "# acquired_at: 2026-12-15T09:30:00Z",
                "# duration_s: 8.00012", "# lost_periods: 3", "# gaps: 1:2 3:1",
                "# clock_ppm: 12.5", "# trigger: none", "index,time_s,code,volts", "0,0,0,-2.5",
                "1,0.00012,0,-2.5", "2,0.00016,255,2.48046875", "3,0.00024,205,1.50390625"}));
  // Without gaps, the line is there, empty.
  signal.report->gaps.clear();
  // With clock_ppm gone the gaps line is still the twelfth, so reading twelve lines ends on it.
  signal.report->clockPpm.reset();
  WriteSignalFile(Path("s.csv"), signal);
  std::ifstream again(Path("s.csv"));
  lines.clear();
  for (std::string line; lines.size() < 12 && std::getline(again, line);) lines.push_back(line);
  EXPECT_EQ(lines.back(), "# gaps:");
}

// A report's whole list of gaps, late in the table and of many periods each,
// makes a settings line far longer than any row: both CSVs give it back.
TEST_F(SignalFileTest, CsvKeepsEveryGapOfAFullList) {
  StoredSignal signal = Sample(1, 1);
  signal.report = MakeOperationReport(40'000, std::chrono::nanoseconds(900'000'000'000));
  // The gaps sit on the last GapListCapacity samples, so their indices are long numbers too.
  for (std::size_t i = 0; i < GapListCapacity; ++i) {
    signal.report->gaps.push_back({SampleCount - GapListCapacity + i, 123'456});
  }
  // lostPeriods equals the gaps' sum, so no period is left unplaced.
  signal.report->lostPeriods = static_cast<std::int64_t>(GapListCapacity) * 123'456;
  WriteSignalFile(Path("plain.csv"), signal);
  WriteSignalFile(Path("french.csv"), signal, SignalFormat::SpreadsheetCsv);
  // Makes sure the settings really run past 140000 bytes before anything is read back.
  ASSERT_GT(ReadText("plain.csv").find("\nindex"), std::size_t{140'000});

  for (const std::string name : {"plain.csv", "french.csv"}) {
    const StoredSignal read = ReadSignalFile(Path(name));
    EXPECT_TRUE(read.table == signal.table) << name;
    EXPECT_EQ(read.report, signal.report) << name;
  }
}

// Times count from the trigger sample, negative before it.
TEST_F(SignalFileTest, CsvOfATriggeredSignalNamesItsTriggerAndCountsTimeFromIt) {
  // No report, so nine settings lines, then trigger, trigger_index and the column names: rows
  // start at the thirteenth line.
  StoredSignal signal = Sample(1, 1);
  signal.frequency = 25'000;
  signal.trigger = TriggerMark{Slope::Rising, 2.5, 20'000};
  WriteSignalFile(Path("s.csv"), signal);

  std::ifstream file(Path("s.csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 12 + SampleCount);
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 9, lines.begin() + 12),
            (std::vector<std::string>{"# trigger: rising 2.5", "# trigger_index: 20000",
                                      "index,time_s,code,volts"}));
  // Sample 0 is 20000 periods of 40 µs before the trigger, −0.8 s; the last, 199999, is 179999
  // periods after it, 7.19996 s.
  EXPECT_TRUE(lines[12].starts_with("0,-0.8,")) << lines[12];
  EXPECT_TRUE(lines[12 + 19'999].starts_with("19999,-0.00004,")) << lines[12 + 19'999];
  EXPECT_TRUE(lines[12 + 20'000].starts_with("20000,0,")) << lines[12 + 20'000];
  EXPECT_TRUE(lines.back().starts_with("199999,7.19996,")) << lines.back();
}

// The periods lost count on either side of the trigger sample.
TEST_F(SignalFileTest, CsvOfATriggeredSignalWithGapsCountsTrueTimesFromTheTrigger) {
  StoredSignal signal = Sample(1, 1);
  signal.frequency = 25'000;
  signal.trigger = TriggerMark{Slope::Rising, 2.5, 20'000};
  signal.report = MakeOperationReport(25'000, std::chrono::nanoseconds(8'000'200'000));
  signal.report->lostPeriods = 5;
  // Three periods are lost before sample 10000 and two before 30000, 5 in all, as lostPeriods
  // says.
  signal.report->gaps = {{10'000, 3}, {30'000, 2}};
  WriteSignalFile(Path("s.csv"), signal);

  std::ifstream file(Path("s.csv"));
  std::vector<std::string> lines;
  for (std::string line; std::getline(file, line);) lines.push_back(line);
  // The report adds settings lines, so the header's length is taken from the count of rows.
  const std::size_t header = lines.size() - SampleCount;
  // Sample 0 lies 20000 + 3 periods before the trigger: 20003 × 40 µs = 0.80012 s. Sample 9999
  // lies 10001 + 3 periods before it (0.40016 s), sample 10000 only 10000 (0.4 s), and sample
  // 30000 lies 10000 + 2 after it (0.40008 s).
  EXPECT_TRUE(lines[header].starts_with("0,-0.80012,")) << lines[header];
  EXPECT_TRUE(lines[header + 9'999].starts_with("9999,-0.40016,")) << lines[header + 9'999];
  EXPECT_TRUE(lines[header + 10'000].starts_with("10000,-0.4,")) << lines[header + 10'000];
  EXPECT_TRUE(lines[header + 20'000].starts_with("20000,0,")) << lines[header + 20'000];
  EXPECT_TRUE(lines[header + 30'000].starts_with("30000,0.40008,")) << lines[header + 30'000];
  const StoredSignal read = ReadSignalFile(Path("s.csv"));
  EXPECT_EQ(read.report, signal.report);
  EXPECT_EQ(read.trigger, signal.trigger);
  EXPECT_EQ(read.notice, "");
}

TEST_F(SignalFileTest, WavCarriesItsSettingsAndSamplesOnTheFull16BitScale) {
  // At resolution 64 there are 64 codes, each 65536 / 64 = 1024 steps of the 16-bit scale: code 0
  // gives −32768, 32 gives 0 and 63 gives 31 × 1024.
  StoredSignal signal = Sample(1, 64);
  signal.table[FirstSampleIndex] = 0;
  signal.table[FirstSampleIndex + 1] = 32;
  signal.table[FirstSampleIndex + 2] = 63;
  WriteSignalFile(Path("s.wav"), signal);

  SF_INFO info{};
  SNDFILE* file = sf_open(Path("s.wav").c_str(), SFM_READ, &info);
  ASSERT_NE(file, nullptr);
  std::array<short, 3> words{};
  sf_read_short(file, words.data(), 3);
  // The settings travel as "name: value" lines in libsndfile's comment string and are checked by
  // their first 42 characters.
  const std::string comment = sf_get_string(file, SF_STR_COMMENT);
  sf_close(file);
  EXPECT_EQ(info.samplerate, 40'000);
  EXPECT_EQ(info.channels, 1);
  EXPECT_EQ(info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_16);
  EXPECT_EQ(words, (std::array<short, 3>{-32768, 0, 31 * 1024}));
  EXPECT_EQ(comment.substr(0, 42), "format: carvelo-signal 2\nrate_hz: 40000\nra");
}

// A Carvelo CSV header, with one setting changed or, given an empty value,
// left out; then the column names and `rows` good rows at 8 bits.
std::string CarveloCsv(const std::string& key = "", const std::string& value = "", int rows = 3) {
  // By default: format 1 at 25000 Hz, ±10 V, 8 bits, resolution factor 16. That makes nine
  // settings lines, with the column names as the tenth.
  const std::vector<std::pair<std::string, std::string>> settings{
      {"format", "carvelo-signal 1"},
      {"rate_hz", "25000"},
      {"range_v", "10"},
      {"bits", "8"},
      {"range_factor", "1"},
      {"resolution_factor", "16"},
      {"samples", "200000"},
      {"card", "real"},
      {"acquired_at", "2026-12-15T09:30:00Z"}};
  std::string text;
  for (const auto& [name, setting] : settings) {
    // A key given with an empty value drops its line, which is how the "absent" cases are built.
    if (name == key && value.empty()) continue;
    text += "# " + name + ": " + (name == key ? value : setting) + "\n";
  }
  text += "index,time_s,code,volts\n";
  for (int k = 0; k < rows; ++k) {
    // std::to_string writes six decimals, as in 0.000040 for the second row.
    text += std::to_string(k) + "," + std::to_string(k * 0.00004) + ",128,0\n";
  }
  return text;
}

// A Carvelo CSV of format `format` that lost `lost` periods, with `gaps` lines.
std::string Timed(const std::string& format, const std::string& gaps,
                  const std::string& lost = "10") {
  std::string text = CarveloCsv("format", format);
  // The three lines go after the nine settings, so the gaps line is the file's twelfth.
  text.insert(text.find("index"), "# duration_s: 8.0004\n# lost_periods: " + lost + "\n" + gaps);
  return text;
}

struct BadFile {
  std::string name;
  std::string content;
  std::string message;
  friend void PrintTo(const BadFile& bad, std::ostream* out) { *out << bad.name; }
};

class SignalFileBadFile : public SignalFileTest, public ::testing::WithParamInterface<BadFile> {};

TEST_P(SignalFileBadFile, IsRefusedWithWhatIsWrongAndWhere) {
  const BadFile& bad = GetParam();
  // The file is named after the case, and the message must name that path.
  const std::string path = WriteText(bad.name + ".csv", bad.content);
  try {
    ReadSignalFile(path);
    FAIL() << "read without complaint";
  } catch (const SignalFileError& failure) {
    const std::string message = failure.what();
    EXPECT_NE(message.find(path), std::string::npos) << message;
    EXPECT_NE(message.find(bad.message), std::string::npos) << message;
  }
}

std::string WithRow(std::string text, const std::string& row) {
  // Appended after CarveloCsv's three rows, the row is the file's fourteenth line.
  return text + row + "\n";
}

// A good header with trigger lines after the others.
std::string WithTrigger(const std::string& lines) {
  std::string text = CarveloCsv();
  // Inserting before the column names makes the trigger lines the tenth and eleventh.
  return text.insert(text.find("index,"), lines);
}

// Each message only has to contain its fragment and the path. duration_too_small drops
// CarveloCsv's 27-byte format line with substr(27) so that its own three lines come first. In
// columns, replacing "index" with "i" spoils the tenth line.
INSTANTIATE_TEST_SUITE_P(
    Table, SignalFileBadFile,
    ::testing::Values(
        BadFile{"empty", "", "le fichier est vide"},
        BadFile{"binary", std::string("\x01\x02\0\x03junk", 8), "format inconnu"},
        BadFile{"later_version", "# format: carvelo-signal 4\n", "format inconnu"},
        BadFile{"no_rate", CarveloCsv("rate_hz"), "réglage « rate_hz » absent"},
        // A setting in error is named with its line.
        BadFile{"rate_zero", CarveloCsv("rate_hz", "0"),
                "ligne 2 : réglage « rate_hz » incorrect : « 0 »"},
        BadFile{"range_3", CarveloCsv("range_v", "3"), "ligne 3 : réglage « range_v » incorrect"},
        BadFile{"bits_10", CarveloCsv("bits", "10"), "ligne 4 : réglage « bits » incorrect"},
        BadFile{"factor_mismatch", CarveloCsv("range_factor", "2"),
                "ligne 5 : réglage « range_factor » incorrect"},
        BadFile{"resolution_mismatch", CarveloCsv("resolution_factor", "1"),
                "ligne 6 : réglage « resolution_factor » incorrect"},
        BadFile{"samples", CarveloCsv("samples", "1000"), "ligne 7 : réglage « samples »"},
        BadFile{"no_card", CarveloCsv("card"), "réglage « card » absent"},
        BadFile{"time", CarveloCsv("acquired_at", "hier"), "ligne 9 : réglage « acquired_at »"},
        // Rounds to no nanosecond: it would be written back as 0, which no
        // reader takes.
        BadFile{"duration_too_small",
                "# format: carvelo-signal 1\n# duration_s: 0.0000000004\n# lost_periods: 0\n" +
                    CarveloCsv().substr(27),
                "réglage « duration_s » incorrect"},
        BadFile{"no_columns", "# format: carvelo-signal 1\n# rate_hz: 1\n", "absent"},
        // The second format lists the gaps wherever it gives the periods lost.
        BadFile{"no_gaps", Timed("carvelo-signal 2", ""), "réglage « gaps » absent"},
        BadFile{"gap_malformed", Timed("carvelo-signal 2", "# gaps: 12:3 40\n"),
                "« gaps » incorrect : « 40 »"},
        BadFile{"gap_of_nothing", Timed("carvelo-signal 2", "# gaps: 12:0\n"),
                "« gaps » incorrect : « 12:0 » (au moins une période)"},
        BadFile{"gaps_out_of_order", Timed("carvelo-signal 2", "# gaps: 12:3 12:1\n"),
                "« 12:1 » (indices croissants)"},
        BadFile{"gap_at_the_first_sample", Timed("carvelo-signal 2", "# gaps: 0:1\n"),
                "« 0:1 » (indice de 1 à 200000)"},
        BadFile{"gaps_over_the_count", Timed("carvelo-signal 2", "# gaps: 5:6 9:5\n"),
                "plus de périodes que lost_periods"},
        // Two counts whose sum wraps to a negative one.
        BadFile{"gaps_wrapping_past_the_count",
                Timed("carvelo-signal 2", "# gaps: 3:9223372036854775807 5:9223372036854775807\n"),
                "ligne 12 : réglage « gaps » incorrect : ses trous comptent plus de périodes que "
                "lost_periods"},
        BadFile{"lost_periods_beyond_any_duration",
                Timed("carvelo-signal 2", "# gaps:\n", "9223372036854775807"),
                "« lost_periods » incorrect : « 9223372036854775807 » (de 0 à 1000000000000)"},
        BadFile{"gaps_over_the_count_after_the_last_sample",
                Timed("carvelo-signal 2", "# gaps: 5:6 200000:5\n"),
                "plus de périodes que lost_periods"},
        BadFile{"clock_ppm", Timed("carvelo-signal 2", "# gaps:\n# clock_ppm: vite\n"),
                "« clock_ppm » incorrect"},
        BadFile{"columns", CarveloCsv().replace(CarveloCsv().find("index"), 5, "i"),
                "ligne 10 : ligne des colonnes"},
        // Header lines 1 to 10, rows from line 11.
        BadFile{"bad_time", WithRow(CarveloCsv(), "3,x,128,0"), "ligne 14 : temps incorrect"},
        BadFile{"bad_code", WithRow(CarveloCsv(), "3,0,12.5,0"), "ligne 14 : code incorrect"},
        BadFile{"wide_code", WithRow(CarveloCsv(), "3,0,256,0"),
                "ligne 14 : le code 256 ne tient pas sur 8 bits"},
        BadFile{"bad_volts", WithRow(CarveloCsv(), "3,0,1,1,5"), "ligne 14 : 4 colonnes"},
        BadFile{"no_rows", CarveloCsv("", "", 0), "aucun échantillon après ses réglages"},
        BadFile{"nan_volts", WithRow(CarveloCsv(), "3,0.00012,128,nan"),
                "ligne 14 : tension incorrecte « nan »"},
        BadFile{"edited_rows_backwards", WithRow(CarveloCsv(), "4,0,128,0"),
                "ligne 14 : le temps recule ou n'avance pas"},
        // Times a hair apart give a rate no integer holds.
        BadFile{"edited_rows_without_a_rate", CarveloCsv("", "", 0) + "0,0,128,0\n1,1e-300,128,0\n",
                "les temps de la colonne time_s ne donnent pas une fréquence de 1 à 1000000 Hz"},
        BadFile{"foreign_mixed_decimal_marks", "volts\n0.5\n0,25\n",
                "ligne 3 : « 0,25 » donne 2 colonnes, les lignes d'avant 1"},
        BadFile{"trigger_slope", WithTrigger("# trigger: sideways 2\n# trigger_index: 5\n"),
                "« trigger » incorrect : « sideways 2 »"},
        BadFile{"trigger_level_out_of_range",
                WithTrigger("# trigger: rising 10.5\n# trigger_index: 5\n"),
                "« trigger » incorrect : « rising 10.5 »"},
        BadFile{"trigger_without_level", WithTrigger("# trigger: falling\n# trigger_index: 5\n"),
                "« trigger » incorrect"},
        BadFile{"trigger_without_index", WithTrigger("# trigger: rising 2.5\n"),
                "réglage « trigger_index » absent"},
        BadFile{"trigger_index_out_of_range",
                WithTrigger("# trigger: rising 2.5\n# trigger_index: 200000\n"),
                "« trigger_index » incorrect : « 200000 » (de 0 à 199999)"},
        BadFile{"index_without_trigger", WithTrigger("# trigger: none\n# trigger_index: 5\n"),
                "« trigger_index » sans déclenchement"},
        BadFile{"foreign_three_columns", "1,2,3\n", "format inconnu : 3 colonnes"},
        BadFile{"foreign_names_only", "time,volts\n", "aucune valeur"},
        BadFile{"foreign_not_a_number", "volts\n1\nabc\n", "ligne 3 : « abc » n'est pas un nombre"},
        BadFile{"foreign_nan", "volts\n1\nNaN\n", "ligne 3 : valeur non numérique « NaN »"},
        BadFile{"foreign_time_stands", "0.1,1\n0.1,2\n", "ligne 2 : le temps n'avance pas"},
        // Anywhere, not only between the first two rows.
        BadFile{"foreign_time_backwards", "0,1\n0.001,2\n0.002,3\n0.0015,4\n",
                "ligne 4 : le temps recule : 0,0015 s après 0,002 s"},
        // A French single column whose every row also reads as rising times.
        BadFile{"foreign_two_readings", "0,5\n1,5\n2,5\n",
                "ligne 1 : se lit de deux façons : 5 V à 0 s"},
        BadFile{"foreign_unknown_separator", "sep=|\n1|2\n", "ligne 1 : séparateur « | »"},
        BadFile{"line_too_long", std::string(1'100'000, '1'),
                "ligne 1 : ligne de plus de 1048576"}),
    [](const auto& info) { return info.param.name; });

// Files written before the gaps were located open as they are: the periods
// they lost stay counted, without a place.
TEST_F(SignalFileTest, CsvOfTheFirstFormatStillOpens) {
  // No gaps line: the first format carries only the duration and the lost periods, then all 200000
  // rows, 40 µs apart.
  std::string text = CarveloCsv("", "", 0);
  text.insert(text.find("index"), "# duration_s: 8.0004\n# lost_periods: 10\n");
  for (std::size_t k = 0; k < SampleCount; ++k) {
    text += std::to_string(k) + "," + std::to_string(k * 4e-5) + ",128,0\n";
  }
  const StoredSignal read = ReadSignalFile(WriteText("old.csv", text));
  ASSERT_TRUE(read.report.has_value());
  EXPECT_EQ(read.report->lostPeriods, 10);
  EXPECT_EQ(read.report->gaps, std::vector<PacingGap>{});
  // All ten lost periods stay unplaced, since no gap holds any.
  EXPECT_EQ(UnplacedPeriods(*read.report), 10);
  EXPECT_FALSE(read.report->clockPpm.has_value());
  // The last row is read, so every row of the first format was taken.
  EXPECT_EQ(read.table[FirstSampleIndex + SampleCount - 1], 128);
}

TEST_F(SignalFileTest, MissingFileOrFolderIsRefused) {
  EXPECT_THROW(
      {
        try {
          ReadSignalFile(Path("absent.csv"));
        } catch (const SignalFileError& failure) {
          EXPECT_NE(std::string(failure.what()).find("introuvable"), std::string::npos);
          // Rethrown after its message is checked, so EXPECT_THROW still sees the exception's
          // type.
          throw;
        }
      },
      SignalFileError);
  // An empty name gives the test folder itself, which is refused too.
  EXPECT_THROW(ReadSignalFile(Path("")), SignalFileError);
}

TEST_F(SignalFileTest, WritingLeavesTheTargetAsItWasOrWhole) {
  const std::string target = WriteText("s.csv", "old");
  StoredSignal nothing = Sample(1, 1);
  // Four writes are refused: resolution factor 0, a .txt name, a missing folder, and code 256 at
  // resolution 16, whose 8 bits end at 255.
  nothing.table[ResolutionFactorIndex] = 0;
  EXPECT_THROW(WriteSignalFile(target, nothing), SignalFileError);
  EXPECT_THROW(WriteSignalFile(Path("s.txt"), Sample(1, 1)), SignalFileError);
  EXPECT_THROW(WriteSignalFile(Path("absent/s.csv"), Sample(1, 1)), SignalFileError);
  StoredSignal wide = Sample(1, 16);
  wide.table.back() = 256;
  EXPECT_THROW(WriteSignalFile(target, wide), SignalFileError);
  // After each refusal the folder holds only s.csv, still the 3 bytes of "old".
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"s.csv"});
  EXPECT_EQ(fs::file_size(target), 3u);

  // A good write then replaces the target, again leaving no other file.
  WriteSignalFile(target, Sample(1, 1));
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"s.csv"});
  EXPECT_TRUE(ReadSignalFile(target).table == Sample(1, 1).table);
}

// Sounds from other tools: first channel, -1..1 onto the 12-bit ±10 V scale,
// repeated or cut to 200000 samples, with a notice when either happens.
struct ForeignSound {
  std::string name;
  // A libsndfile major format combined with its subtype.
  int format;
  int channels;
  sf_count_t frames;
  double amplitude;
  // How far a decoded code may stray from the exact one (lossy formats).
  int tolerance;
  std::string notice;
  friend void PrintTo(const ForeignSound& sound, std::ostream* out) { *out << sound.name; }
};

double SoundValue(double amplitude, sf_count_t frame) {
  // A sine of 100 frames per period, scaled by amplitude.
  return amplitude * std::sin(2 * M_PI * static_cast<double>(frame) / 100.0);
}

class SignalFileForeignSound : public SignalFileTest,
                               public ::testing::WithParamInterface<ForeignSound> {};

TEST_P(SignalFileForeignSound, BecomesA12BitSignal) {
  const ForeignSound& sound = GetParam();
  const std::string path = Path("sound.other");
  SF_INFO info{};
  // 44100 Hz must come back as the signal's frequency.
  info.samplerate = 44'100;
  info.channels = sound.channels;
  info.format = sound.format;
  SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
  std::vector<double> frames(static_cast<std::size_t>(sound.frames * sound.channels));
  for (sf_count_t k = 0; k < sound.frames; ++k) {
    // The other channels carry the opposite, which would show.
    for (int c = 0; c < sound.channels; ++c) {
      frames[static_cast<std::size_t>(k * sound.channels + c)] =
          (c == 0 ? 1 : -1) * SoundValue(sound.amplitude, k);
    }
  }
  // Written as doubles; libsndfile converts them to the file's subtype.
  sf_writef_double(file, frames.data(), sound.frames);
  sf_close(file);

  const StoredSignal read = ReadSignalFile(path);

  // Range factor 1 and resolution 1: ±10 V at 12 bits.
  EXPECT_EQ(read.table[RangeFactorIndex], 1);
  EXPECT_EQ(read.table[ResolutionFactorIndex], 1);
  EXPECT_EQ(read.frequency, 44'100u);
  EXPECT_EQ(read.origin, "imported sound.other");
  EXPECT_NE(read.notice.find(sound.notice), std::string::npos) << read.notice;
  int worst = 0;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    // k % frames follows the repetition of short files and is just k for the 250000-frame one. The
    // range −1..1 maps onto 0..4095 by x × 2048 + 2048, clamped: at amplitude 1.5 a peak of 1.5
    // gives 5120, kept as 4095.
    const double x = SoundValue(sound.amplitude, static_cast<sf_count_t>(k) % sound.frames);
    const long exact = std::clamp(std::lround(x * 2048) + 2048, 0L, 4095L);
    worst = std::max(worst, std::abs(static_cast<int>(read.table[FirstSampleIndex + k] - exact)));
  }
  EXPECT_LE(worst, sound.tolerance);
}

// Vorbis is lossy, hence a tolerance of 40 codes against 1 for the others; each notice is a
// fragment the read notice must contain.
INSTANTIATE_TEST_SUITE_P(
    Table, SignalFileForeignSound,
    ::testing::Values(ForeignSound{"stereo_wav_repeated", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, 1000,
                                   0.9, 1,
                                   "2 canaux : seul le premier est gardé ; 1000 échantillons, "
                                   "répétés pour remplir les 200000"},
                      ForeignSound{"flac_cut", SF_FORMAT_FLAC | SF_FORMAT_PCM_16, 1, 250'000, 0.9,
                                   1, "250000 échantillons, seuls les 200000 premiers sont gardés"},
                      ForeignSound{"float_aiff_clipped", SF_FORMAT_AIFF | SF_FORMAT_FLOAT, 1,
                                   200'000, 1.5, 1,
                                   "« sound.other » : sans réglages de Carvelo ; sa pleine échelle "
                                   "est prise pour ±10 V, en signal de 12 bits à 44100 Hz"},
                      ForeignSound{"ogg_repeated", SF_FORMAT_OGG | SF_FORMAT_VORBIS, 1, 4410, 0.5,
                                   40, "4410 échantillons, répétés"}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace carvelo
