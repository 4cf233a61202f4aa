/*
 * Runs the enregistrement subcommand. ParseRecord handles --duree and refuses --strict itself,
 * passes every other argument to ParseCommand as for an acquisition, then marks the result as a
 * recording and checks trigger and duration. RunRecordCommand prints help or usage or drops
 * privileges unless the real card is used. It then picks a real or simulated card and calls
 * RunRecord with the settings from RecordingSettingsFor. EndRecording turns the finished
 * recording's summary into printed lines and an exit status.
 */
#include "command_line/record_command.h"

#include <signal.h>
#include <unistd.h>

#include <iostream>
#include <vector>

#include "card/real_card.h"
#include "simulator/simulated_card.h"

namespace carvelo {

RecordOptions ParseRecord(std::span<const char* const> arguments) {
  RecordOptions options;
  std::vector<const char*> common;
  std::optional<std::string_view> duration;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // "--" is not consumed here: it still goes to the common arguments, so ParseCommand also sees
    // where options end, and a later "--duree" is passed on as an argument.
    if (argument == "--") optionsEnded = true;
    if (!optionsEnded && argument.starts_with("--duree")) {
      if (argument.starts_with("--duree=")) {
        // Skips the eight characters of "--duree="; "--duree=" alone leaves an empty value for
        // DurationPeriods to judge.
        duration = argument.substr(8);
      } else if (argument == "--duree" && i + 1 < arguments.size()) {
        duration = arguments[++i];
      } else if (argument == "--duree") {
        options.common.error = "l'option « --duree » demande une valeur";
        return options;
      } else {
        // A name such as "--durees" is only passed on, so ParseCommand reports it as unknown.
        common.push_back(arguments[i]);
      }
      continue;
    }
    if (!optionsEnded && (argument == "--strict" || argument.starts_with("--strict="))) {
      options.common.error =
          "l'option « --strict » ne sert pas à « carvelo enregistrement » : les périodes perdues "
          "y sont comptées et placées dans le fichier";
      return options;
    }
    common.push_back(arguments[i]);
  }
  const std::string error = options.common.error;
  // Parsed as an acquisition so a recording accepts the same options, then relabelled as a
  // recording.
  options.common = ParseCommand(Subcommand::Acquisition, common);
  options.common.subcommand = Subcommand::Recording;
  // Help or an error from ParseCommand is returned before the trigger and duration are checked.
  if (options.common.help || !options.common.error.empty()) return options;
  // A trigger whose percentBefore differs from DefaultPercentBefore is refused.
  if (options.common.trigger && options.common.trigger->percentBefore != DefaultPercentBefore) {
    // Nothing comes before the trigger sample: the recording starts on it.
    options.common.error =
        "un enregistrement commence au déclenchement : « --declenchement » ne prend pas de "
        "POURCENT ici";
    return options;
  }
  if (duration) {
    // Needs the frequency ParseCommand has just set. Per the help, the duration covers DURÉE × HZ
    // periods, e.g. 90 s at 25000 Hz gives 2 250 000.
    const std::optional<std::uint64_t> periods =
        DurationPeriods(*duration, options.common.frequency);
    if (!periods) {
      options.common.error = DurationProblem(*duration);
      return options;
    }
    options.periods = *periods;
  }
  return options;
}

std::string RecordUsage() {
  return "Utilisation : carvelo enregistrement FICHIER [--duree=DURÉE] [--frequence=HZ]\n"
         "                    [--calibre=V] [--digits=N] [--temps-reel]\n"
         "                    [--declenchement=FRONT:NIVEAU_V [--attente=S]] [--tableur]\n"
         "                    [--carte-reelle | --signal=SIGNAL --ecart-quartz=PPM]\n"
         "Essayez « carvelo enregistrement --help » pour plus d'informations.\n";
}

std::string RecordHelp() {
  return "Utilisation : carvelo enregistrement FICHIER [OPTION]...\n"
         "Enregistre l'entrée EA0 sans fin, échantillon après échantillon, dans FICHIER, en\n"
         "CSV ou en WAV selon son extension (.csv ou .wav), écrit sous son nom dès le\n"
         "début et rendu lisible au moins chaque seconde. Sans --duree, jusqu'à Ctrl+C,\n"
         "SIGTERM, SIGHUP ou SIGQUIT, qui terminent le fichier. Sur un terminal, une ligne\n"
         "d'état donne le temps écoulé, les échantillons, les périodes perdues, la taille\n"
         "du fichier et le temps qui reste sur le disque.\n"
         "\n"
         "      --duree=DURÉE    en secondes (90, 1,5) ou en H:MM:SS (1:30:00) :\n"
         "                       l'enregistrement couvre alors exactement DURÉE × HZ\n"
         "                       périodes, échantillons et périodes perdues comprises\n"
         "      --frequence=HZ   fréquence d'échantillonnage : 10000, 20000, 25000 (par\n"
         "                       défaut), 40000 ou 50000\n"
         "      --calibre=V      calibre d'entrée, ±V : 10 (par défaut), 5, 2,5 ou 1,25\n"
         "      --digits=N       bits gardés : 12 (par défaut), 8 ou 6\n"
         "      --temps-reel     la boucle de la carte en SCHED_FIFO, ou à défaut en nice\n"
         "                       -10, et sa mémoire verrouillée, si les limites de\n"
         "                       l'utilisateur le permettent (groupe carvelo, après\n"
         "                       installation du paquet) ; ce qui a été obtenu est affiché\n"
         "      --declenchement=FRONT:NIVEAU_V\n"
         "                       commencer à l'échantillon qui franchit NIVEAU_V (virgule\n"
         "                       ou point, dans le calibre), FRONT étant montant ou\n"
         "                       descendant\n"
         "      --attente=S      attente maximale du déclenchement, un nombre entier\n"
         "                       de 1 à 60 s (10 par défaut) ; sans déclenchement,\n"
         "                       rien n'est écrit\n"
         "      --tableur        écrire FICHIER (.csv) pour un tableur en français :\n"
         "                       points-virgules entre les champs et virgules décimales\n"
         "      --carte-reelle   travailler sur la carte elle-même (voir carvelo\n"
         "                       acquisition --help)\n"
         "      --signal=SIGNAL  le signal de la carte simulée, comme pour une acquisition\n"
         "      --ecart-quartz=PPM\n"
         "                       le quartz de la carte simulée avance ou retarde de PPM\n"
         "                       millionièmes (virgule ou point), de -1000 à 1000\n"
         "  --                   la fin des options : ce qui suit est le fichier\n"
         "  -h, --help           afficher cette aide et quitter\n"
         "\n"
         "Un dossier où il reste moins d'une minute d'enregistrement est refusé d'emblée ;\n"
         "un disque qui se remplit arrête l'enregistrement en gardant ce qui est écrit.\n"
         "\n"
         "États de sortie : 0 fait, le fichier complet, y compris après Ctrl+C, SIGTERM,\n"
         "SIGHUP ou SIGQUIT ; 1 l'enregistrement a échoué ou s'est arrêté avant son terme\n"
         "(disque plein ou trop lent, carte muette : le fichier garde ce qui a été pris) ;\n"
         "2 ligne de commande incorrecte.\n";
}

RecordingSettings RecordingSettingsFor(const RecordOptions& options) {
  RecordingSettings settings;
  settings.frequency = options.common.frequency;
  // The range index is narrowed to a byte as the settings' range code.
  settings.rangeCode = static_cast<std::uint8_t>(options.common.rangeIndex);
  settings.resolutionIndex = options.common.resolutionIndex;
  settings.trigger = options.common.trigger;
  settings.periods = options.periods;
  settings.realTime = options.common.realTime;
  return settings;
}

namespace detail {

// Returns to the start of the line, prints the text and erases whatever a longer earlier status
// left after it.
void ShowStatus(std::FILE* terminal, const std::string& text) {
  std::fprintf(terminal, "\r%s\033[K", text.c_str());
  std::fflush(terminal);
}

void ClearStatus(std::FILE* terminal) {
  std::fputs("\r\033[K", terminal);
  std::fflush(terminal);
}

int EndRecording(const RecordOptions& options, const Recording& recording, RecordingSink& sink,
                 const Streams& streams) {
  const RecordingSummary summary = recording.Summary();
  // The summary line is printed only when a file was made.
  if (summary.fileMade) {
    streams.out << RecordSummaryText(options.common.frequency, options.common.file, summary,
                                     sink.FileBytes())
                << '\n';
  }
  switch (summary.totals.end) {
    // Reaching the duration and being stopped by a signal are both successes, even with no file
    // made.
    case RecordingEnd::DurationReached:
    case RecordingEnd::Stopped:
      if (!summary.fileMade) {
        streams.err << "carvelo : " << NothingRecordedText() << '\n';
      }
      return ExitDone;
    // Any other end is a failure: its reason is printed, and the user is told the file is kept
    // when one exists.
    default:
      streams.err << "carvelo : " << summary.failure << '\n';
      if (summary.fileMade) {
        streams.err << "carvelo : " << KeptText(options.common.file) << '\n';
      }
      return ExitFailed;
  }
}

}  // namespace detail

int RunRecordCommand(std::span<const char* const> arguments) {
  // ParseRecord sees the arguments without their first element, while OpenRealCard below receives
  // them all.
  const RecordOptions options = ParseRecord(arguments.subspan(1));
  if (options.common.help) {
    std::cout << RecordHelp();
    return ExitDone;
  }
  if (!options.common.error.empty()) {
    std::cerr << "carvelo enregistrement : " << options.common.error << '\n' << RecordUsage();
    return ExitUsage;
  }
  // Privileges are dropped before anything else runs, keeping only what the real card needs when
  // it is used.
  if (!detail::DropPrivilegesForSimulation(options.common.realCard)) return ExitFailed;
  const Streams streams{std::cout, std::cerr, ::isatty(STDERR_FILENO) ? stderr : nullptr};
  CardOrigin = options.common.realCard
                   ? "real"
                   : SimulatedCardOrigin(options.common.signalText, options.common.crystalErrorPpm);
  const RecordingSettings settings = RecordingSettingsFor(options);
  if (options.common.realCard) {
    // Held in an optional so the card can be built inside the try and used after it; only
    // PortRightsError is caught here.
    std::optional<RealCard> card;
    try {
      card = OpenRealCard(arguments);
    } catch (const PortRightsError& failure) {
      std::cerr << "carvelo : " << failure.what() << '\n';
      return ExitFailed;
    }
    return RunRecord(options, settings, *card, streams);
  }
  // The simulated card runs on the real-time clock, with its crystal error set before recording
  // starts.
  SimulatedCard card(SimulatedCard::Clock::RealTime, options.common.source);
  card.SetCrystalErrorPpm(options.common.crystalErrorPpm);
  return RunRecord(options, settings, card, streams);
}

}  // namespace carvelo
