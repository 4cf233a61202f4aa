/*
 * Starts the program in one of three ways. A recognised subcommand runs the command line alone.
 * Otherwise the parsed options print help, the version or a usage error. If they ask for a run,
 * the windows open over either the real card, opened first, or a simulated card clocked in real
 * time, each wrapped in a CardEngine.
 */
#include <iostream>
#include <optional>
#include <span>

#include "card/real_card.h"
#include "card/simulated_card.h"
#include "command_line/command_line.h"
#include "signal/signal_engine.h"
#include "signal/signal_table.h"
#include "windows/options.h"
#include "windows/start_up.h"

using namespace carvelo;

int main(int argc, char** argv) {
  // A subcommand runs without the windows: nothing of Qt is created for it.
  if (argc > 1 && FindSubcommand(argv[1])) {
    // argv[0] is dropped: the span starts at the subcommand itself.
    return RunCommandLine(std::span<const char* const>(argv + 1, argc - 1));
  }

  const StartUpOptions options = ParseOptions(std::span<const char* const>(argv + 1, argc - 1));
  switch (options.action) {
    case StartUpOptions::Action::Help:
      std::cout << HelpText();
      return 0;
    case StartUpOptions::Action::Version:
      std::cout << VersionText();
      return 0;
    case StartUpOptions::Action::Invalid:
      std::cerr << "carvelo : " << options.error << '\n' << UsageText();
      return 2;
    case StartUpOptions::Action::Run:
      break;
  }

  CardOrigin = options.realCard ? "real" : "simulated " + options.signalText;
  if (options.realCard) {
    std::optional<RealCard> card;
    // Without the port rights, the program ends with 1 before any window opens.
    try {
      card = OpenRealCard();
    } catch (const PortRightsError& failure) {
      std::cerr << "carvelo : " << failure.what() << '\n';
      return 1;
    }
    CardEngine<RealCard> engine(*card);
    return RunWindows(argv[0], engine, RealCardCredit());
  }

  SimulatedCard card(SimulatedCard::Clock::RealTime, options.source);
  CardEngine<SimulatedCard> engine(card);
  return RunWindows(argv[0], engine, SimulatedCardCredit(options.source));
}
