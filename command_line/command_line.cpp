/*
 * Turns the arguments of "carvelo acquisition", "emission" and "valeurs" into CommandOptions,
 * checks them, and runs the command on the simulated card or, with --carte-reelle, on the real
 * one. RunCommandLine hands "mesures" and "enregistrement" to their own commands. For the others,
 * ParseCommand reads each argument through Takes, TakesValue and SetOption, then checks the
 * options against each other once all are read. Help gives exit 0, an error prints its reason and
 * the usage with exit 2, and privileges are dropped before the run. CommandPanel, RealTimeGuard,
 * Summarize and EmissionFrequency serve the acquisition and emission templates declared in the
 * header.
 */
#include "command_line/command_line.h"

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <vector>

#include "card/privileges.h"
#include "card/real_card.h"
#include "command_line/measures_command.h"
#include "command_line/record_command.h"
#include "command_line/values_command.h"
#include "files/option_numbers.h"
#include "files/recording_texts.h"
#include "simulator/simulated_card.h"

namespace carvelo {

namespace {

// A word accepted on the command line and the list index it selects; several words may share one
// index.
struct Choice {
  std::string_view text;
  int index;
};

// Compared with --frequence as decimal text, and searched by EmissionFrequency for a file's own
// frequency.
constexpr std::array<std::uint32_t, 5> Frequencies{10'000, 20'000, 25'000, 40'000, 50'000};
// Decimal comma and decimal point are both accepted: "2,5" and "2.5" both give index 2.
constexpr std::array<Choice, 6> Ranges{
    {{"10", 0}, {"5", 1}, {"2,5", 2}, {"2.5", 2}, {"1,25", 3}, {"1.25", 3}}};
constexpr std::array<Choice, 3> Digits{{{"12", 0}, {"8", 1}, {"6", 2}}};
constexpr std::array<Choice, 2> OutputModes{{{"auto", 0}, {"10", 1}}};

// Gives the French word that FindSubcommand matches and that messages print; the final return only
// covers a value outside the enum.
std::string_view Name(Subcommand subcommand) {
  switch (subcommand) {
    case Subcommand::Acquisition:
      return "acquisition";
    case Subcommand::Emission:
      return "emission";
    case Subcommand::Values:
      return "valeurs";
    case Subcommand::Measures:
      return "mesures";
    case Subcommand::Recording:
      return "enregistrement";
  }
  return {};
}

// Exact, case-sensitive match against each word in turn, with no trimming; nothing when no word
// matches.
template <std::size_t N>
std::optional<int> FindChoice(const std::array<Choice, N>& choices, std::string_view text) {
  for (const Choice& choice : choices) {
    if (choice.text == text) return choice.index;
  }
  return {};
}

// The options each subcommand takes, beside --help. The simulated input
// (--signal), the bits kept (--digits), the trigger (--declenchement,
// --attente) and the file's form (--tableur) only mean something to an
// acquisition.
bool Takes(Subcommand subcommand, std::string_view option) {
  // Under valeurs every option is refused here; only -h and --help get through, and ParseCommand
  // handles them before calling this.
  if (subcommand == Subcommand::Values) return false;
  if (option == "--frequence" || option == "--calibre" || option == "--carte-reelle" ||
      option == "--ecart-quartz" || option == "--strict" || option == "--temps-reel") {
    return true;
  }
  return subcommand == Subcommand::Acquisition &&
         (option == "--digits" || option == "--signal" || option == "--declenchement" ||
          option == "--attente" || option == "--tableur");
}

// Lets ParseCommand tell an option meant for the other subcommand from an unknown one: "--digits"
// under emission "ne sert pas", "--foo" is "inconnue".
bool TakenBySome(std::string_view option) {
  return Takes(Subcommand::Acquisition, option) || Takes(Subcommand::Emission, option);
}

// Every option not listed here is a flag, and giving it "=VALUE" is an error.
bool TakesValue(std::string_view option) {
  return option == "--frequence" || option == "--calibre" || option == "--digits" ||
         option == "--signal" || option == "--declenchement" || option == "--attente" ||
         option == "--ecart-quartz";
}

// SLOPE:LEVEL_V[:PERCENT_BEFORE], the wait left as it is.
std::string SetTrigger(CommandOptions& options, std::string_view value) {
  const std::string wrong = "déclenchement incorrect " + Quoted(value) +
                            " ; la forme est montant|descendant:NIVEAU_V[:POURCENT_AVANT]";
  std::vector<std::string_view> fields;
  // Splits on every colon: "descendant:-2:20" gives three fields, "montant:1,5" two. On the last
  // field colon is npos, so colon - start is a huge count and substr takes the rest.
  for (std::size_t start = 0;;) {
    const std::size_t colon = value.find(':', start);
    fields.push_back(value.substr(start, colon - start));
    if (colon == std::string_view::npos) break;
    start = colon + 1;
  }
  if (fields.size() < 2 || fields.size() > 3) return wrong;
  // Starting from an earlier trigger keeps its wait; slope, level and percentage are all set anew
  // below.
  Trigger trigger = options.trigger.value_or(Trigger{});
  if (fields[0] == "montant") {
    trigger.slope = Slope::Rising;
  } else if (fields[0] == "descendant") {
    trigger.slope = Slope::Falling;
  } else {
    return wrong;
  }
  const std::optional<double> level = ParseVolts(fields[1]);
  if (!level) return wrong;
  trigger.levelVolts = *level;
  // Reset each time, so a second --declenchement without a percentage does not keep the first
  // one's.
  trigger.percentBefore = DefaultPercentBefore;
  if (fields.size() == 3) {
    const std::optional<std::int64_t> percent = ParseWholeOption(fields[2]);
    if (!percent) {
      return "déclenchement incorrect " + Quoted(value) + " : la part d'avant " +
             Quoted(fields[2]) + " doit être un nombre entier de pourcents, de 0 à 90";
    }
    // Beyond an int, out of range all the same.
    trigger.percentBefore = static_cast<int>(std::clamp<std::int64_t>(*percent, -1, 101));
  }
  // Neither the level against the range nor the percentage's bounds are checked here; ParseCommand
  // calls TriggerProblem once every option is read.
  options.trigger = trigger;
  return {};
}

// Sets one option from its value; the text of what is wrong otherwise.
std::string SetOption(CommandOptions& options, std::string_view option, std::string_view value) {
  // The value must be the exact decimal text: "25000" is accepted, "025000" or "25000.0" are not.
  if (option == "--frequence") {
    for (const std::uint32_t frequency : Frequencies) {
      if (std::to_string(frequency) == value) {
        options.frequency = frequency;
        options.frequencyChosen = true;
        return {};
      }
    }
    return "fréquence " + Quoted(value) +
           " non proposée ; au choix : 10000, 20000, 25000, 40000 ou 50000 Hz";
  }
  // --calibre is the input range for an acquisition and the output mode for an emission; under
  // valeurs Takes has refused it already.
  if (option == "--calibre" && options.subcommand == Subcommand::Acquisition) {
    const auto range = FindChoice(Ranges, value);
    if (!range) return "calibre " + Quoted(value) + " non proposé ; au choix : 10, 5, 2,5 ou 1,25";
    options.rangeIndex = *range;
    return {};
  }
  if (option == "--calibre") {
    const auto mode = FindChoice(OutputModes, value);
    if (!mode) return "calibre " + Quoted(value) + " non proposé ; au choix : auto ou 10";
    options.outputMode = *mode;
    return {};
  }
  if (option == "--declenchement") return SetTrigger(options, value);
  if (option == "--attente") {
    // The clamp below keeps an out-of-range value out of range: 10^12 seconds becomes
    // MaxWaitSeconds + 1.
    const std::optional<std::int64_t> seconds = ParseWholeOption(value);
    if (!seconds) {
      return "attente " + Quoted(value) + " incorrecte : un nombre entier de secondes, de " +
             std::to_string(MinWaitSeconds) + " à " + std::to_string(MaxWaitSeconds);
    }
    // Beyond an int, out of range all the same.
    options.waitSeconds = static_cast<int>(
        std::clamp<std::int64_t>(*seconds, MinWaitSeconds - 1, MaxWaitSeconds + 1));
    return {};
  }
  if (option == "--digits") {
    const auto digits = FindChoice(Digits, value);
    if (!digits)
      return "nombre de digits " + Quoted(value) + " non proposé ; au choix : 12, 8 ou 6";
    options.resolutionIndex = *digits;
    return {};
  }
  if (option == "--ecart-quartz") {
    const std::optional<double> ppm = ParseDecimalOption(value);
    // The negated comparison also refuses NaN, for which every comparison is false.
    if (!ppm || !(std::abs(*ppm) <= LargestCrystalErrorPpm)) {
      return "écart de quartz " + Quoted(value) + " incorrect ; de -1000 à 1000 ppm";
    }
    // Adding 0.0 turns a negative zero, as from "-0", into +0.
    options.crystalErrorPpm = *ppm + 0.0;
    return {};
  }
  // Only --signal reaches this point, every other option taking a value having returned above.
  std::string why;
  const std::optional<SignalSource> source = ParseSignalSource(value, &why);
  if (!source) return "signal incorrect " + Quoted(value) + " : " + why;
  options.source = *source;
  // Kept as typed for SimulatedCardOrigin, which RunCommandLine stores in CardOrigin.
  options.signalText = std::string(value);
  return {};
}

}  // namespace

// Tries each subcommand's name in turn; an unknown word, or one in another case, gives nothing.
std::optional<Subcommand> FindSubcommand(std::string_view word) {
  for (const Subcommand subcommand :
       {Subcommand::Acquisition, Subcommand::Emission, Subcommand::Values, Subcommand::Measures,
        Subcommand::Recording}) {
    if (Name(subcommand) == word) return subcommand;
  }
  return {};
}

// Reads left to right, stopping at the first error or at --help. Options may come in any order,
// since the checks that relate them run after the loop.
CommandOptions ParseCommand(Subcommand subcommand, std::span<const char* const> arguments) {
  CommandOptions options;
  options.subcommand = subcommand;
  bool signalChosen = false;
  bool crystalChosen = false;
  // Records the reason and returns a copy of the options read so far; callers must test error
  // before anything else.
  const auto invalid = [&](std::string why) {
    options.error = std::move(why);
    return options;
  };
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Only the first "--" ends the options; after it every argument, even "-h" or "--calibre", is
    // taken as the file.
    if (!optionsEnded && argument == "--") {
      optionsEnded = true;
      continue;
    }
    // Help wins over everything after it, which is never read; an error in an earlier argument has
    // already returned.
    if (!optionsEnded && (argument == "-h" || argument == "--help")) {
      options.help = true;
      return options;
    }
    // A lone "-" is taken as a file name, as is any word not starting with '-'. Only one file is
    // allowed.
    if (optionsEnded || !argument.starts_with("-") || argument == "-") {
      if (!options.file.empty()) return invalid("un seul fichier, pas " + Quoted(argument));
      options.file = argument;
      continue;
    }
    // "--calibre=5" splits into "--calibre" and "5"; without '=', equals is npos and the option is
    // the whole argument.
    const std::size_t equals = argument.find('=');
    const std::string_view option = argument.substr(0, equals);
    if (!Takes(subcommand, option)) {
      if (TakenBySome(option)) {
        return invalid("l'option " + Quoted(option) + " ne sert pas à « carvelo " +
                       std::string(Name(subcommand)) + " »");
      }
      return invalid("option inconnue " + Quoted(option));
    }
    if (!TakesValue(option)) {
      if (equals != std::string_view::npos) {
        return invalid("l'option " + Quoted(option) + " ne prend pas de valeur");
      }
      if (option == "--strict") options.strict = true;
      if (option == "--carte-reelle") options.realCard = true;
      if (option == "--temps-reel") options.realTime = true;
      if (option == "--tableur") options.spreadsheet = true;
      continue;
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = argument.substr(equals + 1);
    } else if (i + 1 < arguments.size()) {
      value = arguments[++i];
    } else {
      return invalid("l'option " + Quoted(option) + " demande une valeur");
    }
    if (std::string why = SetOption(options, option, value); !why.empty()) return invalid(why);
    // Noted only after SetOption accepted the value, for the check against --carte-reelle below.
    if (option == "--signal") signalChosen = true;
    if (option == "--ecart-quartz") crystalChosen = true;
  }
  // Checked after the loop, so --carte-reelle is caught whether it comes before or after --signal;
  // when both --signal and --ecart-quartz are given, --signal is named.
  if (options.realCard && (signalChosen || crystalChosen)) {
    return invalid("l'option " + Quoted(signalChosen ? "--signal" : "--ecart-quartz") +
                   " ne vaut que pour la carte simulée");
  }
  if (options.waitSeconds && !options.trigger) {
    return invalid("l'option « --attente » ne vaut qu'avec « --declenchement »");
  }
  // The wait is put into the trigger only now, so --attente may come before or after
  // --declenchement. The trigger is checked against the final range index, so a later --calibre
  // counts too.
  if (options.trigger) {
    if (options.waitSeconds) options.trigger->waitSeconds = *options.waitSeconds;
    const std::string problem =
        TriggerProblem(*options.trigger, static_cast<std::uint8_t>(options.rangeIndex));
    if (!problem.empty()) return invalid("déclenchement : " + problem);
  }
  if (options.file.empty()) return invalid("fichier manquant");
  // The extension chooses the written format, so an acquisition needs .csv or .wav; an emission
  // reads any file and is not checked.
  if (subcommand == Subcommand::Acquisition && !FormatForPath(options.file)) {
    return invalid("le fichier " + Quoted(options.file) +
                   " doit finir par .csv ou .wav, qui en donne le format");
  }
  // Takes has already refused --tableur outside an acquisition; here its file must also be a CSV,
  // a .wav target being refused.
  if (options.spreadsheet && FormatForPath(options.file) != SignalFormat::Csv) {
    return invalid("l'option « --tableur » écrit un CSV : le fichier " + Quoted(options.file) +
                   " doit finir par .csv");
  }
  return options;
}

// Measures and recording have their own usage, without the line that points to --help.
std::string CommandUsage(Subcommand subcommand) {
  std::string usage = "Utilisation : carvelo ";
  switch (subcommand) {
    case Subcommand::Acquisition:
      usage +=
          "acquisition [--frequence=HZ] [--calibre=V] [--digits=N] [--strict]\n"
          "                    [--temps-reel]\n"
          "                    [--declenchement=FRONT:NIVEAU_V[:POURCENT] [--attente=S]]\n"
          "                    [--tableur]\n"
          "                    [--carte-reelle | --signal=SIGNAL --ecart-quartz=PPM] FICHIER\n";
      break;
    case Subcommand::Emission:
      usage +=
          "emission FICHIER [--frequence=HZ] [--calibre=auto|10] [--strict] [--temps-reel]\n"
          "                    [--carte-reelle | --ecart-quartz=PPM]\n";
      break;
    case Subcommand::Values:
      usage += "valeurs FICHIER\n";
      break;
    case Subcommand::Measures:
      return MeasuresUsage();
    case Subcommand::Recording:
      return RecordUsage();
  }
  return usage + "Essayez « carvelo " + std::string(Name(subcommand)) +
         " --help » pour plus d'informations.\n";
}

// Each subcommand's help is its own text followed by the shared option blocks it takes. Emission
// omits --signal, and valeurs keeps only --help and its own exit statuses.
std::string CommandHelp(Subcommand subcommand) {
  const std::string realCard =
      "      --carte-reelle   travailler sur la carte elle-même, aux ports 0x244 à 0x257,\n"
      "                       depuis votre compte, jamais en root : installé par le\n"
      "                       paquet, il suffit d'être membre du groupe carvelo ;\n"
      "                       installé à la main, le programme a besoin de la capacité\n"
      "                       CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+ep\n"
      "                       $(command -v carvelo)), ou d'être lancé par sudo, qui lui\n"
      "                       fait reprendre aussitôt votre identité\n";
  const std::string signal =
      "      --signal=SIGNAL  le signal que la carte simulée voit à son entrée EA0 :\n"
      "                       TYPE[:FRÉQUENCE_HZ[:AMPLITUDE_V[:DÉCALAGE_V]]], TYPE étant\n"
      "                       sine, square, triangle ou constant, ou bien\n"
      "                       impulsion:PÉRIODE_S[:LARGEUR_S[:NIVEAU_V]], nombres à\n"
      "                       virgule ou à point ; par défaut sine:200:5\n";
  const std::string crystal =
      "      --ecart-quartz=PPM\n"
      "                       le quartz de la carte simulée avance (PPM > 0) ou retarde\n"
      "                       de PPM millionièmes (virgule ou point), de -1000 à 1000 ;\n"
      "                       par défaut 0\n";
  const std::string strict =
      "      --strict         état de sortie 3 si des périodes ont été perdues\n"
      "      --temps-reel     la boucle de la carte en SCHED_FIFO, ou à défaut en nice\n"
      "                       -10, si les limites de l'utilisateur le permettent\n"
      "                       (groupe carvelo, après installation du paquet) ; ce qui a\n"
      "                       été obtenu est affiché\n";
  const std::string help =
      "  --                   la fin des options : ce qui suit est le fichier\n"
      "  -h, --help           afficher cette aide et quitter\n";
  const std::string operationStatuses =
      "\n"
      "États de sortie : 0 fait ; 1 l'opération ou un fichier a échoué ; 2 ligne de\n"
      "commande incorrecte ; 3 avec --strict, des périodes perdues ; 130, 143, 129 ou\n"
      "131 interrompu par Ctrl+C, SIGTERM, SIGHUP (terminal fermé) ou SIGQUIT (la\n"
      "sortie SA1 est remise à 0 V, le fichier en cours d'écriture n'est pas laissé).\n";
  switch (subcommand) {
    case Subcommand::Acquisition:
      return "Utilisation : carvelo acquisition [OPTION]... FICHIER\n"
             "Prend 200000 échantillons à l'entrée EA0 et les écrit dans FICHIER, en CSV ou en\n"
             "WAV selon son extension (.csv ou .wav). Sans option, sur la carte simulée.\n"
             "\n"
             "      --frequence=HZ   fréquence d'échantillonnage : 10000, 20000, 25000 (par\n"
             "                       défaut), 40000 ou 50000\n"
             "      --calibre=V      calibre d'entrée, ±V : 10 (par défaut), 5, 2,5 ou 1,25\n"
             "      --digits=N       bits gardés : 12 (par défaut), 8 ou 6\n"
             "      --declenchement=FRONT:NIVEAU_V[:POURCENT]\n"
             "                       attendre que le signal franchisse NIVEAU_V (virgule ou\n"
             "                       point, dans le calibre), FRONT étant montant ou\n"
             "                       descendant, et garder POURCENT % des échantillons d'avant\n"
             "                       le déclenchement (un nombre entier de 0 à 90, 10 par\n"
             "                       défaut)\n"
             "      --attente=S      attente maximale du déclenchement, un nombre entier\n"
             "                       de 1 à 60 s (10 par défaut) ; sans déclenchement,\n"
             "                       rien n'est écrit\n"
             "      --tableur        écrire FICHIER (.csv) pour un tableur en français :\n"
             "                       points-virgules entre les champs et virgules décimales\n" +
             realCard + signal + crystal + strict + help + operationStatuses;
    case Subcommand::Emission:
      return "Utilisation : carvelo emission FICHIER [OPTION]...\n"
             "Lit FICHIER (CSV ou WAV de Carvelo, tout son lisible, ou CSV de tensions) et le\n"
             "restitue sur la sortie SA1. Sans option, sur la carte simulée.\n"
             "\n"
             "      --frequence=HZ   fréquence de restitution : 10000, 20000, 25000, 40000 ou\n"
             "                       50000 ; par défaut celle du fichier si c'est l'une\n"
             "                       d'elles, sinon 25000\n"
             "      --calibre=MODE   auto (par défaut) : les tensions mesurées ; 10 : le\n"
             "                       signal étalé sur ±10 V\n" +
             realCard + crystal + strict + help + operationStatuses;
    case Subcommand::Values:
      return "Utilisation : carvelo valeurs FICHIER\n"
             "Affiche les réglages du signal de FICHIER, puis les 31 lignes de la fenêtre\n"
             "Valeurs : les échantillons 498 à 807, dix par ligne.\n"
             "\n" +
             help +
             "\n"
             "États de sortie : 0 fait ; 1 le fichier n'a pu être lu ; 2 ligne de commande\n"
             "incorrecte.\n";
    case Subcommand::Measures:
      return MeasuresHelp();
    case Subcommand::Recording:
      return RecordHelp();
  }
  return {};
}

// The real card keeps the privileges it needs to open its ports and returns at once. Otherwise all
// of them go now, and a failure is told on standard error.
bool detail::DropPrivilegesForSimulation(bool realCard) {
  if (realCard) return true;
  try {
    DropPrivileges();
  } catch (const PrivilegeError& failure) {
    std::cerr << "carvelo : " << failure.what() << '\n';
    return false;
  }
  return true;
}

// Guarded turns a failure in reading or printing into exit 1 with its message.
int RunValues(const CommandOptions& options, const Streams& streams) {
  return detail::Guarded(streams, [&] { return PrintValues(options.file, streams); });
}

// The first argument must name a subcommand, or value() throws std::bad_optional_access. Measures
// gets the arguments after the subcommand, recording the whole list.
int RunCommandLine(std::span<const char* const> arguments) {
  const Subcommand subcommand = FindSubcommand(arguments.front()).value();
  if (subcommand == Subcommand::Measures) return RunMeasuresCommand(arguments.subspan(1));
  if (subcommand == Subcommand::Recording) return RunRecordCommand(arguments);
  const CommandOptions options = ParseCommand(subcommand, arguments.subspan(1));
  if (options.help) {
    std::cout << CommandHelp(subcommand);
    return ExitDone;
  }
  if (!options.error.empty()) {
    std::cerr << "carvelo " << Name(subcommand) << " : " << options.error << '\n'
              << CommandUsage(subcommand);
    return ExitUsage;
  }
  // Privileges go after parsing and before any file is read, opened or written.
  if (!detail::DropPrivilegesForSimulation(options.realCard)) return ExitFailed;
  // The progress bar is drawn only when standard error is a terminal; otherwise the panel gets no
  // terminal and shows nothing.
  const Streams streams{std::cout, std::cerr, ::isatty(STDERR_FILENO) ? stderr : nullptr};
  if (subcommand == Subcommand::Values) return RunValues(options, streams);

  // Set before the run, for the "card" setting of the files it writes: "real", or the simulated
  // signal and crystal error.
  CardOrigin =
      options.realCard ? "real" : SimulatedCardOrigin(options.signalText, options.crystalErrorPpm);
  // A generic lambda, so the real and the simulated card go through the same RunAcquisition or
  // RunEmission template.
  const auto run = [&](auto& card) {
    return subcommand == Subcommand::Acquisition ? RunAcquisition(options, card, streams)
                                                 : RunEmission(options, card, streams);
  };
  if (options.realCard) {
    std::optional<RealCard> card;
    try {
      // Only PortRightsError is caught here and gives exit 1; other exceptions leave
      // RunCommandLine.
      card = OpenRealCard(arguments);
    } catch (const PortRightsError& failure) {
      std::cerr << "carvelo : " << failure.what() << '\n';
      return ExitFailed;
    }
    return run(*card);
  }
  // Runs on the wall clock with the --signal source, or the default 200 Hz, 5 V sine.
  SimulatedCard card(SimulatedCard::Clock::RealTime, options.source);
  card.SetCrystalErrorPpm(options.crystalErrorPpm);
  return run(card);
}

namespace detail {

// Keeps a reference to the options, which must outlive the panel. The bar lasts SampleCount /
// frequency seconds, computed in 64 bits: 200000 samples at 25000 Hz give 200000 * 10^9 / 25000
// ns, 8 s, a product beyond 32 bits.
CommandPanel::CommandPanel(const CommandOptions& options, std::FILE* terminal) : options_(options) {
  if (terminal != nullptr) {
    const std::uint32_t frequency = options.frequency;
    bar_.emplace(terminal, std::chrono::nanoseconds(static_cast<std::int64_t>(SampleCount) *
                                                    1'000'000'000 / frequency));
  }
}

void CommandPanel::ShowHourglass() {
  if (bar_) bar_->Start();
}

void CommandPanel::HideHourglass() {
  if (bar_) bar_->Stop();
}

// Both texts return the same frequency; an emission builds its panel from options whose frequency
// EmissionFrequency has already chosen.
std::string CommandPanel::AcquisitionFrequencyText() {
  return std::to_string(options_.frequency);
}

std::string CommandPanel::EmissionFrequencyText() {
  return std::to_string(options_.frequency);
}

// Does nothing unless asked; once asked, the outcome is printed whether or not anything was
// obtained.
RealTimeGuard::RealTimeGuard(bool asked, std::ostream& err) {
  if (!asked) return;
  const RealTimeOutcome outcome = TakeRealTime();
  // Either SCHED_FIFO or a lower niceness counts as taken, so the destructor undoes whichever was
  // got.
  taken_ = outcome.priority || outcome.niceness;
  err << "carvelo : " << outcome.Describe() << '\n';
}

RealTimeGuard::~RealTimeGuard() {
  if (taken_) LeaveRealTime();
}

// The report's measured time and lost periods are printed on one line, and the card's clock error
// only when the report has one. Exit 3 needs both --strict and at least one lost period.
int Summarize(const CommandOptions& options, const OperationReport& report,
              const Streams& streams) {
  streams.out << SampleCount << " échantillons à " << options.frequency << " Hz en "
              << SecondsText(report.measured) << " s, " << DescribeLostPeriods(report);
  if (report.clockPpm) streams.out << " ; horloge de la carte : " << DescribeClockPpm(report);
  streams.out << '\n';
  return options.strict && report.lostPeriods > 0 ? ExitPeriodsLost : ExitDone;
}

// Without --frequence, a file at 20000 Hz plays at 20000 Hz. One at 44100 Hz is not offered by the
// card, so it plays at 25000 Hz with a word on err.
std::uint32_t EmissionFrequency(const CommandOptions& options, std::ostream& err) {
  if (options.frequencyChosen) return options.frequency;
  const std::uint32_t own = SignalInfo.frequency;
  if (std::find(Frequencies.begin(), Frequencies.end(), own) != Frequencies.end()) return own;
  err << "carvelo : le signal est à " << own
      << " Hz, fréquence que la carte ne propose pas : restitution à 25000 Hz (--frequence pour "
         "en choisir une autre)\n";
  return 25'000;
}

}  // namespace detail

}  // namespace carvelo
