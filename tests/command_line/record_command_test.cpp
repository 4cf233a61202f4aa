/*
 * Tests the recording subcommand in two layers: its parsing (durations turned into whole periods,
 * refused options and their messages, options shared with acquisition and emission) and then
 * RunRecord on a SimulatedCard with a virtual clock. RecordRun gives each test a folder of the
 * process's own and string streams for the summary. It also resets the global SignalTable and
 * SignalInfo after each test, so no test sees another's values. Runs check the span, the lost
 * periods and the summary of a set duration, the spreadsheet CSV, failure before any conversion,
 * and a clean stop on each of four signals.
 */
#include "command_line/record_command.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "files/signal_file.h"
#include "simulator/simulated_card.h"

namespace carvelo {
namespace {

namespace fs = std::filesystem;

RecordOptions Parse(const std::vector<const char*>& arguments) {
  return ParseRecord(arguments);
}

struct Duration {
  const char* text;
  std::uint32_t frequency;
  std::optional<std::uint64_t> periods;
};

class RecordDuration : public ::testing::TestWithParam<Duration> {};

TEST_P(RecordDuration, IsSecondsOrHoursMinutesSecondsInWholePeriods) {
  // nullopt stands for a refused duration.
  EXPECT_EQ(DurationPeriods(GetParam().text, GetParam().frequency), GetParam().periods);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordDuration,
    ::testing::Values(Duration{"90", 25000, 2'250'000}, Duration{"1,5", 10000, 15'000},
                      Duration{"0.25", 50000, 12'500}, Duration{"1:30:00", 20000, 108'000'000},
                      Duration{"0:00:01", 40000, 40'000}, Duration{"0.00001", 50000, 1},
                      // Rounded to the nearest period, never to none.
                      Duration{"0.000011", 50000, 1}, Duration{"0.000001", 50000, std::nullopt},
                      Duration{"0", 50000, std::nullopt},
                      Duration{"9999:59:59", 50000, 1'799'999'950'000},
                      Duration{"10000:00:00", 50000, std::nullopt},
                      Duration{"1:60:00", 50000, std::nullopt},
                      Duration{"1:5:00", 50000, std::nullopt}, Duration{"-1", 50000, std::nullopt},
                      // Seconds as the command line's other numbers take them.
                      Duration{"+1,5e1", 10000, 150'000}, Duration{"1,5.0", 50000, std::nullopt},
                      Duration{"", 50000, std::nullopt}, Duration{"1:30", 50000, std::nullopt}),
    [](const auto& info) {
      // gtest test names take only letters, digits and underscores. The index is added because
      // different texts, such as "" and others, could map to the same name.
      std::string name = std::string("d_") + info.param.text;
      for (char& c : name) {
        if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      return name + "_" + std::to_string(info.index);
    });

struct Usage {
  std::string name;
  std::vector<const char*> arguments;
  std::string error;
  friend void PrintTo(const Usage& usage, std::ostream* out) { *out << usage.name; }
};

class RecordUsageError : public ::testing::TestWithParam<Usage> {};

TEST_P(RecordUsageError, IsRefusedWithWhatIsAllowed) {
  // An empty expected error, as in the "ok" row, means the options are accepted.
  EXPECT_EQ(Parse(GetParam().arguments).common.error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(
    Table, RecordUsageError,
    ::testing::Values(
        Usage{"ok", {"r.wav", "--duree=2", "--temps-reel", "--declenchement=montant:1"}, ""},
        Usage{"strict",
              {"--strict", "r.wav"},
              "l'option « --strict » ne sert pas à « carvelo enregistrement » : les périodes "
              "perdues y sont comptées et placées dans le fichier"},
        Usage{"duration_wrong",
              {"r.wav", "--duree=1:5"},
              "durée « 1:5 » incorrecte ; en secondes (90, 1,5) ou en H:MM:SS (1:30:00), d'une "
              "période à 9999:59:59"},
        Usage{"duration_missing", {"r.wav", "--duree"}, "l'option « --duree » demande une valeur"},
        Usage{"share_before",
              {"r.wav", "--declenchement=montant:1:20"},
              "un enregistrement commence au déclenchement : « --declenchement » ne prend pas de "
              "POURCENT ici"},
        Usage{"extension",
              {"r.flac"},
              "le fichier « r.flac » doit finir par .csv ou .wav, qui en "
              "donne le format"},
        Usage{"spreadsheet_csv_only",
              {"--tableur", "r.wav"},
              "l'option « --tableur » écrit un CSV : le fichier « r.wav » doit finir par .csv"},
        Usage{"no_file", {"--duree=3"}, "fichier manquant"}),
    [](const auto& info) { return info.param.name; });

// The duration counts at the frequency given after it, and --temps-reel is
// taken by the acquisition and the emission too.
TEST(RecordCommand, ReadsItsOptions) {
  // The duration comes before --frequence yet counts at it: 2.5 s × 40000 = 100000 periods.
  const RecordOptions options = Parse({"--duree", "2,5", "--frequence=40000", "--", "-r.csv"});
  EXPECT_EQ(options.common.error, "");
  EXPECT_EQ(options.periods, 100'000u);
  EXPECT_EQ(options.common.file, "-r.csv");
  EXPECT_EQ(RecordingSettingsFor(options).frequency, 40000u);
  EXPECT_EQ(RecordingSettingsFor(options).periods, 100'000u);
  // The same argument list goes through the common parser for both subcommands.
  for (const Subcommand subcommand : {Subcommand::Acquisition, Subcommand::Emission}) {
    const std::vector<const char*> arguments{"--temps-reel", "r.csv"};
    const CommandOptions common = ParseCommand(subcommand, arguments);
    EXPECT_EQ(common.error, "");
    EXPECT_TRUE(common.realTime);
  }
  EXPECT_TRUE(Parse({"--temps-reel", "r.csv"}).common.realTime);
  // The acquisition's numbers take a decimal comma here as there.
  const RecordOptions commas = Parse(
      {"--ecart-quartz=-12,5", "--signal=sine:200,5", "--declenchement=descendant:-1,25", "r.csv"});
  EXPECT_EQ(commas.common.error, "");
  EXPECT_EQ(commas.common.crystalErrorPpm, -12.5);
  EXPECT_EQ(commas.common.source.frequencyHz, 200.5);
  ASSERT_TRUE(commas.common.trigger.has_value());
  EXPECT_EQ(commas.common.trigger->levelVolts, -1.25);
}

class RecordRun : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("carvelo-record-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override {
    fs::remove_all(folder_);
    // Resets the global table and its info so the next test starts from zero.
    SignalTable.fill(0);
    SignalInfo = {};
  }
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  int Run(const std::vector<const char*>& arguments, SimulatedCard& card) {
    const RecordOptions options = Parse(arguments);
    EXPECT_EQ(options.common.error, "");
    RecordingSettings settings = RecordingSettingsFor(options);
    // Set in the settings rather than the options, so every run here has it.
    settings.loopWaitsForWriter = true;
    out.str("");
    err.str("");
    return RunRecord(options, settings, card, Streams{out, err, nullptr});
  }

  std::ostringstream out;
  std::ostringstream err;

 private:
  fs::path folder_;
};

// A set duration spans exactly its periods, the stall's lost periods
// included, and ends with the file complete and its summary.
TEST_F(RecordRun, SpansItsDurationAndSaysWhatItTook) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  // Three and a half periods: three lost, a second in.
  card.ScheduleStall(SimulatedCard::TicksPerSecond, 7 * SimulatedCard::TicksPerSecond / 20000);
  const std::string path = Path("r.csv");
  // 3 s at 10000 Hz is 30000 periods; 3 are lost, leaving 29997 samples.
  ASSERT_EQ(Run({path.c_str(), "--duree=0:00:03", "--frequence=10000"}, card), ExitDone);
  EXPECT_EQ(err.str(), "");
  EXPECT_TRUE(out.str().starts_with("29997 échantillons à 10000 Hz en 3,0")) << out.str();
  // The gap comes before a sample near 10000, the one second at which the stall starts.
  EXPECT_TRUE(std::regex_search(
      out.str(), std::regex("3 périodes perdues en 1 trou ; le plus long : 3 périodes avant "
                            "l'échantillon 1000[0-9] ; horloge de la carte : 0,0 ppm ; « .*r.csv "
                            "», [0-9,]+ ko\n$")))
      << out.str();
  const StoredSignal read = ReadSignalFile(path);
  EXPECT_NE(read.notice.find("enregistrement de 29997 échantillons (3,0 s)"), std::string::npos)
      << read.notice;
}

// --tableur records the CSV for French spreadsheets, which reads back.
TEST_F(RecordRun, WritesTheCsvForSpreadsheetsWithTableur) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  const std::string path = Path("r.csv");
  // 0.1 s at 10000 Hz gives 1000 samples.
  ASSERT_EQ(Run({"--tableur", path.c_str(), "--duree=0,1", "--frequence=10000"}, card), ExitDone);
  std::ifstream file(path);
  const std::string text(std::istreambuf_iterator<char>(file), {});
  // Semicolons between columns and a decimal comma, so the second row's time prints as 0,0001.
  EXPECT_NE(text.find("\nindex;time_s;code;volts\n0;0;"), std::string::npos);
  EXPECT_NE(text.find("\n1;0,0001;"), std::string::npos);
  const StoredSignal read = ReadSignalFile(path);
  EXPECT_NE(read.notice.find("enregistrement de 1000 échantillons (0,1 s)"), std::string::npos)
      << read.notice;
}

// A refused target fails before anything is recorded.
TEST_F(RecordRun, ARefusedFileFailsBeforeAnythingIsTaken) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  const std::string path = Path("nowhere/r.wav");
  EXPECT_EQ(Run({path.c_str()}, card), ExitFailed);
  EXPECT_NE(err.str().find("nowhere"), std::string::npos) << err.str();
  // The card has done no conversion, so the target was refused before the card started.
  EXPECT_EQ(card.Conversions(), 0u);
}

class RecordStopped : public RecordRun, public ::testing::WithParamInterface<int> {};

// Ctrl+C, SIGTERM, SIGHUP or SIGQUIT each end a recording without a set
// length cleanly: its file complete, its summary printed, status 0, and the
// card's interface released as after an interrupted acquisition.
TEST_P(RecordStopped, BySignalWithItsFileComplete) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  const std::string path = Path("r.csv");
  // The sender blocks the four signals in its own thread, so the process-wide kill reaches the
  // recording thread.
  std::thread sender([&] {
    sigset_t quiet;
    sigemptyset(&quiet);
    for (const int signal : {SIGINT, SIGTERM, SIGHUP, SIGQUIT}) sigaddset(&quiet, signal);
    pthread_sigmask(SIG_BLOCK, &quiet, nullptr);
    while (!fs::exists(path) || fs::file_size(path) < 100'000) std::this_thread::yield();
    ::kill(::getpid(), GetParam());
  });
  // No --duree is given, so only the signal ends the run.
  const int status = Run({path.c_str(), "--frequence=50000"}, card);
  sender.join();
  EXPECT_EQ(status, ExitDone) << err.str();
  EXPECT_NE(out.str().find(" échantillons à 50000 Hz en "), std::string::npos) << out.str();
  std::ifstream file(path);
  std::string line;
  std::string last;
  while (std::getline(file, line)) last = line;
  EXPECT_EQ(last, "# end: stopped");
  // The card is left with all ports as input and the output code at 2048.
  EXPECT_EQ(card.PpiMode(), PpiModeAllInput);
  EXPECT_EQ(card.OutputCode(), 2048);
}

INSTANTIATE_TEST_SUITE_P(Signals, RecordStopped,
                         ::testing::Values(SIGINT, SIGTERM, SIGHUP, SIGQUIT),
                         [](const auto& info) { return std::string(sigabbrev_np(info.param)); });

}  // namespace
}  // namespace carvelo
