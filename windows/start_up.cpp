#include "windows/start_up.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

#include "card/card_registers.h"
#include "windows/look.h"
#include "windows/main_window.h"

namespace carvelo {

namespace {

QString PortText(Port port) {
  return QStringLiteral("0x%1").arg(port, 0, 16);
}

}  // namespace

CardCredit SimulatedCardCredit(const SignalSource& source) {
  return {QStringLiteral("Carte simulée"), QString::fromStdString(source.Describe())};
}

CardCredit RealCardCredit() {
  return {QStringLiteral("Carte réelle"),
          QStringLiteral("ports %1 à %2").arg(PortText(CardFirstPort), PortText(CardLastPort))};
}

bool UseFrenchQtTexts(QApplication& application) {
  auto* translator = new QTranslator(&application);
  if (!translator->load(QLocale(QLocale::French), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QApplication::installTranslator(translator);
}

int RunWindows(const char* programName, SignalEngine& engine, const CardCredit& credit) {
  // The command line is Carvelo's own: none of it goes to Qt.
  static int argumentCount = 1;
  static char* arguments[] = {const_cast<char*>(programName), nullptr};
  QApplication application(argumentCount, arguments);
  UseClassicLook(application);
  UseFrenchQtTexts(application);
  TForm1 Form1(engine, credit);
  Form1.show();
  // A window manager would activate it; a bare X server leaves that to us.
  Form1.activateWindow();
  return application.exec();
}

}  // namespace carvelo
