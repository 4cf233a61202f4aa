/*
 * Exercises the command line in two layers. ParseCommand is checked per subcommand, with its exact
 * French refusals and each option form; ProgressText is checked too. Whole runs of RunAcquisition,
 * RunEmission and RunValues go against a SimulatedCard on its virtual clock, writing into a folder
 * owned by the test process. Runs share the globals SignalTable, SignalInfo and CardOrigin, so a
 * test that changes them puts them back for the tests after it. Interrupted runs use
 * SignallingCard, which logs every port access and raises a signal at a chosen one, then check how
 * the card was left.
 */
#include "command_line/command_line.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "card/card_registers.h"
#include "files/atomic_write.h"
#include "files/signal_file.h"
#include "signal/signal_table.h"
#include "signal/values_listing.h"
#include "simulator/simulated_card.h"
#include "support/recording_card.h"

namespace carvelo {
namespace {

namespace fs = std::filesystem;

// Gives the parse tests a short name with the subcommand first.
CommandOptions Parse(Subcommand subcommand, const std::vector<const char*>& arguments) {
  return ParseCommand(subcommand, arguments);
}

// One command line that must be refused. name becomes the test's name, and PrintTo makes failures
// print that name instead of the struct's bytes.
struct Usage {
  std::string name;
  Subcommand subcommand;
  std::vector<const char*> arguments;
  std::string error;
  friend void PrintTo(const Usage& usage, std::ostream* out) { *out << usage.name; }
};

class CommandLineUsage : public ::testing::TestWithParam<Usage> {};

// Only the error text is compared, so every character of the French message, guillemets and spaces
// included, is part of the check.
TEST_P(CommandLineUsage, IsRefusedWithWhatIsAllowed) {
  const Usage& usage = GetParam();
  EXPECT_EQ(Parse(usage.subcommand, usage.arguments).error, usage.error);
}

// The last lambda names each case after Usage::name, so names must be unique and usable as gtest
// identifiers.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineUsage,
    ::testing::Values(
        Usage{"no_file", Subcommand::Values, {}, "fichier manquant"},
        Usage{
            "two_files", Subcommand::Values, {"a.csv", "b.csv"}, "un seul fichier, pas « b.csv »"},
        Usage{"values_takes_no_option",
              Subcommand::Values,
              {"--frequence=10000", "a.csv"},
              "l'option « --frequence » ne sert pas à « carvelo valeurs »"},
        Usage{"unknown_option",
              Subcommand::Acquisition,
              {"--bogus", "a.csv"},
              "option inconnue « --bogus »"},
        Usage{"frequency_not_offered",
              Subcommand::Acquisition,
              {"--frequence=30000", "a.csv"},
              "fréquence « 30000 » non proposée ; au choix : 10000, 20000, 25000, 40000 ou 50000 "
              "Hz"},
        Usage{"range_not_offered",
              Subcommand::Acquisition,
              {"--calibre=auto", "a.csv"},
              "calibre « auto » non proposé ; au choix : 10, 5, 2,5 ou 1,25"},
        Usage{"output_range_not_offered",
              Subcommand::Emission,
              {"a.csv", "--calibre=5"},
              "calibre « 5 » non proposé ; au choix : auto ou 10"},
        Usage{"digits_not_offered",
              Subcommand::Acquisition,
              {"--digits=10", "a.csv"},
              "nombre de digits « 10 » non proposé ; au choix : 12, 8 ou 6"},
        Usage{"emission_has_no_digits",
              Subcommand::Emission,
              {"--digits=8", "a.csv"},
              "l'option « --digits » ne sert pas à « carvelo emission »"},
        // The emission never reads the simulated input.
        Usage{"emission_has_no_signal",
              Subcommand::Emission,
              {"a.csv", "--signal=square"},
              "l'option « --signal » ne sert pas à « carvelo emission »"},
        Usage{"after_double_dash_only_files",
              Subcommand::Values,
              {"--", "-a.csv", "--help"},
              "un seul fichier, pas « --help »"},
        Usage{"value_missing",
              Subcommand::Emission,
              {"a.csv", "--frequence"},
              "l'option « --frequence » demande une valeur"},
        Usage{"flag_with_value",
              Subcommand::Emission,
              {"a.csv", "--strict=oui"},
              "l'option « --strict » ne prend pas de valeur"},
        Usage{"bad_signal",
              Subcommand::Acquisition,
              {"--signal=sine:x", "a.csv"},
              "signal incorrect « sine:x » : « x » n'est pas un nombre décimal fini (2,5 ou "
              "2.5)"},
        Usage{"pulse_wider_than_its_period",
              Subcommand::Acquisition,
              {"--signal=impulsion:0.01:0.02", "a.csv"},
              "signal incorrect « impulsion:0.01:0.02 » : la largeur doit être plus grande que 0 "
              "et plus petite que la période"},
        Usage{"real_card_and_signal",
              Subcommand::Acquisition,
              {"--carte-reelle", "--signal=square", "a.csv"},
              "l'option « --signal » ne vaut que pour la carte simulée"},
        Usage{"crystal_beyond_a_thousand",
              Subcommand::Emission,
              {"a.csv", "--ecart-quartz=1000.5"},
              "écart de quartz « 1000.5 » incorrect ; de -1000 à 1000 ppm"},
        Usage{"crystal_not_a_number",
              Subcommand::Acquisition,
              {"--ecart-quartz", "50ppm", "a.csv"},
              "écart de quartz « 50ppm » incorrect ; de -1000 à 1000 ppm"},
        Usage{"real_card_and_crystal",
              Subcommand::Emission,
              {"a.csv", "--ecart-quartz=20", "--carte-reelle"},
              "l'option « --ecart-quartz » ne vaut que pour la carte simulée"},
        Usage{"values_has_no_crystal",
              Subcommand::Values,
              {"--ecart-quartz=20", "a.csv"},
              "l'option « --ecart-quartz » ne sert pas à « carvelo valeurs »"},
        Usage{"trigger_level_out_of_range",
              Subcommand::Acquisition,
              {"--declenchement=montant:3", "--calibre=2,5", "a.csv"},
              "déclenchement : le niveau doit être compris entre -2,5 et 2,5 V (calibre ±2,5 V)"},
        Usage{"trigger_share_before",
              Subcommand::Acquisition,
              {"--declenchement=descendant:1:95", "a.csv"},
              "déclenchement : la part avant le déclenchement doit être comprise entre 0 et 90 %"},
        Usage{"trigger_wait",
              Subcommand::Acquisition,
              {"--declenchement=montant:1", "--attente=61", "a.csv"},
              "déclenchement : l'attente maximale doit être comprise entre 1 et 60 s"},
        Usage{"trigger_malformed",
              Subcommand::Acquisition,
              {"--declenchement=haut:1", "a.csv"},
              "déclenchement incorrect « haut:1 » ; la forme est "
              "montant|descendant:NIVEAU_V[:POURCENT_AVANT]"},
        Usage{"trigger_level_not_a_number",
              Subcommand::Acquisition,
              {"--declenchement=montant:2,5,0", "a.csv"},
              "déclenchement incorrect « montant:2,5,0 » ; la forme est "
              "montant|descendant:NIVEAU_V[:POURCENT_AVANT]"},
        Usage{"wait_not_a_number",
              Subcommand::Acquisition,
              {"--declenchement=montant:1", "--attente=cinq", "a.csv"},
              "attente « cinq » incorrecte : un nombre entier de secondes, de 1 à 60"},
        // Where a whole number is needed, the message says so.
        Usage{"wait_not_whole",
              Subcommand::Acquisition,
              {"--declenchement=montant:1", "--attente=1,5", "a.csv"},
              "attente « 1,5 » incorrecte : un nombre entier de secondes, de 1 à 60"},
        Usage{"share_before_not_whole",
              Subcommand::Acquisition,
              {"--declenchement=montant:1:12.5", "a.csv"},
              "déclenchement incorrect « montant:1:12.5 » : la part d'avant « 12.5 » doit être "
              "un nombre entier de pourcents, de 0 à 90"},
        Usage{"wait_beyond_an_int",
              Subcommand::Acquisition,
              {"--declenchement=montant:1", "--attente=4294967306", "a.csv"},
              "déclenchement : l'attente maximale doit être comprise entre 1 et 60 s"},
        Usage{"crystal_with_two_marks",
              Subcommand::Acquisition,
              {"--ecart-quartz=2,5.0", "a.csv"},
              "écart de quartz « 2,5.0 » incorrect ; de -1000 à 1000 ppm"},
        Usage{"spreadsheet_csv_only",
              Subcommand::Acquisition,
              {"--tableur", "a.wav"},
              "l'option « --tableur » écrit un CSV : le fichier « a.wav » doit finir par .csv"},
        Usage{"spreadsheet_for_acquisition_only",
              Subcommand::Emission,
              {"--tableur", "a.csv"},
              "l'option « --tableur » ne sert pas à « carvelo emission »"},
        Usage{"wait_without_trigger",
              Subcommand::Acquisition,
              {"--attente=5", "a.csv"},
              "l'option « --attente » ne vaut qu'avec « --declenchement »"},
        Usage{"emission_has_no_trigger",
              Subcommand::Emission,
              {"a.csv", "--declenchement=montant:1"},
              "l'option « --declenchement » ne sert pas à « carvelo emission »"},
        Usage{"format_unknown",
              Subcommand::Acquisition,
              {"a.txt"},
              "le fichier « a.txt » doit finir par .csv ou .wav, qui en donne le format"}),
    [](const auto& info) { return info.param.name; });

// Mixes the "--option value" and "--option=value" forms in one call. The file's extension is
// matched regardless of case ("s.WAV").
TEST(CommandLine, ReadsEachOptionInEitherForm) {
  const CommandOptions acquisition =
      Parse(Subcommand::Acquisition,
            {"--frequence", "50000", "--calibre=2,5", "--digits=6", "--signal=square:50:2.5",
             "--ecart-quartz=-1000", "--strict", "s.WAV"});
  EXPECT_EQ(acquisition.error, "");
  EXPECT_EQ(acquisition.frequency, 50'000u);
  // The index follows the offered ranges 10, 5, 2,5, 1,25, so "2,5" is 2. Digits follow 12, 8, 6,
  // so "6" is also 2.
  EXPECT_EQ(acquisition.rangeIndex, 2);
  EXPECT_EQ(acquisition.resolutionIndex, 2);
  EXPECT_EQ(acquisition.signalText, "square:50:2.5");
  EXPECT_EQ(acquisition.source.kind, SignalSource::Kind::Square);
  EXPECT_EQ(acquisition.crystalErrorPpm, -1000.0);
  EXPECT_TRUE(acquisition.strict);
  EXPECT_EQ(acquisition.file, "s.WAV");
  // The point form "1.25" lands on the same list, at index 3.
  EXPECT_EQ(Parse(Subcommand::Acquisition, {"--calibre=1.25", "s.csv"}).rangeIndex, 3);
  EXPECT_EQ(acquisition.trigger, std::nullopt);

  // The wait may come first; the level takes a comma or a point.
  EXPECT_EQ(Parse(Subcommand::Acquisition,
                  {"--attente", "30", "--declenchement", "descendant:-1.25:0", "s.csv"})
                .trigger,
            (Trigger{Slope::Falling, -1.25, 0, 30}));
  // Trigger holds slope, level, percent before and wait in seconds. With both omitted, this case
  // expects 10 % before and a 10 s wait.
  EXPECT_EQ(Parse(Subcommand::Acquisition, {"--declenchement=montant:2,5", "s.csv"}).trigger,
            (Trigger{Slope::Rising, 2.5, 10, 10}));

  // Output ranges are offered as "auto" then "10", so "10" gives outputMode 1.
  const CommandOptions emission = Parse(Subcommand::Emission, {"s.csv", "--calibre", "10"});
  EXPECT_EQ(emission.error, "");
  EXPECT_EQ(emission.outputMode, 1);
  EXPECT_EQ(emission.crystalErrorPpm, 0.0);
  EXPECT_EQ(Parse(Subcommand::Emission, {"s.csv", "--ecart-quartz", "12.5"}).crystalErrorPpm, 12.5);
  // With no --frequence, the emission holds 25000 Hz but marks it as not chosen, so a run can
  // still prefer the file's own frequency.
  EXPECT_EQ(emission.frequency, 25'000u);
  EXPECT_FALSE(emission.realCard);
  EXPECT_FALSE(emission.frequencyChosen);
  EXPECT_TRUE(Parse(Subcommand::Emission, {"s.csv", "--frequence=25000"}).frequencyChosen);
  // Parsing stops at the first error: "--help" after an unknown option is never reached, but
  // before it it is.
  EXPECT_TRUE(Parse(Subcommand::Values, {"--bogus", "--help"}).help == false);
  EXPECT_TRUE(Parse(Subcommand::Values, {"--help", "--bogus"}).help);
  // "--" ends the options: what follows is the file, whatever it starts with.
  const CommandOptions dashed = Parse(Subcommand::Acquisition, {"--digits=8", "--", "-s.csv"});
  EXPECT_EQ(dashed.error, "");
  EXPECT_EQ(dashed.file, "-s.csv");
  // "--digits=8" still counts before the "--", at index 1 of 12, 8, 6.
  EXPECT_EQ(dashed.resolutionIndex, 1);
}

// Each number takes a decimal comma as it takes a point.
TEST(CommandLine, TakesADecimalCommaOrPointAlike) {
  // Runs the same command twice, once with each mark, and expects identical values.
  for (const char* mark : {".", ","}) {
    const auto number = [mark](const std::string& whole, const std::string& fraction) {
      return whole + mark + fraction;
    };
    const std::string signal =
        "--signal=sine:" + number("200", "5") + ":" + number("2", "5") + ":" + number("-0", "5");
    const std::string crystal = "--ecart-quartz=" + number("-12", "5");
    // "-1,25" then ":25" relies on the colon, not the comma, separating fields. The comma inside a
    // field is taken as the decimal mark.
    const std::string trigger = "--declenchement=descendant:" + number("-1", "25") + ":25";
    const CommandOptions options = Parse(
        Subcommand::Acquisition,
        {signal.c_str(), crystal.c_str(), trigger.c_str(), "--attente=+30", "--tableur", "s.csv"});
    EXPECT_EQ(options.error, "") << mark;
    EXPECT_EQ(options.source.frequencyHz, 200.5) << mark;
    EXPECT_EQ(options.source.amplitudeVolts, 2.5) << mark;
    EXPECT_EQ(options.source.offsetVolts, -0.5) << mark;
    EXPECT_EQ(options.crystalErrorPpm, -12.5) << mark;
    EXPECT_EQ(options.trigger, (Trigger{Slope::Falling, -1.25, 25, 30})) << mark;
    EXPECT_TRUE(options.spreadsheet);
  }
}

// Past the nominal length the bar stays full and says how late it runs.
TEST(CommandLine, ProgressBarSaysWhenTheOperationRunsLate) {
  using std::chrono::milliseconds;
  // The bar is 30 characters. At 2000 of 8000 ms, 25 % of 30 is 7.5, drawn as 7 marks. At 9340 ms
  // the bar is full and the note gives 9.34 − 8 = 1.34 s as "1,3 s". At 8020 ms, 20 ms over, no
  // lateness note is expected.
  EXPECT_EQ(ProgressText(milliseconds(2000), milliseconds(8000)),
            "[#######-----------------------]  25 %  2,0 s / 8,0 s");
  EXPECT_EQ(ProgressText(milliseconds(8020), milliseconds(8000)),
            "[##############################] 100 %  8,0 s / 8,0 s");
  EXPECT_EQ(ProgressText(milliseconds(9340), milliseconds(8000)),
            "[##############################] 100 %  9,3 s / 8,0 s, en retard de 1,3 s");
}

// Whole operations on the simulated card's virtual clock, files in a folder
// of their own.
class CommandLineRun : public ::testing::Test {
 protected:
  // The folder name carries the process id. It is emptied first so files left by an earlier
  // process with the same id cannot change a result.
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("carvelo-command-line-" + std::to_string(::getpid()));
    fs::remove_all(folder_);
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  // The first argument must name a known subcommand, since FindSubcommand's result is
  // dereferenced. Both streams are emptied before each run, so checks see only that run's output.
  // The run is dispatched on the parsed subcommand.
  int Run(const std::vector<const char*>& arguments, SimulatedCard& card) {
    const CommandOptions options =
        ParseCommand(*FindSubcommand(arguments.front()),
                     std::span<const char* const>(arguments.data() + 1, arguments.size() - 1));
    EXPECT_EQ(options.error, "");
    out.str("");
    err.str("");
    const Streams streams{out, err, nullptr};
    if (options.subcommand == Subcommand::Acquisition) {
      return RunAcquisition(options, card, streams);
    }
    if (options.subcommand == Subcommand::Emission) return RunEmission(options, card, streams);
    return RunValues(options, streams);
  }

  // Lists the codes the card was sent, in order. The log holds them only after RecordOutput(true).
  static std::vector<std::uint16_t> OutputCodes(const SimulatedCard& card) {
    std::vector<std::uint16_t> codes;
    for (const SimulatedCard::OutputEvent& event : card.OutputLog()) codes.push_back(event.code);
    return codes;
  }

  // Public so test bodies can read what the last Run printed.
  std::ostringstream out;
  std::ostringstream err;

 private:
  fs::path folder_;
};

// The parameter is the file format: "csv", "wav", or "tableur" for the CSV with the spreadsheet
// option.
class CommandLineRoundTrip : public CommandLineRun,
                             public ::testing::WithParamInterface<const char*> {};

// What an acquisition wrote plays back exactly as the signal would have
// played straight after it was taken.
TEST_P(CommandLineRoundTrip, AcquireThenEmitGivesTheCodesOfADirectEmission) {
  // "tableur": the CSV for French spreadsheets.
  const bool spreadsheet = std::string(GetParam()) == "tableur";
  // "tableur" still writes a .csv file; only its layout differs.
  const std::string file = Path(spreadsheet ? "s.csv" : std::string("s.") + GetParam());
  // CardOrigin is a global the written file records as its card. It is set here and restored to
  // "simulated sine:200:5" at the end, which the values test expects.
  CardOrigin = "simulated triangle:300:3";
  SimulatedCard acquiring(SimulatedCard::Clock::Virtual, *ParseSignalSource("triangle:300:3"));
  std::vector<const char*> acquisition{"acquisition", "--frequence=40000",       "--calibre=5",
                                       "--digits=8",  "--signal=triangle:300:3", file.c_str()};
  if (spreadsheet) acquisition.insert(acquisition.begin() + 1, "--tableur");
  ASSERT_EQ(Run(acquisition, acquiring), ExitDone);
  // 200000 samples at 40000 Hz; the count is the same at every frequency these tests use.
  EXPECT_TRUE(out.str().starts_with("200000 échantillons à 40000 Hz en ")) << out.str();
  EXPECT_EQ(err.str(), "");
  if (spreadsheet) {
    std::ifstream written(file);
    const std::string text(std::istreambuf_iterator<char>(written), {});
    // The spreadsheet layout has a semicolon header, and its first row starts at index 0, time 0.
    EXPECT_NE(text.find("\nindex;time_s;code;volts\n0;0;"), std::string::npos);
  }

  // The reference is what Emit plays at 20000 Hz from SignalTable as the acquisition left it. It
  // is taken before the table is zeroed.
  SimulatedCard direct(SimulatedCard::Clock::Virtual);
  direct.RecordOutput(true);
  CommandOptions options;
  options.frequency = 20'000;
  detail::CommandPanel panel(options, nullptr);
  Emit(panel, direct);
  const std::vector<std::uint16_t> expected = OutputCodes(direct);
  // Zeroing the table forces the emission below to get its samples from the file; a read that
  // loaded nothing would play zeros and fail the comparison.
  SignalTable.fill(0);

  SimulatedCard emitting(SimulatedCard::Clock::Virtual);
  emitting.RecordOutput(true);
  ASSERT_EQ(Run({"emission", file.c_str(), "--frequence=20000"}, emitting), ExitDone);

  // Each code goes to both output ports; the clear at the end sets 0 V.
  EXPECT_EQ(expected.size(), 2 * SampleCount + 1);
  EXPECT_TRUE(OutputCodes(emitting) == expected);
  // Reading the file brings back the origin the acquisition recorded, not the card that plays it.
  EXPECT_EQ(SignalInfo.origin, "simulated triangle:300:3");
  CardOrigin = "simulated sine:200:5";
}

INSTANTIATE_TEST_SUITE_P(EachFormat, CommandLineRoundTrip,
                         ::testing::Values("csv", "wav", "tableur"));

// The expected text is built from the in-memory signal right after acquiring. The table is then
// zeroed, so "valeurs" must rebuild the same lines from the file alone.
TEST_F(CommandLineRun, ValuesPrintsTheSettingsThenTheValuesWindowLines) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  ASSERT_EQ(Run({"acquisition", Path("s.csv").c_str()}, card), ExitDone);
  const StoredSignal acquired = CurrentSignal();
  std::string expected;
  for (const std::string& line : SettingsLines(acquired)) expected += line + "\n";
  expected += "\n";
  for (const std::string& line : ListedValueLines()) expected += line + "\n";
  SignalTable.fill(0);

  ASSERT_EQ(Run({"valeurs", Path("s.csv").c_str()}, card), ExitDone);

  EXPECT_EQ(out.str(), expected);
  EXPECT_NE(expected.find("\ncard: simulated sine:200:5\n"), std::string::npos);
  // A run without a stall reports no lost periods, an empty gap list and a 0 ppm clock.
  EXPECT_NE(expected.find("\nlost_periods: 0\ngaps:\nclock_ppm: 0\n"), std::string::npos)
      << expected;
}

// The stall starts 1 s in and lasts TicksPerSecond / 20 = 50 ms. At the default 25000 Hz that is
// 0.05 × 25000 = 1250 periods, lost before a sample near 25000, hence the "250\d\d" pattern. With
// --strict the status becomes ExitPeriodsLost, yet the file is written and carries the same
// report.
TEST_F(CommandLineRun, StrictTurnsLostPeriodsIntoStatus3AndStillWritesTheFile) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  // 50 ms at 25000 Hz: 1250 periods.
  card.ScheduleStall(SimulatedCard::TicksPerSecond, SimulatedCard::TicksPerSecond / 20);
  EXPECT_EQ(Run({"acquisition", "--strict", Path("s.wav").c_str()}, card), ExitPeriodsLost);
  EXPECT_TRUE(std::regex_search(out.str(), std::regex(" s, 1250 périodes perdues en 1 trou, avant "
                                                      "l'échantillon 250\\d\\d ; horloge de la "
                                                      "carte : 0,0 ppm\n$")))
      << out.str();
  EXPECT_TRUE(ReadSignalFile(Path("s.wav")).report == SignalInfo.report);

  SimulatedCard again(SimulatedCard::Clock::Virtual);
  again.ScheduleStall(SimulatedCard::TicksPerSecond, SimulatedCard::TicksPerSecond / 20);
  // The same stall without --strict ends with ExitDone.
  EXPECT_EQ(Run({"acquisition", Path("s.wav").c_str()}, again), ExitDone);
}

TEST_F(CommandLineRun, TriggeredAcquisitionWritesItsTriggerAndOneThatNeverComesWritesNothing) {
  // The pulse train crosses 2.5 V rising within the 1 s wait. With 25 % kept before, the mark
  // lands at 25 % of 200000 = 50000.
  SimulatedCard pulses(SimulatedCard::Clock::Virtual, *ParseSignalSource("impulsion:0.05"));
  ASSERT_EQ(
      Run({"acquisition", "--declenchement=montant:2,5:25", "--attente=1", Path("s.wav").c_str()},
          pulses),
      ExitDone);
  EXPECT_EQ(ReadSignalFile(Path("s.wav")).trigger, (TriggerMark{Slope::Rising, 2.5, 50'000}));

  // A constant 0 V never reaches 2.5 V: the run fails after its 1 s wait, prints nothing on out,
  // and leaves no file.
  SimulatedCard silent(SimulatedCard::Clock::Virtual, *ParseSignalSource("constant:0"));
  EXPECT_EQ(
      Run({"acquisition", "--declenchement=montant:2,5", "--attente=1", Path("never.csv").c_str()},
          silent),
      ExitFailed);
  EXPECT_EQ(err.str(),
            "carvelo : Aucun déclenchement en 1 s : le signal n'a pas franchi 2,5 V en montant.\n");
  EXPECT_EQ(out.str(), "");
  EXPECT_FALSE(fs::exists(Path("never.csv")));
  // This run filled the shared table and info, so both are reset for the tests after it.
  SignalTable.fill(0);
  SignalInfo = {};
}

// Each file problem is found before the card is used: the same card shows zero conversions and an
// empty output log after every failure. A missing folder, a path that is a folder and an absent
// input file each give their own message.
TEST_F(CommandLineRun, AFailedFileGivesStatus1BeforeAnythingIsTaken) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  EXPECT_EQ(Run({"acquisition", Path("absent/s.csv").c_str()}, card), ExitFailed);
  EXPECT_EQ(card.Conversions(), 0u);
  EXPECT_NE(err.str().find("écriture impossible"), std::string::npos) << err.str();
  fs::create_directory(Path("folder.csv"));
  EXPECT_EQ(Run({"acquisition", Path("folder.csv").c_str()}, card), ExitFailed);
  EXPECT_EQ(card.Conversions(), 0u);
  EXPECT_NE(err.str().find("c'est un dossier"), std::string::npos) << err.str();

  EXPECT_EQ(Run({"emission", Path("absent.csv").c_str()}, card), ExitFailed);
  EXPECT_EQ(card.OutputLog().size(), 0u);
  EXPECT_NE(err.str().find("introuvable"), std::string::npos) << err.str();
  EXPECT_EQ(Run({"valeurs", Path("absent.csv").c_str()}, card), ExitFailed);
  // "valeurs" on an absent file prints nothing on out; the reason goes to err.
  EXPECT_EQ(out.str(), "");
}

// Without --frequence, an emission plays at the file's own frequency when
// the card offers it, and at 25000 Hz with a word otherwise.
TEST_F(CommandLineRun, EmissionPlaysAtTheFilesOwnFrequency) {
  SimulatedCard card(SimulatedCard::Clock::Virtual);
  // A WAV taken at 40000 Hz records that frequency, and the emission without --frequence plays at
  // it.
  ASSERT_EQ(Run({"acquisition", "--frequence=40000", Path("s.wav").c_str()}, card), ExitDone);
  ASSERT_EQ(Run({"emission", Path("s.wav").c_str()}, card), ExitDone);
  EXPECT_TRUE(out.str().starts_with("200000 échantillons à 40000 Hz en ")) << out.str();
  EXPECT_EQ(err.str(), "");
  // An explicit --frequence overrides the file's own frequency.
  ASSERT_EQ(Run({"emission", Path("s.wav").c_str(), "--frequence=10000"}, card), ExitDone);
  EXPECT_TRUE(out.str().starts_with("200000 échantillons à 10000 Hz en ")) << out.str();

  // Two rows 1 ms apart make a 1000 Hz signal, which the card does not offer. The emission falls
  // back to 25000 Hz and says so on err.
  std::ofstream(Path("t.csv")) << "0.001;1\n0.002;2\n";
  ASSERT_EQ(Run({"emission", Path("t.csv").c_str()}, card), ExitDone);
  EXPECT_TRUE(out.str().starts_with("200000 échantillons à 25000 Hz en ")) << out.str();
  EXPECT_NE(err.str().find("carvelo : le signal est à 1000 Hz, fréquence que la carte ne "
                           "propose pas : restitution à 25000 Hz"),
            std::string::npos)
      << err.str();
}

// The simulated card on its virtual clock, each access logged, that does
// `something` (raises a signal) at its `at`-th access to `port`.
class SignallingCard {
 public:
  // Wraps a SimulatedCard and offers the same port reads, writes and Now, so the run functions can
  // take it in the card's place. Every access is logged. something_ is run when the at-th access
  // to port is seen.
  SignallingCard(const char* source, std::uint16_t port, int at, std::function<void()> something)
      : card_(SimulatedCard::Clock::Virtual, *ParseSignalSource(source)),
        something_(std::move(something)),
        port_(port),
        at_(at) {}

  // Writes are logged before reaching the card, so the signal is raised before the card sees the
  // write that triggers it.
  void WritePortByte(std::uint16_t port, std::uint8_t value) {
    Note(RecordingCard::WriteByte(port, value));
    card_.WritePortByte(port, value);
  }
  void WritePortWord(std::uint16_t port, std::uint16_t value) {
    Note(RecordingCard::WriteWord(port, value));
    card_.WritePortWord(port, value);
  }
  // Reads are logged after the card answers, so the triggering read completes before the signal.
  std::uint8_t ReadPortByte(std::uint16_t port) {
    const std::uint8_t value = card_.ReadPortByte(port);
    Note(RecordingCard::ReadByte(port, value));
    return value;
  }
  std::uint16_t ReadPortWord(std::uint16_t port) {
    const std::uint16_t value = card_.ReadPortWord(port);
    Note(RecordingCard::ReadWord(port, value));
    return value;
  }
  std::chrono::nanoseconds Now() const { return card_.Now(); }

  // What the card was asked after the signal, status reads left out.
  std::vector<RecordingCard::Access> AfterTheSignal() const {
    std::vector<RecordingCard::Access> after;
    for (std::size_t i = raisedAt_; i < log_.size(); ++i) {
      if (log_[i].port != StatusPort) after.push_back(log_[i]);
    }
    return after;
  }
  // Output codes put out: each is written twice, to the converter and to its
  // repeat port.
  std::size_t Codes() const {
    return static_cast<std::size_t>(std::count_if(
        log_.begin(), log_.end(), [](const auto& access) { return access.port == DacRepeatPort; }));
  }

 private:
  // seen_ passes at_ exactly once, so something_ runs at most once per card. While it never runs,
  // raisedAt_ stays 0 and AfterTheSignal covers the whole log.
  void Note(const RecordingCard::Access& access) {
    log_.push_back(access);
    if (access.port == port_ && ++seen_ == at_) {
      raisedAt_ = log_.size();
      something_();
    }
  }

  SimulatedCard card_;
  std::function<void()> something_;
  std::uint16_t port_;
  int at_;
  int seen_ = 0;
  std::size_t raisedAt_ = 0;
  std::vector<RecordingCard::Access> log_;
};

// One interrupted run. The file argument is a bare name made into a path in the test's folder.
// status is the expected result, and said the expected end of err.
struct Interruption {
  std::string name;
  int signal;
  std::vector<const char*> arguments;
  // Where the signal comes: at which access to which port of the card.
  std::uint16_t port;
  int at;
  // The signal ignored from the start, as nohup leaves SIGHUP.
  bool ignored;
  // 128 plus the signal number when the signal is handled; 0 when it is ignored and the run
  // completes.
  int status;
  std::string said;
  friend void PrintTo(const Interruption& interruption, std::ostream* out) {
    *out << interruption.name;
  }
};

class CommandLineInterrupted : public CommandLineRun,
                               public ::testing::WithParamInterface<Interruption> {};

// The paced loop stops within its period; the card's output is cleared and
// its interface released, no file is written, and the status is 128 + the
// signal.
TEST_P(CommandLineInterrupted, ClearsTheCardWritesNoFileAndExits128PlusTheSignal) {
  const Interruption& c = GetParam();
  // The input the emission cases play: a "volts" header and two values.
  std::ofstream(Path("v.csv")) << "volts\n1\n-1\n";
  std::vector<const char*> arguments = c.arguments;
  // file keeps the path string alive while arguments holds its c_str() pointer through the run.
  const std::string file = Path(arguments.back());
  arguments.back() = file.c_str();
  const CommandOptions options = ParseCommand(
      *FindSubcommand(arguments.front()), std::span(arguments.data() + 1, arguments.size() - 1));
  ASSERT_EQ(options.error, "");
  // The card's simulated input is the one the options name. ParseSignalSource's result is
  // dereferenced, so that text must parse.
  SignallingCard card(options.signalText.c_str(), c.port, c.at,
                      [signal = c.signal] { ::raise(signal); });
  struct sigaction ignore {};
  struct sigaction before {};
  ignore.sa_handler = SIG_IGN;
  // For nohup-like cases, SIG_IGN is installed before the run and the earlier disposition restored
  // after, so later cases see the usual handling.
  if (c.ignored) ::sigaction(c.signal, &ignore, &before);
  const Streams streams{out, err, nullptr};
  const int status = options.subcommand == Subcommand::Acquisition
                         ? RunAcquisition(options, card, streams)
                         : RunEmission(options, card, streams);
  if (c.ignored) ::sigaction(c.signal, &before, nullptr);

  EXPECT_EQ(status, c.status);
  // After what an opened file's notice says.
  EXPECT_TRUE(err.str().ends_with(c.said)) << err.str();
  if (c.ignored) {
    // An ignored SIGHUP changes nothing: every one of the SampleCount codes is put out.
    EXPECT_EQ(card.Codes(), SampleCount);
    return;
  }
  // After the signal only the release sequence reaches the card: a read of the clear port, PPI
  // port A switched to output and set idle, then every PPI port back to input. No further
  // conversion or output follows.
  EXPECT_EQ(card.AfterTheSignal(), (std::vector<RecordingCard::Access>{
                                       RecordingCard::ReadWord(ClearPort, 0),
                                       RecordingCard::WriteByte(PpiControlPort, PpiModeAOutput),
                                       RecordingCard::WriteByte(PpiPortA, PpiPortAIdle),
                                       RecordingCard::WriteByte(PpiControlPort, PpiModeAllInput)}));
  EXPECT_EQ(out.str(), "");
  // Only v.csv remains in the folder: no output file and no partial file was left.
  EXPECT_EQ(std::distance(fs::directory_iterator(Path("")), fs::directory_iterator()), 1);
}

// A target made read-only while the samples were taken: they exist nowhere
// else, so they go beside it, and the status says the file is not where it
// was asked for.
TEST_F(CommandLineRun, TargetThatChangedDuringTheAcquisitionGetsTheSamplesBeside) {
  // The target starts with "old". At the 100th ADC data read it is made owner-read-only, after the
  // run has begun.
  std::ofstream(Path("s.csv")) << "old";
  const std::string target = Path("s.csv");
  std::vector<const char*> arguments{"acquisition", target.c_str()};
  // The span covers only the file argument.
  const CommandOptions options = ParseCommand(Subcommand::Acquisition, {arguments.data() + 1, 1});
  SignallingCard card("sine:200:5", AdcDataPort, 100,
                      [&] { fs::permissions(target, fs::perms::owner_read); });

  // The write to the target fails, so the run ends with ExitFailed even though the samples were
  // kept.
  EXPECT_EQ(RunAcquisition(options, card, Streams{out, err, nullptr}), ExitFailed);

  EXPECT_EQ(err.str(), "carvelo : « " + target +
                           " » : écriture impossible : le fichier est en lecture seule ; le "
                           "signal est gardé dans « " +
                           Path("s-1.csv") + " »\n");
  std::ifstream old(target);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(old), {}), "old");
  // The samples are kept in "s-1.csv", next to the target, and match the acquired table; the
  // target keeps its old content.
  EXPECT_TRUE(ReadSignalFile(Path("s-1.csv")).table == CurrentSignal().table);
}

// Every handled interruption message ends with this: SA1 back to 0 V and the card's interface
// released.
const std::string Released = " ; sortie SA1 remise à 0 V et interface de la carte libérée\n";

// Statuses follow 128 + signal: SIGHUP 1 gives 129, SIGINT 2 gives 130, SIGQUIT 3 gives 131,
// SIGTERM 15 gives 143. In the trigger case, the 30000th ADC read is past the 20000 pre-trigger
// samples, so the signal arrives while the run waits for its trigger.
INSTANTIATE_TEST_SUITE_P(
    Table, CommandLineInterrupted,
    ::testing::Values(Interruption{"emission_ctrl_c",
                                   SIGINT,
                                   {"emission", "v.csv"},
                                   DacRepeatPort,
                                   100,
                                   false,
                                   130,
                                   "carvelo : interrompu par SIGINT (Ctrl+C)" + Released},
                      Interruption{"emission_terminal_closed",
                                   SIGHUP,
                                   {"emission", "v.csv"},
                                   DacRepeatPort,
                                   100,
                                   false,
                                   129,
                                   "carvelo : interrompu par SIGHUP (terminal fermé)" + Released},
                      Interruption{"acquisition_sigquit",
                                   SIGQUIT,
                                   {"acquisition", "s.csv"},
                                   AdcDataPort,
                                   100,
                                   false,
                                   131,
                                   "carvelo : interrompu par SIGQUIT" + Released},
                      // Well into the wait, 20000 samples from before already in.
                      Interruption{"acquisition_waiting_for_its_trigger_sigterm",
                                   SIGTERM,
                                   {"acquisition", "--signal=constant:0",
                                    "--declenchement=montant:2,5", "--attente=1", "s.wav"},
                                   AdcDataPort,
                                   30'000,
                                   false,
                                   143,
                                   "carvelo : interrompu par SIGTERM" + Released},
                      // Started with nohup: the terminal closing is none of its business.
                      Interruption{"emission_under_nohup_terminal_closed",
                                   SIGHUP,
                                   {"emission", "v.csv"},
                                   DacRepeatPort,
                                   100,
                                   true,
                                   0,
                                   ""}),
    [](const auto& info) { return info.param.name; });

}  // namespace
}  // namespace carvelo
