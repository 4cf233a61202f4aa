#pragma once

#include <span>
#include <string>

#include "simulator/signal_source.h"

namespace carvelo {

// What the command line asks for.
struct StartUpOptions {
  enum class Action { Run, Help, Version, Invalid };

  Action action = Action::Run;
  // The card itself instead of the simulated one.
  bool realCard = false;
  // What the simulated card sees at its input EA0.
  SignalSource source;
  // The same, as given, for the signal files' "card" setting.
  std::string signalText = "sine:200:5";
  // How many millionths the simulated card's crystal runs fast (or slow).
  double crystalErrorPpm = 0.0;
  // Why the command line is invalid.
  std::string error;
};

// Reads the arguments that follow the program's name, in order; the first
// one that is not understood makes the whole command line invalid.
StartUpOptions ParseOptions(std::span<const char* const> arguments);

// The text of --help and of --version, and the short reminder that goes with
// an invalid command line.
std::string HelpText();
std::string VersionText();
std::string UsageText();

}  // namespace carvelo
