#pragma once

#include "signal/signal_engine.h"
#include "simulator/signal_source.h"
#include "windows/info.h"

class QApplication;

namespace carvelo {

// How the info window names the card in use.
CardCredit SimulatedCardCredit(const SignalSource& source);
CardCredit RealCardCredit();

// Qt's own texts (context menus, standard buttons) in French, from the
// translations Qt ships. Returns whether they were found.
bool UseFrenchQtTexts(QApplication& application);

// Creates the application and the main window (which creates the info window
// and then the values window), shows it and runs until it is closed. The card
// behind `engine` must be open already: the port rights are obtained before
// the application starts any thread.
int RunWindows(const char* programName, SignalEngine& engine, const CardCredit& credit);

}  // namespace carvelo
