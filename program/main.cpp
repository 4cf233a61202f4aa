#include <iostream>
#include <optional>
#include <span>

#include "card/privileges.h"
#include "card/real_card.h"
#include "command_line/command_line.h"
#include "program/options.h"
#include "signal/signal_engine.h"
#include "signal/signal_table.h"
#include "simulator/simulated_card.h"
#include "windows/image_command.h"
#include "windows/start_up.h"

using namespace carvelo;

int main(int argc, char** argv) {
  const std::span<const char* const> arguments(argv + 1, argc - 1);
  // Before anything else runs: nothing of the process's privileges is kept
  // but, for the real card, the one capability its ports need.
  try {
    RestrictPrivileges(NamesRealCard(arguments));
  } catch (const PrivilegeError& failure) {
    std::cerr << "carvelo : " << failure.what() << '\n';
    return 1;
  }

  // A subcommand runs without the windows: nothing of Qt is created for it.
  if (!arguments.empty() && FindSubcommand(arguments.front())) return RunCommandLine(arguments);
  // A picture of a file: Qt without a display, and no card.
  if (!arguments.empty() && IsImageCommand(arguments.front())) {
    try {
      DropPrivileges();
    } catch (const PrivilegeError& failure) {
      std::cerr << "carvelo : " << failure.what() << '\n';
      return 1;
    }
    return RunImageCommand(argv[0], arguments);
  }

  const StartUpOptions options = ParseOptions(arguments);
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

  CardOrigin =
      options.realCard ? "real" : SimulatedCardOrigin(options.signalText, options.crystalErrorPpm);
  if (options.realCard) {
    std::optional<RealCard> card;
    try {
      card = OpenRealCard(arguments);
    } catch (const PortRightsError& failure) {
      std::cerr << "carvelo : " << failure.what() << '\n';
      return 1;
    }
    CardEngine<RealCard> engine(*card);
    return RunWindows(argv[0], engine, RealCardCredit());
  }

  try {
    DropPrivileges();
  } catch (const PrivilegeError& failure) {
    std::cerr << "carvelo : " << failure.what() << '\n';
    return 1;
  }
  SimulatedCard card(SimulatedCard::Clock::RealTime, options.source);
  card.SetCrystalErrorPpm(options.crystalErrorPpm);
  CardEngine<SimulatedCard> engine(card);
  return RunWindows(argv[0], engine, SimulatedCardCredit(options.source));
}
