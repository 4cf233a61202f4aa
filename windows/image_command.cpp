/*
 * Implements the "image" subcommand. RunImageCommand reads the words after the command into
 * options and exactly two file names, and rejects bad input with exit status 2. It then starts a
 * QApplication on the offscreen platform and opens the signal file. It shows an invisible
 * TPlotWindow, narrows it to the asked times, optionally ticks its spectrum action, and has it
 * export the picture. Any std::exception raised from opening the file onward ends the run with
 * status 1.
 */
#include "windows/image_command.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QString>
#include <charconv>
#include <cmath>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "files/opened_signal.h"
#include "files/signal_file.h"
#include "signal/signal_table.h"
#include "windows/plot_picture.h"
#include "windows/plot_window.h"

namespace carvelo {

namespace {

// Printed after every usage error's message.
const char* const Usage =
    "Utilisation : carvelo image FICHIER SORTIE.png|SORTIE.svg|SORTIE.pdf [--spectre]\n"
    "                     [--debut=S] [--fin=S] [--titre=TEXTE]\n"
    "Essayez « carvelo image --help » pour plus d'informations.\n";

const char* const Help =
    "Utilisation : carvelo image FICHIER SORTIE [OPTION]...\n"
    "Dessine le tracé du signal de FICHIER (CSV ou WAV de Carvelo, tout son lisible, ou\n"
    "CSV de tensions) dans SORTIE, tel que la fenêtre « Tracé » le montre à sa première\n"
    "taille, sans écran : en PNG (au double de ses pixels), SVG ou PDF (une page A4 à\n"
    "l'italienne) selon l'extension de SORTIE. Un cartouche en tête donne le titre, la\n"
    "date et l'heure de l'acquisition, le temps tracé et les réglages.\n"
    "\n"
    "      --debut=S        tracer à partir de S secondes, temps du fichier tels que\n"
    "                       le tracé et la colonne time_s du CSV les donnent (comptés\n"
    "                       depuis l'échantillon de déclenchement s'il y en a un,\n"
    "                       négatifs avant lui ; virgule ou point) ; par défaut le\n"
    "                       début du signal\n"
    "      --fin=S          tracer jusqu'à S secondes ; par défaut la fin du signal\n"
    "      --titre=TEXTE    le titre du cartouche ; par défaut le nom de FICHIER\n"
    "      --spectre        dessiner le spectre du temps tracé (dBV selon la\n"
    "                       fréquence), son pic écrit à côté de sa marque\n"
    "  --                   la fin des options : ce qui suit est un fichier\n"
    "  -h, --help           afficher cette aide et quitter\n"
    "\n"
    "États de sortie : 0 fait ; 1 un fichier n'a pu être lu ou écrit ; 2 ligne de\n"
    "commande incorrecte (dont une extension de SORTIE inconnue).\n";

// Every command-line fault returns 2 through here, so the exit status stays the one the help text
// promises.
int UsageError(const std::string& message) {
  std::cerr << "carvelo image : " << message << '\n' << Usage;
  return 2;
}

// "0.5" or "0,5": a finite number of seconds, negative allowed.
std::optional<double> ParseSeconds(std::string_view text) {
  // Both decimal separators are accepted by turning commas into points before parsing, so "-0,25"
  // and "-0.25" both give -0.25.
  std::string copy(text);
  for (char& c : copy) {
    if (c == ',') c = '.';
  }
  double value = 0;
  const auto [end, error] = std::from_chars(copy.data(), copy.data() + copy.size(), value);
  // Empty text, trailing characters such as "1s", and infinities or NaN are all refused, so only a
  // whole, finite number passes.
  if (copy.empty() || error != std::errc() || end != copy.data() + copy.size() ||
      !std::isfinite(value)) {
    return {};
  }
  return value;
}

// Seconds as the plot writes them, with a decimal comma.
std::string SecondsText(double seconds) {
  // French locale with nine significant digits, so 0.5 is written "0,5 s" in the messages.
  return QLocale(QLocale::French).toString(seconds, 'g', 9).toStdString() + " s";
}

// Qt's own messages (its run-time folder, what the offscreen platform cannot
// do) are no business of the user's: the streams carry Carvelo's words only.
void QuietQt(QtMsgType type, const QMessageLogContext&, const QString& message) {
  // Only fatal messages are written, prefixed like the command's own errors. Every other Qt
  // message is dropped.
  if (type == QtFatalMsg) std::cerr << "carvelo image : " << message.toStdString() << '\n';
}

}  // namespace

bool IsImageCommand(std::string_view word) {
  return word == "image";
}

int RunImageCommand(const char* programName, std::span<const char* const> arguments) {
  bool spectrum = false;
  bool optionsEnded = false;
  std::optional<double> start;
  std::optional<double> end;
  std::optional<std::string> title;
  std::vector<std::string> files;
  // The first argument is skipped; only the words after it are read.
  const std::span<const char* const> words = arguments.subspan(1);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string_view word(words[i]);
    // Help is honoured anywhere before "--", even after the file names.
    if (!optionsEnded && (word == "-h" || word == "--help")) {
      std::cout << Help;
      return 0;
    }
    // A lone "-", and anything not starting with '-', count as file names, as does every word
    // after "--".
    if (optionsEnded || word.size() < 2 || word.front() != '-') {
      files.emplace_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    if (word == "--spectre") {
      spectrum = true;
      continue;
    }
    // A value comes either after '=' or as the next word: "--debut=0,5" and "--debut 0,5" are the
    // same.
    const std::size_t equals = word.find('=');
    const std::string_view option = word.substr(0, equals);
    if (option != "--debut" && option != "--fin" && option != "--titre") {
      return UsageError("option inconnue « " + std::string(word) + " »");
    }
    std::string_view value;
    if (equals != std::string_view::npos) {
      value = word.substr(equals + 1);
    } else if (i + 1 < words.size()) {
      // The next word is taken whatever it holds, so "--debut -1" starts at minus one second.
      value = words[++i];
    } else {
      return UsageError("l'option « " + std::string(option) + " » demande une valeur");
    }
    if (option == "--titre") {
      title = std::string(value);
      continue;
    }
    const std::optional<double> seconds = ParseSeconds(value);
    if (!seconds) {
      return UsageError("l'option « " + std::string(option) +
                        " » attend un nombre de secondes, pas « " + std::string(value) + " »");
    }
    (option == "--debut" ? start : end) = seconds;
  }
  // Checked only when both are given. An end equal to the start is refused, like one before it.
  if (start && end && !(*end > *start)) {
    return UsageError("la fin (" + SecondsText(*end) + ") doit venir après le début (" +
                      SecondsText(*start) + ")");
  }
  if (files.size() < 2) return UsageError("il faut un fichier et une sortie");
  if (files.size() > 2) return UsageError("« " + files[2] + " » de trop");
  const QString output = QFile::decodeName(files[1].c_str());
  // The output format is chosen from the extension alone, before anything is opened.
  if (!PictureFormatFor(output)) {
    return UsageError("la sortie « " + files[1] + " » doit finir par .png, .svg ou .pdf");
  }

  // Drawn without a display, unless the user names a platform of their own.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  qInstallMessageHandler(QuietQt);
  // Static, because QApplication keeps argc and argv and needs them valid for its whole life.
  static int argumentCount = 1;
  static char* qtArguments[] = {const_cast<char*>(programName), nullptr};
  // The platform's own outline font rather than the window's bitmap one,
  // which does not scale: the picture is drawn at twice its pixels.
  QApplication application(argumentCount, qtArguments);
  try {
    // From here on, a file that cannot be read, or a picture that cannot be written, ends in
    // status 1.
    ReplaceSignal(OpenSignalFile(files[0]));
    TPlotWindow window(nullptr);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    // Shown without appearing, so the window is laid out at its first size. processEvents lets
    // that layout happen before the times are read.
    window.show();
    QCoreApplication::processEvents();
    const TimeSpan signal = window.SignalTimes();
    const double first = start.value_or(signal.first);
    const double last = end.value_or(signal.last);
    // The asked times must lie within the signal: with a signal from -0,1 s to 0,9 s,
    // "--debut=-0,5" is refused with status 2.
    if (first < signal.first || last > signal.last || !(last > first)) {
      std::cerr << "carvelo image : le signal va de " << SecondsText(signal.first) << " à "
                << SecondsText(signal.last) << " ; " << SecondsText(first) << " à "
                << SecondsText(last) << " n'en est pas une partie\n";
      return 2;
    }
    window.ShowTimes(first, last);
    // Ticks the window's own spectrum action, as the user would from its menu.
    if (spectrum) window.findChild<QAction*>(QStringLiteral("SpectrumShown"))->setChecked(true);
    // Lets the window handle what the new times and the spectrum choice queued before the picture
    // is taken.
    QCoreApplication::processEvents();
    // With no --titre, the title is the input's file name without its folders.
    window.ExportPicture(output, title ? QString::fromStdString(*title)
                                       : QFileInfo(QFile::decodeName(files[0].c_str())).fileName());
  } catch (const std::exception& failure) {
    std::cerr << "carvelo image : " << failure.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace carvelo
