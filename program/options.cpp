/*
 * Parses the start-up command line of the windowed program into StartUpOptions, one argument at a
 * time and in order. It stops at help, at version or at the first argument it cannot use. --signal
 * and --ecart-quartz take their value either joined by '=' or as the next argument, and a later
 * occurrence replaces an earlier one. After the loop, a simulated-card option given together with
 * --carte-reelle makes the line invalid. HelpText, VersionText and UsageText give the texts
 * printed for each action.
 */
#include "program/options.h"

#include <cmath>
#include <optional>
#include <string_view>

#include "files/option_numbers.h"
#include "simulator/simulated_card.h"

namespace carvelo {

namespace {

constexpr std::string_view RealCardOption = "--carte-reelle";
constexpr std::string_view SignalOption = "--signal";
constexpr std::string_view CrystalOption = "--ecart-quartz";

// Only action and error change; every other field keeps its default.
StartUpOptions Invalid(std::string why) {
  StartUpOptions options;
  options.action = StartUpOptions::Action::Invalid;
  options.error = std::move(why);
  return options;
}

std::string Quoted(std::string_view text) {
  return "« " + std::string(text) + " »";
}

// The value of `option` in `arguments[i]`, given as "--option=VALUE" or as
// "--option VALUE" (then `i` moves on); nothing when the argument is another,
// or the option comes last without its value.
std::optional<std::string_view> ValueOf(std::string_view option,
                                        std::span<const char* const> arguments, std::size_t& i) {
  const std::string_view argument = arguments[i];
  if (argument == option) {
    // A trailing option without its value gives nothing, and i stays on the option.
    if (i + 1 == arguments.size()) return {};
    return std::string_view(arguments[++i]);
  }
  // The size test keeps argument[option.size()] in range; "--ecart-quartzX" gives nothing because
  // the next character is not '='.
  if (argument.starts_with(option) && argument.size() > option.size() &&
      argument[option.size()] == '=') {
    return argument.substr(option.size() + 1);
  }
  return {};
}

}  // namespace

StartUpOptions ParseOptions(std::span<const char* const> arguments) {
  StartUpOptions options;
  bool signalChosen = false;
  bool crystalChosen = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const std::string_view argument = arguments[i];
    // Help and version win only if reached first: "--bogus --help" is invalid, since --bogus is
    // read before --help.
    if (argument == "-h" || argument == "--help") {
      options.action = StartUpOptions::Action::Help;
      return options;
    }
    if (argument == "--version") {
      options.action = StartUpOptions::Action::Version;
      return options;
    }
    if (argument == RealCardOption) {
      options.realCard = true;
      continue;
    }
    // Caught before ValueOf, which gives nothing for a trailing option and would let it end up as
    // an unknown option.
    if (argument == CrystalOption && i + 1 == arguments.size()) {
      return Invalid("l'option " + Quoted(CrystalOption) + " demande un nombre de millionièmes");
    }
    if (const std::optional<std::string_view> ppm = ValueOf(CrystalOption, arguments, i)) {
      const std::optional<double> error = ParseDecimalOption(*ppm);
      // The negated test also rejects NaN, for which every comparison is false.
      if (!error || !(std::abs(*error) <= LargestCrystalErrorPpm)) {
        return Invalid("écart de quartz " + Quoted(*ppm) + " incorrect ; de -1000 à 1000 ppm");
      }
      // Adding 0.0 turns a negative zero into positive zero, so "-0" is stored as 0.
      options.crystalErrorPpm = *error + 0.0;
      crystalChosen = true;
      continue;
    }

    std::string_view signal;
    if (argument == SignalOption) {
      if (i + 1 == arguments.size()) {
        return Invalid("l'option " + Quoted(SignalOption) + " demande un signal");
      }
      signal = arguments[++i];
    } else if (argument.starts_with(SignalOption) && argument[SignalOption.size()] == '=') {
      signal = argument.substr(SignalOption.size() + 1);
    } else if (argument.starts_with('-')) {
      return Invalid("option inconnue " + Quoted(argument));
    } else {
      return Invalid("argument inattendu " + Quoted(argument));
    }
    std::string why;
    // ParseSignalSource fills why when it fails, and its text goes into the message.
    const std::optional<SignalSource> source = ParseSignalSource(signal, &why);
    if (!source) return Invalid("signal incorrect " + Quoted(signal) + " : " + why);
    options.source = *source;
    // The text is kept as typed so that it can be written out again, while source holds its parsed
    // form.
    options.signalText = std::string(signal);
    signalChosen = true;
  }
  // Checked after the loop, so the order does not matter: --signal=sine --carte-reelle fails as
  // well as the reverse, and the message names --signal when both simulated-card options were
  // given.
  if (options.realCard && (signalChosen || crystalChosen)) {
    return Invalid("l'option " + Quoted(signalChosen ? SignalOption : CrystalOption) +
                   " ne vaut que pour la carte simulée");
  }
  return options;
}

std::string HelpText() {
  // The default signal is described by a default-built SignalSource, so the text follows that
  // type's defaults.
  return "Utilisation : carvelo [OPTION]...\n"
         "Numérise le signal de l'entrée EA0 de la carte d'acquisition et le restitue sur sa\n"
         "sortie SA1. Sans option, Carvelo travaille sur une carte simulée, en temps réel.\n"
         "\n"
         "      --carte-reelle   travailler sur la carte elle-même, aux ports 0x244 à 0x257,\n"
         "                       depuis votre compte, jamais en root : installé par le\n"
         "                       paquet, il suffit d'être membre du groupe carvelo ;\n"
         "                       installé à la main, le programme a besoin de la capacité\n"
         "                       CAP_SYS_RAWIO (sudo setcap cap_sys_rawio+ep\n"
         "                       $(command -v carvelo))\n"
         "      --signal=SIGNAL  le signal que la carte simulée voit à son entrée EA0 :\n"
         "                       TYPE[:FRÉQUENCE_HZ[:AMPLITUDE_V[:DÉCALAGE_V]]], TYPE étant\n"
         "                       sine, square ou triangle, ou bien constant[:TENSION_V]\n"
         "                       (constant:2,5 pour une tension continue), ou bien\n"
         "                       impulsion:PÉRIODE_S[:LARGEUR_S[:NIVEAU_V]] (une impulsion\n"
         "                       de NIVEAU_V, 5 V par défaut, pendant LARGEUR_S, 0,001 s par\n"
         "                       défaut, toutes les PÉRIODE_S, de 0,01 à 100 s, 0 V entre) ;\n"
         "                       fréquence de 0,01 à 100000 Hz, amplitude de 0 à 100 V,\n"
         "                       décalage et tension de -100 à 100 V, nombres écrits avec\n"
         "                       une virgule ou un point ;\n"
         "                       par défaut " +
         SignalSource{}.Describe() +
         "\n"
         "      --ecart-quartz=PPM\n"
         "                       le quartz de la carte simulée avance (PPM > 0) ou retarde\n"
         "                       de PPM millionièmes (virgule ou point), de -1000 à 1000,\n"
         "                       comme celui d'une vraie carte ; par défaut 0\n"
         "  -h, --help           afficher cette aide et quitter\n"
         "      --version        afficher la version et quitter\n"
         "\n"
         "Sans fenêtre, une sous-commande en premier :\n"
         "  carvelo acquisition [OPTION]... FICHIER   acquérir dans un fichier CSV ou WAV\n"
         "  carvelo emission FICHIER [OPTION]...      restituer un fichier\n"
         "  carvelo enregistrement FICHIER [OPTION]...\n"
         "                                            enregistrer sans fin en CSV ou WAV\n"
         "  carvelo valeurs FICHIER                   afficher les valeurs d'un fichier\n"
         "  carvelo mesures FICHIER [OPTION]...       mesurer un fichier, et son spectre\n"
         "  carvelo image FICHIER SORTIE [--spectre]  dessiner le tracé en PNG, SVG ou PDF\n"
         "Essayez « carvelo SOUS-COMMANDE --help » pour ses options.\n";
}

std::string VersionText() {
  // CARVELO_VERSION is joined at compile time, so it must be a string literal.
  return "carvelo " CARVELO_VERSION "\n";
}

std::string UsageText() {
  return "Utilisation : carvelo [--carte-reelle | --signal=SIGNAL --ecart-quartz=PPM]\n"
         "Essayez « carvelo --help » pour plus d'informations.\n";
}

}  // namespace carvelo
