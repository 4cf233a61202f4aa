#include "command_line/record_command.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <cmath>
#include <iostream>
#include <vector>

#include "card/privileges.h"
#include "card/real_card.h"
#include "files/recording_output.h"
#include "simulator/simulated_card.h"

namespace carvelo {
namespace {

constexpr std::uint64_t LongestSeconds = 9999ull * 3600 + 59 * 60 + 59;

std::optional<std::uint64_t> Digits(std::string_view text) {
  if (text.empty() || text.size() > 12) return {};
  std::uint64_t value = 0;
  for (const char c : text) {
    if (c < '0' || c > '9') return {};
    value = value * 10 + static_cast<std::uint64_t>(c - '0');
  }
  return value;
}

// "00:01:23", "12:00:05".
std::string Clock(std::chrono::nanoseconds elapsed) {
  const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(elapsed).count();
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%02lld:%02lld:%02lld",
                static_cast<long long>(seconds / 3600), static_cast<long long>(seconds / 60 % 60),
                static_cast<long long>(seconds % 60));
  return text.data();
}

// "3 h 12 min", "12 min", "45 s".
std::string TimeLeft(std::chrono::seconds left) {
  const auto seconds = left.count();
  if (seconds >= 3600) {
    return std::to_string(seconds / 3600) + " h " + std::to_string(seconds / 60 % 60) + " min";
  }
  if (seconds >= 60) return std::to_string(seconds / 60) + " min";
  return std::to_string(seconds) + " s";
}

std::string Periods(std::int64_t count) {
  return std::to_string(count) + (count > 1 ? " périodes perdues" : " période perdue");
}

std::string Gaps(std::uint64_t count) {
  return std::to_string(count) + (count > 1 ? " trous" : " trou");
}

std::string SecondsText(std::chrono::nanoseconds duration) {
  std::array<char, 32> text{};
  std::snprintf(text.data(), text.size(), "%.4f", std::chrono::duration<double>(duration).count());
  std::string seconds(text.data());
  if (const std::size_t dot = seconds.find('.'); dot != std::string::npos) seconds[dot] = ',';
  return seconds;
}

std::string PpmText(double ppm) {
  const auto tenths = static_cast<std::int64_t>(std::llround(ppm * 10.0));
  const std::int64_t magnitude = tenths < 0 ? -tenths : tenths;
  const std::string sign = tenths > 0 ? "+" : tenths < 0 ? "-" : "";
  return sign + std::to_string(magnitude / 10) + "," + std::to_string(magnitude % 10) + " ppm";
}

}  // namespace

std::optional<std::uint64_t> DurationPeriods(std::string_view text, std::uint32_t frequency) {
  // Whole seconds and billionths.
  std::uint64_t seconds = 0;
  std::uint64_t nanoseconds = 0;
  if (const std::size_t colon = text.find(':'); colon != std::string_view::npos) {
    const std::size_t second = text.find(':', colon + 1);
    if (second == std::string_view::npos || second - colon != 3 || text.size() - second != 3) {
      return {};
    }
    const auto hours = Digits(text.substr(0, colon));
    const auto minutes = Digits(text.substr(colon + 1, 2));
    const auto rest = Digits(text.substr(second + 1));
    if (!hours || !minutes || !rest || *minutes > 59 || *rest > 59 || *hours > 9999) return {};
    seconds = *hours * 3600 + *minutes * 60 + *rest;
  } else {
    const std::size_t mark = text.find_first_of(".,");
    const auto whole = Digits(text.substr(0, mark));
    if (!whole) return {};
    seconds = *whole;
    if (mark != std::string_view::npos) {
      const std::string_view fraction = text.substr(mark + 1);
      if (fraction.empty() || fraction.size() > 9 || !Digits(fraction)) return {};
      nanoseconds = *Digits(fraction);
      for (std::size_t i = fraction.size(); i < 9; ++i) nanoseconds *= 10;
    }
  }
  if (seconds > LongestSeconds || (seconds == LongestSeconds && nanoseconds > 0)) return {};
  const std::uint64_t periods =
      seconds * frequency + (nanoseconds * frequency + 500'000'000) / 1'000'000'000;
  if (periods == 0) return {};
  return periods;
}

RecordOptions ParseRecord(std::span<const char* const> arguments) {
  RecordOptions options;
  std::vector<const char*> common;
  std::optional<std::string_view> duration;
  bool optionsEnded = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    if (argument == "--") optionsEnded = true;
    if (!optionsEnded && argument.starts_with("--duree")) {
      if (argument.starts_with("--duree=")) {
        duration = argument.substr(8);
      } else if (argument == "--duree" && i + 1 < arguments.size()) {
        duration = arguments[++i];
      } else if (argument == "--duree") {
        options.common.error = "l'option « --duree » demande une valeur";
        return options;
      } else {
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
  options.common = ParseCommand(Subcommand::Acquisition, common);
  options.common.subcommand = Subcommand::Recording;
  if (options.common.help || !options.common.error.empty()) return options;
  if (options.common.trigger && options.common.trigger->percentBefore != DefaultPercentBefore) {
    // Nothing comes before the trigger sample: the recording starts on it.
    options.common.error =
        "un enregistrement commence au déclenchement : « --declenchement » ne prend pas de "
        "POURCENT ici";
    return options;
  }
  if (duration) {
    const std::optional<std::uint64_t> periods =
        DurationPeriods(*duration, options.common.frequency);
    if (!periods) {
      options.common.error = "durée « " + std::string(*duration) +
                             " » incorrecte ; en secondes (90, 1,5) ou en H:MM:SS (1:30:00), "
                             "d'une période à 9999:59:59";
      return options;
    }
    options.periods = *periods;
  }
  return options;
}

std::string RecordUsage() {
  return "Utilisation : carvelo enregistrement FICHIER [--duree=DURÉE] [--frequence=HZ]\n"
         "                    [--calibre=V] [--digits=N] [--temps-reel]\n"
         "                    [--declenchement=FRONT:NIVEAU_V [--attente=S]]\n"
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
         "      --attente=S      attente maximale du déclenchement, de 1 à 60 s (10 par\n"
         "                       défaut) ; sans déclenchement, rien n'est écrit\n"
         "      --carte-reelle   travailler sur la carte elle-même (voir carvelo\n"
         "                       acquisition --help)\n"
         "      --signal=SIGNAL  le signal de la carte simulée, comme pour une acquisition\n"
         "      --ecart-quartz=PPM\n"
         "                       le quartz de la carte simulée avance ou retarde de PPM\n"
         "                       millionièmes, de -1000 à 1000\n"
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

std::string RecordStatusText(const RecordingStatus& status) {
  if (status.waitingForTrigger) return "en attente du déclenchement…";
  std::string text = Clock(status.elapsed) + "  " + std::to_string(status.samples) +
                     " échantillons, " + Periods(status.lostPeriods);
  if (status.lostPeriods > 0) text += " en " + Gaps(status.gaps);
  text += ", " + BytesText(status.fileBytes);
  if (status.timeLeft) text += ", disque : " + TimeLeft(*status.timeLeft);
  return text;
}

std::string RecordSummaryText(const RecordOptions& options, const RecordingSummary& summary,
                              std::uint64_t fileBytes) {
  const RecordingTotals& totals = summary.totals;
  std::string text = std::to_string(totals.samples) + " échantillons à " +
                     std::to_string(options.common.frequency) + " Hz en " +
                     SecondsText(totals.measured) + " s, " + Periods(totals.lostPeriods);
  if (totals.lostPeriods > 0) {
    text += " en " + Gaps(totals.gaps);
    if (totals.longestGap.periods > 0) {
      const PacingGap& longest = totals.longestGap;
      const std::string where = longest.index >= totals.samples
                                    ? "après le dernier échantillon"
                                    : "avant l'échantillon " + std::to_string(longest.index);
      text += " ; le plus long : " + std::to_string(longest.periods) +
              (longest.periods > 1 ? " périodes " : " période ") + where;
    }
  }
  if (totals.clockPpm) text += " ; horloge de la carte : " + PpmText(*totals.clockPpm);
  return text + " ; « " + options.common.file + " », " + BytesText(fileBytes);
}

RecordingSettings RecordingSettingsFor(const RecordOptions& options) {
  RecordingSettings settings;
  settings.frequency = options.common.frequency;
  settings.rangeCode = static_cast<std::uint8_t>(options.common.rangeIndex);
  settings.resolutionIndex = options.common.resolutionIndex;
  settings.trigger = options.common.trigger;
  settings.periods = options.periods;
  settings.realTime = options.common.realTime;
  return settings;
}

namespace detail {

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
  if (summary.fileMade) {
    streams.out << RecordSummaryText(options, summary, sink.FileBytes()) << '\n';
  }
  switch (summary.totals.end) {
    case RecordingEnd::DurationReached:
    case RecordingEnd::Stopped:
      if (!summary.fileMade) {
        streams.err << "carvelo : arrêté avant le déclenchement, aucun échantillon n'a été "
                       "enregistré et aucun fichier écrit\n";
      }
      return ExitDone;
    default:
      streams.err << "carvelo : " << summary.failure << '\n';
      if (summary.fileMade) {
        streams.err << "carvelo : « " << options.common.file
                    << " » garde ce qui a été enregistré jusque-là\n";
      }
      return ExitFailed;
  }
}

}  // namespace detail

int RunRecordCommand(std::span<const char* const> arguments) {
  const RecordOptions options = ParseRecord(arguments.subspan(1));
  if (options.common.help) {
    std::cout << RecordHelp();
    return ExitDone;
  }
  if (!options.common.error.empty()) {
    std::cerr << "carvelo enregistrement : " << options.common.error << '\n' << RecordUsage();
    return ExitUsage;
  }
  if (!options.common.realCard) {
    try {
      DropPrivileges();
    } catch (const PrivilegeError& failure) {
      std::cerr << "carvelo : " << failure.what() << '\n';
      return ExitFailed;
    }
  }
  const Streams streams{std::cout, std::cerr, ::isatty(STDERR_FILENO) ? stderr : nullptr};
  CardOrigin = options.common.realCard
                   ? "real"
                   : SimulatedCardOrigin(options.common.signalText, options.common.crystalErrorPpm);
  const RecordingSettings settings = RecordingSettingsFor(options);
  if (options.common.realCard) {
    std::optional<RealCard> card;
    try {
      card = OpenRealCard(arguments);
    } catch (const PortRightsError& failure) {
      std::cerr << "carvelo : " << failure.what() << '\n';
      return ExitFailed;
    }
    return RunRecord(options, settings, *card, streams);
  }
  SimulatedCard card(SimulatedCard::Clock::RealTime, options.common.source);
  card.SetCrystalErrorPpm(options.common.crystalErrorPpm);
  return RunRecord(options, settings, card, streams);
}

}  // namespace carvelo
