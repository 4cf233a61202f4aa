#include "windows/image_command.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QString>
#include <exception>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "files/signal_file.h"
#include "signal/signal_table.h"
#include "windows/plot_picture.h"
#include "windows/plot_window.h"

namespace carvelo {

namespace {

const char* const Usage =
    "Utilisation : carvelo image FICHIER SORTIE.png|SORTIE.svg|SORTIE.pdf [--spectre]\n"
    "Essayez « carvelo image --help » pour plus d'informations.\n";

const char* const Help =
    "Utilisation : carvelo image FICHIER SORTIE [--spectre]\n"
    "Dessine le tracé du signal de FICHIER (CSV ou WAV de Carvelo, tout son lisible, ou\n"
    "CSV de tensions) dans SORTIE, tel que la fenêtre « Tracé » le montre à sa première\n"
    "taille, sans écran : en PNG (au double de ses pixels), SVG ou PDF (A4 à\n"
    "l'italienne) selon l'extension de SORTIE.\n"
    "\n"
    "      --spectre        dessiner le spectre du signal (dBV selon la fréquence)\n"
    "  --                   la fin des options : ce qui suit est un fichier\n"
    "  -h, --help           afficher cette aide et quitter\n"
    "\n"
    "États de sortie : 0 fait ; 1 un fichier n'a pu être lu ou écrit ; 2 ligne de\n"
    "commande incorrecte (dont une extension de SORTIE inconnue).\n";

int UsageError(const std::string& message) {
  std::cerr << "carvelo image : " << message << '\n' << Usage;
  return 2;
}

}  // namespace

bool IsImageCommand(std::string_view word) {
  return word == "image";
}

int RunImageCommand(const char* programName, std::span<const char* const> arguments) {
  bool spectrum = false;
  bool optionsEnded = false;
  std::vector<std::string> files;
  for (const char* argument : arguments.subspan(1)) {
    const std::string_view word(argument);
    if (!optionsEnded && (word == "-h" || word == "--help")) {
      std::cout << Help;
      return 0;
    }
    if (!optionsEnded && word == "--") {
      optionsEnded = true;
    } else if (!optionsEnded && word == "--spectre") {
      spectrum = true;
    } else if (!optionsEnded && word.size() > 1 && word.front() == '-') {
      return UsageError("option inconnue « " + std::string(word) + " »");
    } else {
      files.emplace_back(word);
    }
  }
  if (files.size() < 2) return UsageError("il faut un fichier et une sortie");
  if (files.size() > 2) return UsageError("« " + files[2] + " » de trop");
  const QString output = QFile::decodeName(files[1].c_str());
  if (!PictureFormatFor(output)) {
    return UsageError("la sortie « " + files[1] + " » doit finir par .png, .svg ou .pdf");
  }

  // Drawn without a display, unless the user names a platform of their own.
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  static int argumentCount = 1;
  static char* qtArguments[] = {const_cast<char*>(programName), nullptr};
  // The platform's own outline font rather than the window's bitmap one,
  // which does not scale: the picture is drawn at twice its pixels.
  QApplication application(argumentCount, qtArguments);
  try {
    ReplaceSignal(ReadSignalFile(files[0]));
    TPlotWindow window(nullptr);
    window.setAttribute(Qt::WA_DontShowOnScreen);
    window.show();
    QCoreApplication::processEvents();
    if (spectrum) window.findChild<QAction*>(QStringLiteral("SpectrumShown"))->setChecked(true);
    QCoreApplication::processEvents();
    window.ExportPicture(output);
  } catch (const std::exception& failure) {
    std::cerr << "carvelo image : " << failure.what() << '\n';
    return 1;
  }
  return 0;
}

}  // namespace carvelo
