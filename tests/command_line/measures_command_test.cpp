/*
 * Exercises the measures subcommand in two layers: ParseMeasures alone, through tables of refused
 * arguments and one test of accepted forms, and then RunMeasures on signal files written into a
 * folder of the test process's own. MeasuresRun builds a constant and a sine file, runs the parsed
 * options with output captured in two string streams, and splits the printed "key: value" lines
 * for the checks. The tests then cover which figures appear and which stay empty, how --debut and
 * --fin pick samples, stretches outside the signal, gapped and triggered files, foreign CSVs and
 * the spectrum file. LongMeasures adds three-table-long CSV and WAV recordings, checked against a
 * snapshot of the same samples.
 */
#include "command_line/measures_command.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "files/recording_file.h"
#include "files/signal_file.h"
#include "signal/signal_table.h"

namespace carvelo {
namespace {

namespace fs = std::filesystem;

// Gives the tests the same short name for the parser as the record tests use.
MeasuresOptions Parse(const std::vector<const char*>& arguments) {
  return ParseMeasures(arguments);
}

struct Usage {
  std::string name;
  std::vector<const char*> arguments;
  std::string error;
  // Lets gtest print only the row's name for a failing parameter.
  friend void PrintTo(const Usage& usage, std::ostream* out) { *out << usage.name; }
};

class MeasuresUsageError : public ::testing::TestWithParam<Usage> {};

TEST_P(MeasuresUsageError, IsRefusedWithWhatIsWrong) {
  // Compares the whole message, so any change to a message's wording has to change this table too.
  EXPECT_EQ(Parse(GetParam().arguments).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, MeasuresUsageError,
    ::testing::Values(
        Usage{"no_file", {"--debut=1"}, "fichier manquant"},
        Usage{"two_files", {"a.csv", "b.wav"}, "un seul fichier, pas « b.wav »"},
        Usage{"unknown_option", {"a.csv", "--frequence=10000"}, "option inconnue « --frequence »"},
        Usage{"value_missing", {"a.csv", "--fin"}, "l'option « --fin » demande une valeur"},
        Usage{"not_seconds",
              {"a.csv", "--debut=1s"},
              "l'option « --debut » attend un nombre de secondes, pas « 1s »"},
        Usage{"two_decimal_marks",
              {"a.csv", "--fin=1,2.5"},
              "l'option « --fin » attend un nombre de secondes, pas « 1,2.5 »"},
        Usage{"option_after_the_end_of_options",
              {"--", "a.csv", "--fin=1"},
              "un seul fichier, pas « --fin=1 »"},
        Usage{"spectrum_not_csv",
              {"a.csv", "--spectre=s.txt"},
              "le spectre s'écrit en CSV : « s.txt » doit finir par .csv"}),
    [](const auto& info) { return info.param.name; });

TEST(MeasuresCommand, ReadsEachOptionInEitherFormAndEitherDecimalMark) {
  // Options may come before or after the file, and each takes either a separate value or an "="
  // value.
  const MeasuresOptions options =
      Parse({"--debut", "0,5", "s.wav", "--fin=1.25", "--spectre", "out/S.CSV"});
  EXPECT_EQ(options.error, "");
  EXPECT_EQ(options.file, "s.wav");
  EXPECT_EQ(options.start, 0.5);
  EXPECT_EQ(options.end, 1.25);
  EXPECT_EQ(options.spectrumFile, "out/S.CSV");
  // Sign, decimal comma and exponent together: +1,5e-1 reads as 0.15.
  EXPECT_EQ(Parse({"--debut=+1,5e-1", "s.wav"}).start, 0.15);
  // --help is honoured only until an unknown option stops the parse; after it, help stays false.
  EXPECT_TRUE(Parse({"--bogus", "--help"}).help == false);
  EXPECT_TRUE(Parse({"--help", "--bogus"}).help);
  // After "--", a file whatever it starts with.
  const MeasuresOptions ended = Parse({"--fin=2", "--", "-s.wav"});
  EXPECT_EQ(ended.error, "");
  EXPECT_EQ(ended.file, "-s.wav");
  EXPECT_EQ(ended.end, 2);
}

// Signal files in a folder of their own: a 12-bit sine near full scale at
// 25000 Hz, and a constant.
class MeasuresRun : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel test processes out of each other's folder, and remove_all
    // clears anything a run with the same id left behind.
    folder_ = fs::temp_directory_path() / ("carvelo-measures-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    StoredSignal signal;
    // Every sample code is 3000 at first, which makes constant.wav; the loop below then overwrites
    // the samples for sine.wav.
    signal.table.assign(SampleCount + FirstSampleIndex, 3000);
    signal.table[RangeFactorIndex] = 1;
    signal.table[ResolutionFactorIndex] = 1;
    signal.frequency = 25'000;
    signal.origin = "simulated sine:1234.5:9.5";
    signal.acquiredAt = "2026-12-15T09:30:00Z";
    WriteSignalFile(Path("constant.wav"), signal);
    for (std::size_t n = 0; n < SampleCount; ++n) {
      // 9.5 V at 1234.5 Hz, sampled at 25000 Hz.
      const double volts = 9.5 * std::sin(2 * std::numbers::pi * 1234.5 * n / 25'000.0);
      // A code spans 20/4096 V with 2048 at 0 V, so 9.5 V gives floor(9.5 / 0.0048828) + 2048 =
      // 1945 + 2048 = 3993, inside 12 bits.
      signal.table[FirstSampleIndex + n] =
          static_cast<std::uint16_t>(std::floor(volts / (20.0 / 4096)) + 2048);
    }
    WriteSignalFile(Path("sine.wav"), signal);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  int Run(std::vector<const char*> arguments) {
    const MeasuresOptions options = Parse(arguments);
    EXPECT_EQ(options.error, "");
    // The streams are cleared so that Lines and Value read only the last run's output.
    out.str("");
    err.str("");
    // No terminal is given, unlike MeasuresAWholeLongFileInOnePass, which passes a temporary file
    // to catch the progress bar.
    return RunMeasures(options, {out, err, nullptr});
  }

  // Each printed line's key and value, in order.
  std::vector<std::pair<std::string, std::string>> Lines() const {
    std::vector<std::pair<std::string, std::string>> lines;
    std::istringstream text(out.str());
    for (std::string line; std::getline(text, line);) {
      // The split is at the first ": ", so a figure with nothing after it gives an empty value,
      // which LeavesEmptyTheFiguresThatDoNotApply relies on.
      const std::size_t colon = line.find(": ");
      EXPECT_NE(colon, std::string::npos) << line;
      lines.emplace_back(line.substr(0, colon), line.substr(colon + 2));
    }
    return lines;
  }

  // Takes the first line with the key. std::stod throws on an empty value, so this is only for
  // figures the run fills.
  double Value(const std::string& key) const {
    for (const auto& [name, value] : Lines()) {
      if (name == key) return std::stod(value);
    }
    ADD_FAILURE() << key;
    return 0;
  }

  std::ostringstream out;
  std::ostringstream err;

 private:
  fs::path folder_;
};

// std::from_chars reads only '.' as the decimal mark and must use up the whole text, so a comma,
// an empty value or trailing text fails.
bool IsNumberWithPoint(const std::string& text) {
  double value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  return error == std::errc() && end == text.data() + text.size();
}

// The figures in the exact order the command must print them, one per line.
const std::vector<std::string> Keys{"samples",
                                    "lost_periods",
                                    "gap_count",
                                    "min_v",
                                    "max_v",
                                    "peak_to_peak_v",
                                    "mean_v",
                                    "rms_v",
                                    "ac_rms_v",
                                    "clipped",
                                    "frequency_hz",
                                    "period_s",
                                    "duty_cycle",
                                    "rise_time_s",
                                    "fall_time_s",
                                    "spectrum_span_s",
                                    "spectrum_peak_hz",
                                    "spectrum_peak_dbv",
                                    "sine_frequency_hz",
                                    "sine_amplitude_v",
                                    "sine_offset_v",
                                    "sinad_db",
                                    "thd_db",
                                    "snr_db",
                                    "sfdr_db",
                                    "enob_bits"};

TEST_F(MeasuresRun, PrintsEveryFigureInOrderEachANumberWithADecimalPoint) {
  ASSERT_EQ(Run({Path("sine.wav").c_str()}), ExitDone) << err.str();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), Keys.size()) << out.str();
  for (std::size_t i = 0; i < Keys.size(); ++i) {
    EXPECT_EQ(lines[i].first, Keys[i]);
    // A harmonic of a 12-bit sine stands out of its noise only now and then.
    if (Keys[i] == "thd_db") continue;
    EXPECT_TRUE(IsNumberWithPoint(lines[i].second)) << lines[i].first << ": " << lines[i].second;
  }
  // The exact text, since a count must print with no decimals: SampleCount samples, 200000 here.
  EXPECT_EQ(lines[0].second, "200000");
  EXPECT_EQ(Value("lost_periods"), 0);
  // 200000 samples at 25000 Hz span 8 s.
  EXPECT_EQ(Value("spectrum_span_s"), 8);
  EXPECT_NEAR(Value("frequency_hz"), 1234.5, 1e-3);
  EXPECT_NEAR(Value("sine_amplitude_v"), 9.5, 1e-3);
  // The codes are 12-bit, so about 12 effective bits are expected.
  EXPECT_NEAR(Value("enob_bits"), 12, 0.2);
  EXPECT_EQ(err.str(), "");
}

// A constant has amplitudes, and neither period, nor spectral peak, nor sine.
TEST_F(MeasuresRun, LeavesEmptyTheFiguresThatDoNotApply) {
  ASSERT_EQ(Run({Path("constant.wav").c_str()}), ExitDone) << err.str();
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), Keys.size());
  const std::set<std::string> given{"samples",  "lost_periods",   "gap_count",      "min_v",
                                    "max_v",    "peak_to_peak_v", "mean_v",         "rms_v",
                                    "ac_rms_v", "clipped",        "spectrum_span_s"};
  // Each figure outside the given set must be empty, and each one inside it filled.
  for (const auto& [key, value] : lines) EXPECT_EQ(value.empty(), !given.contains(key)) << key;
  // 3000 is (3000 - 2048) × 20 / 4096 V.
  EXPECT_EQ(Value("min_v"), 952 * 20.0 / 4096);
  EXPECT_EQ(Value("peak_to_peak_v"), 0);
}

// Samples at 25000 Hz: 0,1 s is sample 2500, 0,1004 s sample 2510.
TEST_F(MeasuresRun, MeasuresFromTheFirstSampleAtTheStartToTheLastBeforeTheEnd) {
  // Start inclusive, end exclusive: samples 2500 to 2509 are 10.
  ASSERT_EQ(Run({Path("sine.wav").c_str(), "--debut=0,1", "--fin=0.1004"}), ExitDone);
  EXPECT_EQ(Value("samples"), 10);
  // 1 s to 1.5 s runs from sample 25000 to 37499, which is 12500 samples.
  ASSERT_EQ(Run({Path("sine.wav").c_str(), "--debut=1", "--fin=1.5"}), ExitDone);
  EXPECT_EQ(Value("samples"), 12500);
  EXPECT_NEAR(Value("sine_frequency_hz"), 1234.5, 1e-3);
  // 7,99992 s and 7,99996 s.
  ASSERT_EQ(Run({Path("sine.wav").c_str(), "--debut=7.9999"}), ExitDone);
  // 7.9999 × 25000 = 199997.5, so the stretch takes samples 199998 and 199999, the last two.
  EXPECT_EQ(Value("samples"), 2);
}

struct Stretch {
  std::string name;
  std::vector<const char*> options;
  std::string why;
  friend void PrintTo(const Stretch& stretch, std::ostream* out) { *out << stretch.name; }
};

// Reuses MeasuresRun's files and streams for a table of stretches that must be refused.
class MeasuresStretch : public MeasuresRun, public ::testing::WithParamInterface<Stretch> {};

TEST_P(MeasuresStretch, OutsideTheSignalOrEmptyIsAUsageError) {
  const std::string file = Path("sine.wav");
  std::vector<const char*> arguments{file.c_str()};
  // The stretch options go after the file, which the parser accepts as the accepted-forms test
  // shows.
  arguments.insert(arguments.end(), GetParam().options.begin(), GetParam().options.end());
  EXPECT_EQ(Run(arguments), ExitUsage);
  EXPECT_EQ(out.str(), "");
  // Nothing goes to standard output. The message starts with the stretch as given, with the
  // defaults filled in (0 s and 8 s), and is followed by the usage text.
  EXPECT_TRUE(err.str().starts_with("carvelo mesures : la plage de " + GetParam().why))
      << err.str();
  EXPECT_NE(err.str().find("Utilisation : carvelo mesures"), std::string::npos);
}

// The last sample, 199999, is at 199999 / 25000 = 7.99996 s.
const std::string Lies = "sort du signal, dont les échantillons vont de 0 s à 7,99996 s";

INSTANTIATE_TEST_SUITE_P(
    Table, MeasuresStretch,
    ::testing::Values(
        Stretch{"before_the_start", {"--debut=-0.5"}, "-0,5 s à 8 s " + Lies},
        Stretch{"past_the_end", {"--fin=8.5"}, "0 s à 8,5 s " + Lies},
        Stretch{"starting_at_the_end", {"--debut=8"}, "8 s à 8 s " + Lies},
        Stretch{"far_past_the_end", {"--debut=1e15"}, "1e+15 s à 8 s " + Lies},
        Stretch{"ending_far_past_the_end", {"--fin=1e300"}, "0 s à 1e+300 s " + Lies},
        Stretch{"backwards", {"--debut=2", "--fin=1"}, "2 s à 1 s ne contient aucun échantillon"},
        Stretch{"between_two_samples",
                {"--debut=0.00001", "--fin=0.00002"},
                "1e-05 s à 2e-05 s ne contient aucun échantillon"}),
    [](const auto& info) { return info.param.name; });

// Taken on a trigger at sample 20000, 100 periods lost before sample 10000:
// sample 9850 is at -0,41 s, 10000 at -0,4 s, 10249 at -0,39004 s.
TEST_F(MeasuresRun, ReadsTheStretchInTheFilesTimesFromItsTriggerAcrossItsGaps) {
  // Reuses sine.wav's samples and adds a report and a trigger to them.
  StoredSignal signal = ReadSignalFile(Path("sine.wav"));
  signal.report = OperationReport{};
  signal.report->nominal = NominalDuration(25'000);
  // Given the sample count plus the 100 lost periods.
  signal.report->measured = NominalDuration(25'000, SampleCount + 100);
  signal.report->lostPeriods = 100;
  signal.report->gaps = {{10'000, 100}};
  // Time 0 falls on sample 20000.
  signal.trigger = TriggerMark{Slope::Rising, 0.0, 20'000};
  WriteSignalFile(Path("triggered.csv"), signal);
  // Samples 9850 to 9999 (150) and 10000 to 10249 (250) give the 400 expected below; -0.39 s falls
  // at sample 10249.5.
  ASSERT_EQ(Run({Path("triggered.csv").c_str(), "--debut=-0,41", "--fin=-0.39"}), ExitDone)
      << err.str();
  EXPECT_EQ(Value("samples"), 400);
  EXPECT_EQ(Value("lost_periods"), 100);
  EXPECT_EQ(Value("gap_count"), 1);

  // Fifty more periods lost, without a place.
  signal.report->lostPeriods = 150;
  WriteSignalFile(Path("unplaced.csv"), signal);
  // Unplaced losses leave the time axis unknown, so only the figures that need no times are given,
  // and a warning names the 50 periods.
  ASSERT_EQ(Run({Path("unplaced.csv").c_str()}), ExitDone) << err.str();
  const std::set<std::string> given{"samples", "min_v", "max_v",    "peak_to_peak_v",
                                    "mean_v",  "rms_v", "ac_rms_v", "clipped"};
  for (const auto& [key, value] : Lines()) {
    EXPECT_EQ(value.empty(), !given.contains(key)) << key << ": " << value;
  }
  EXPECT_NE(err.str().find("carvelo mesures : 50 périodes perdues ne sont placées"),
            std::string::npos)
      << err.str();
}

// Another tool's 5000 samples of a 7 V sine, which the table repeats.
TEST_F(MeasuresRun, MeasuresAShortForeignFileOnItsOwnSamples) {
  std::ofstream csv(Path("court.csv"));
  for (int n = 0; n < 5000; ++n) {
    // One value in volts per line, with the stream's default precision.
    csv << 7 * std::sin(2 * std::numbers::pi * 1001.7 * n / 25'000.0) << '\n';
  }
  csv.close();
  ASSERT_EQ(Run({Path("court.csv").c_str()}), ExitDone) << err.str();
  EXPECT_EQ(Value("samples"), 5000);
  // The tolerance is 0.1 % of the amplitude.
  EXPECT_NEAR(Value("sine_amplitude_v"), 7, 7e-3);
  // Fewer samples than the table holds are measured as they are, with a warning on standard error.
  EXPECT_NE(err.str().find("seuls les 5000 échantillons du fichier sont mesurés"),
            std::string::npos)
      << err.str();
}

TEST_F(MeasuresRun, WritesTheSpectrumAsCsv) {
  const std::string spectrum = Path("spectre.csv");
  ASSERT_EQ(Run({Path("sine.wav").c_str(), ("--spectre=" + spectrum).c_str()}), ExitDone);
  std::ifstream file(spectrum);
  std::string line;
  ASSERT_TRUE(std::getline(file, line));
  EXPECT_EQ(line, "frequency_hz,amplitude_dbv");
  // 200000 samples padded to 262144: bins 25000 / 262144 Hz apart.
  const double binHz = 25'000.0 / 262'144;
  std::size_t rows = 0;
  double peakDbv = -1e9;
  double peakHz = 0;
  while (std::getline(file, line)) {
    const std::size_t comma = line.find(',');
    ASSERT_NE(comma, std::string::npos) << line;
    const double hz = std::stod(line.substr(0, comma));
    const double dbv = std::stod(line.substr(comma + 1));
    // Exact equality: row i must be at i × binHz to the last bit.
    ASSERT_EQ(hz, static_cast<double>(rows) * binHz) << line;
    if (dbv > peakDbv) {
      peakDbv = dbv;
      peakHz = hz;
    }
    ++rows;
  }
  // Bins from 0 Hz up to half of 25000 Hz: 131073 rows.
  EXPECT_EQ(rows, 262'144u / 2 + 1);
  EXPECT_NEAR(peakHz, 1234.5, binHz);
  // A 9.5 V sine has an RMS of 6.7175 V, which is about 16.54 dBV.
  EXPECT_NEAR(peakDbv, 20 * std::log10(9.5 / std::sqrt(2.0)), 0.1);
  // No file with the partial suffix and this process's id remains beside the spectrum.
  EXPECT_FALSE(fs::exists(spectrum + ".partiel-" + std::to_string(::getpid())));
}

TEST_F(MeasuresRun, AFileThatCannotBeReadOrWrittenGivesStatus1) {
  // A missing input prints nothing on standard output.
  EXPECT_EQ(Run({Path("absent.wav").c_str()}), ExitFailed);
  EXPECT_NE(err.str().find("introuvable"), std::string::npos) << err.str();
  EXPECT_EQ(out.str(), "");

  // The folder "absent" does not exist, so the spectrum cannot be written even though the measures
  // succeed.
  const std::string spectrum = Path("absent/spectre.csv");
  EXPECT_EQ(Run({Path("sine.wav").c_str(), "--spectre", spectrum.c_str()}), ExitFailed);
  EXPECT_NE(err.str().find("« " + spectrum + " » : écriture impossible"), std::string::npos)
      << err.str();
}

// A recording of three times the table's samples, a 1234,5 Hz sine of 9 V
// with gaps, as CSV and as WAV; and a snapshot of its first 200000 samples
// and the gaps among them.
class LongMeasures : public MeasuresRun, public ::testing::WithParamInterface<const char*> {
 protected:
  // 600000 samples, three times the table.
  static constexpr std::size_t Count = 3 * SampleCount;

  void SetUp() override {
    MeasuresRun::SetUp();
    // Sorted by index, which the loop below and the subspans in the write loop need. The losses
    // add up to 100 + 1 + 3 + 1 + 2 + 5 = 112 periods.
    const std::vector<PacingGap> gaps{{10'000, 100}, {10'031, 1},          {60'000, 3},
                                      {150'000, 1},  {SampleCount + 7, 2}, {400'000, 5}};
    std::vector<std::uint16_t> codes(Count);
    std::int64_t lost = 0;
    auto gap = gaps.begin();
    for (std::size_t n = 0; n < Count; ++n) {
      // Once a gap's index is reached, its periods count from then on.
      if (gap != gaps.end() && gap->index == n) lost += gap++->periods;
      // Each sample's time includes the periods lost before it, so the sine runs on through the
      // gaps.
      const double t = static_cast<double>(static_cast<std::int64_t>(n) + lost) / 25'000;
      const double volts = 9 * std::sin(2 * std::numbers::pi * 1234.5 * t);
      codes[n] = static_cast<std::uint16_t>(std::floor(volts / (20.0 / 4096)) + 2048);
    }
    // Both formats get the same samples and gaps, through the same calls in the order Begin,
    // Samples and Gap taken in turns, then Finish.
    for (const char* name : {"long.csv", "long.wav"}) {
      const auto file = MakeRecordingFile(Path(name), "real");
      file->Begin({25'000, 1, 1, "2026-12-15T09:30:00Z", std::nullopt});
      std::size_t from = 0;
      for (const PacingGap& each : gaps) {
        // Writes the codes up to the gap, then the gap, so each gap sits before the sample at its
        // index.
        file->Samples(std::span(codes).subspan(from, each.index - from));
        file->Gap(each);
        from = each.index;
      }
      file->Samples(std::span(codes).subspan(from));
      RecordingTotals totals;
      totals.end = RecordingEnd::Stopped;
      totals.samples = Count;
      totals.lostPeriods = lost;
      totals.gaps = gaps.size();
      file->Finish(totals);
    }
    StoredSignal snapshot;
    snapshot.table = {1, 1};
    // The two leading values, then the first SampleCount codes.
    snapshot.table.insert(snapshot.table.end(), codes.begin(), codes.begin() + SampleCount);
    snapshot.frequency = 25'000;
    snapshot.origin = "real";
    snapshot.acquiredAt = "2026-12-15T09:30:00Z";
    // The first four gaps (100 + 1 + 3 + 1 = 105 periods) lie inside the snapshot; the one at
    // SampleCount + 7 does not.
    snapshot.report = MakeOperationReport(25'000, NominalDuration(25'000, SampleCount + 105));
    snapshot.report->gaps = {gaps.begin(), gaps.begin() + 4};
    WriteSignalFile(Path("snapshot.wav"), snapshot);
  }
};

// Stretches across the gaps: sample 10000 comes at 0,404 s, 100 periods
// late; the snapshot ends at 8,0042 s.
TEST_P(LongMeasures, MeasuresAStretchOfALongFileAsTheSnapshotOfItsSamples) {
  // Each stretch is measured on the snapshot and on the long file; the printed text must match
  // byte for byte.
  const std::vector<std::vector<const char*>> stretches{{"--debut=0.39", "--fin=0,41"},
                                                        {"--debut=0,4", "--fin=0.4102"},
                                                        {"--debut=0.3", "--fin=2.5"},
                                                        {"--debut=5.9999", "--fin=6.0011"},
                                                        {"--debut=0", "--fin=8.0042"}};
  const std::string file = Path(GetParam());
  for (const std::vector<const char*>& stretch : stretches) {
    ASSERT_EQ(Run({Path("snapshot.wav").c_str(), stretch[0], stretch[1]}), ExitDone) << err.str();
    const std::string snapshot = out.str();
    ASSERT_EQ(Run({file.c_str(), stretch[0], stretch[1]}), ExitDone) << err.str();
    EXPECT_EQ(out.str(), snapshot) << stretch[0] << ' ' << stretch[1];
    EXPECT_EQ(err.str(), "");
  }
  // Value reads the last run, the long file over 0 to 8.0042 s.
  EXPECT_EQ(Value("samples"), SampleCount);
  EXPECT_EQ(Value("lost_periods"), 105);
  EXPECT_EQ(Value("gap_count"), 4);
}

// The whole recording, past what is measured at once: every sample counted,
// in one pass with its progress on the terminal; no sine.
TEST_P(LongMeasures, MeasuresAWholeLongFileInOnePass) {
  std::FILE* terminal = std::tmpfile();
  ASSERT_NE(terminal, nullptr);
  // 23 s × 25000 = 575000 periods. With all 112 lost periods before that, samples 0 to 574887 fall
  // inside, which is 574888.
  MeasuresOptions options = Parse({Path(GetParam()).c_str(), "--fin=23"});
  ASSERT_EQ(RunMeasures(options, {out, err, terminal}), ExitDone) << err.str();
  EXPECT_EQ(Value("samples"), 574'888);
  EXPECT_EQ(Value("lost_periods"), 112);
  EXPECT_EQ(Value("gap_count"), 6);
  EXPECT_NEAR(Value("frequency_hz"), 1234.5, 1e-3);
  EXPECT_NEAR(Value("spectrum_peak_hz"), 1234.5, 0.01);
  for (const auto& [key, value] : Lines()) {
    // No sine fit on a pass this long: those figures are empty.
    if (key.starts_with("sine_") || key == "sinad_db" || key == "enob_bits") {
      EXPECT_EQ(value, "") << key;
    }
  }
  std::rewind(terminal);
  std::string drawn(4096, '\0');
  drawn.resize(std::fread(drawn.data(), 1, drawn.size(), terminal));
  std::fclose(terminal);
  // The bar starts empty at 0 %, and the last output is a carriage return followed by the ANSI
  // erase-to-end-of-line sequence.
  EXPECT_TRUE(drawn.starts_with("\r[------------------------------]   0 %")) << drawn;
  EXPECT_TRUE(drawn.ends_with("\r\033[K")) << drawn;
}

INSTANTIATE_TEST_SUITE_P(Files, LongMeasures, ::testing::Values("long.csv", "long.wav"),
                         [](const auto& info) { return std::string(info.param).substr(5); });

}  // namespace
}  // namespace carvelo
