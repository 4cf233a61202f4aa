#pragma once

#include "card/signal_source.h"
#include "signal/signal_engine.h"
#include "windows/info.h"

namespace carvelo {

// How the info window names the card in use.
CardCredit SimulatedCardCredit(const SignalSource& source);
CardCredit RealCardCredit();

// Creates the application and the main window (which creates the info window
// and then the values window), shows it and runs until it is closed. The card
// behind `engine` must be open already: the port rights are obtained before
// the application starts any thread.
int RunWindows(const char* programName, SignalEngine& engine, const CardCredit& credit);

}  // namespace carvelo
