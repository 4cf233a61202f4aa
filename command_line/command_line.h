#pragma once

#include <cstdint>
#include <cstdio>
#include <exception>
#include <new>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <string_view>

#include "card/card_operations.h"
#include "card/port_access.h"
#include "card/real_time.h"
#include "command_line/progress_bar.h"
#include "files/signal_file.h"
#include "signal/acquisition.h"
#include "signal/control_panel.h"
#include "signal/emission.h"
#include "signal/signal_table.h"
#include "signal/stop_signals.h"
#include "signal/trigger.h"
#include "simulator/signal_source.h"

// Carvelo without its windows: "carvelo acquisition|emission|valeurs|mesures ...".
namespace carvelo {

enum class Subcommand { Acquisition, Emission, Values, Measures, Recording };

// Exit statuses.
inline constexpr int ExitDone = 0;
inline constexpr int ExitFailed = 1;
inline constexpr int ExitUsage = 2;
// With --strict: the operation went through but lost pacing periods.
inline constexpr int ExitPeriodsLost = 3;
// An acquisition or an emission ended by SIGINT (Ctrl+C), SIGTERM, SIGHUP or
// SIGQUIT: 128 + the signal's number (130, 143, 129, 131), once the card's
// output is back at 0 V, its interface released and the file being written
// removed.
inline constexpr int ExitInterrupted = 128;

struct CommandOptions {
  Subcommand subcommand = Subcommand::Values;
  bool help = false;
  // Why the command line is not understood; empty when it is.
  std::string error;
  std::string file;
  std::uint32_t frequency = 25'000;
  // --frequence was given; without it an emission plays at the file's own
  // frequency when the card offers it.
  bool frequencyChosen = false;
  // As in the main window's lists: range 0..3 for ±10 V to ±1,25 V,
  // resolution 0..2 for 12, 8 and 6 bits, output mode 0 "auto", 1 "+/-10V".
  int rangeIndex = 0;
  int resolutionIndex = 0;
  int outputMode = 0;
  bool realCard = false;
  // The simulated input as given, for the files' "card" setting.
  std::string signalText = "sine:200:5";
  SignalSource source;
  // How many millionths the simulated card's crystal runs fast (or slow).
  double crystalErrorPpm = 0.0;
  bool strict = false;
  // --temps-reel: SCHED_FIFO for the paced loop and its memory locked, as far
  // as the user's limits allow.
  bool realTime = false;
  // An acquisition that waits for the signal to cross a level; nothing to
  // start at once.
  std::optional<Trigger> trigger;
  // --attente as given, put into the trigger once every option is read.
  std::optional<int> waitSeconds;
  // --tableur: the acquisition's CSV for French spreadsheets.
  bool spreadsheet = false;
};

// The subcommand a first argument names, if it names one.
std::optional<Subcommand> FindSubcommand(std::string_view word);

// Reads the arguments that follow the subcommand.
CommandOptions ParseCommand(Subcommand subcommand, std::span<const char* const> arguments);

std::string CommandHelp(Subcommand subcommand);
std::string CommandUsage(Subcommand subcommand);

// Where a command writes: results, messages, and the terminal for the
// progress bar (null when standard error is not one).
struct Streams {
  std::ostream& out;
  std::ostream& err;
  std::FILE* terminal = nullptr;
};

// The whole command line, its first argument being a subcommand: parses,
// opens the card (the real one only with --carte-reelle), runs, and returns
// the exit status.
int RunCommandLine(std::span<const char* const> arguments);

// The stored signal's settings, then the values window's 31 lines.
int RunValues(const CommandOptions& options, const Streams& streams);

namespace detail {

// The operations' view of the command line: its options, no buttons, and
// the progress bar for the hourglass.
class CommandPanel final : public ControlPanel {
 public:
  CommandPanel(const CommandOptions& options, std::FILE* terminal);

  void DisableButtons() override {}
  void EnableButtons() override {}
  void ShowHourglass() override;
  void HideHourglass() override;
  std::string AcquisitionFrequencyText() override;
  std::string EmissionFrequencyText() override;
  int RangeIndex() override { return options_.rangeIndex; }
  int ResolutionIndex() override { return options_.resolutionIndex; }
  int OutputModeIndex() override { return options_.outputMode; }

 private:
  const CommandOptions& options_;
  std::optional<ProgressBar> bar_;
};

// "200000 échantillons à 25000 Hz en 8,0003 s, 12 périodes perdues en 3
// trous ; le plus long : 8 périodes avant l'échantillon 120345 ; horloge de
// la carte : +0,4 ppm", and the exit status it makes.
int Summarize(const CommandOptions& options, const OperationReport& report, const Streams& streams);

// The frequency an emission plays the stored signal at: the one asked for,
// or else the signal's own when the card offers it, or else 25000 Hz with a
// word on `err`.
std::uint32_t EmissionFrequency(const CommandOptions& options, std::ostream& err);

// With --temps-reel, the calling thread under SCHED_FIFO for the guard's
// lifetime, as far as the user's limits allow; what it got is told on
// standard error.
class RealTimeGuard {
 public:
  RealTimeGuard(bool asked, std::ostream& err);
  RealTimeGuard(const RealTimeGuard&) = delete;
  RealTimeGuard& operator=(const RealTimeGuard&) = delete;
  ~RealTimeGuard();

 private:
  bool taken_ = false;
};

// Runs a command's body; a failure is told on standard error and gives
// ExitFailed, an interruption ExitInterrupted + the signal.
template <class Body>
int Guarded(const Streams& streams, Body&& body) {
  try {
    return body();
  } catch (const Interrupted& stop) {
    streams.err << "carvelo : " << stop.what()
                << " ; sortie SA1 remise à 0 V et interface de la carte libérée\n";
    return ExitInterrupted + stop.Signal();
  } catch (const std::bad_alloc&) {
    streams.err << "carvelo : mémoire insuffisante\n";
  } catch (const std::exception& failure) {
    streams.err << "carvelo : " << failure.what() << '\n';
  }
  return ExitFailed;
}

// Runs a command's body on the card with the stop signals' handlers in
// place. A stop that the paced loop did not meet (one asked for before or
// after it, or while the file is written) leaves the card as the loop would
// have: output at 0 V, interface released.
template <PortAccess Card, class Body>
int Stoppable(const Streams& streams, Card& card, Body&& body) {
  const StopSignals stop;
  return Guarded(streams, [&] {
    try {
      return body();
    } catch (const Interrupted& interruption) {
      if (interruption.CardReleased()) throw;
      ClearOutput(card);
      ReleasePpi(card);
      throw Interrupted(interruption.Signal(), true);
    }
  });
}

// Only the real card keeps anything of the process's privileges, and only
// until its ports are open: on the simulated card they all go now. False,
// the reason on standard error, when they could not be dropped.
bool DropPrivilegesForSimulation(bool realCard);

}  // namespace detail

// Takes SampleCount samples and writes them to options.file. A trigger that
// does not come fails the acquisition, and no file is written.
template <PortAccess Card>
int RunAcquisition(const CommandOptions& options, Card& card, const Streams& streams) {
  return detail::Stoppable(streams, card, [&] {
    CheckSignalFileTarget(options.file);
    RangeCode = static_cast<std::uint8_t>(options.rangeIndex);
    OperationReport report;
    {
      const detail::RealTimeGuard realTime(options.realTime, streams.err);
      detail::CommandPanel panel(options, streams.terminal);
      report = Acquire(panel, card, options.trigger);
    }
    ThrowIfStopAsked(false);
    // A stop asked for while it is written leaves no file (files/atomic_write.h);
    // a target that changed meanwhile sends the samples beside it.
    if (options.spreadsheet) {
      WriteSignalFileOrBeside(options.file, CurrentSignal(), SignalFormat::SpreadsheetCsv);
    } else {
      WriteSignalFileOrBeside(options.file, CurrentSignal());
    }
    return detail::Summarize(options, report, streams);
  });
}

// Reads options.file into the stored signal and plays it back.
template <PortAccess Card>
int RunEmission(const CommandOptions& options, Card& card, const Streams& streams) {
  return detail::Stoppable(streams, card, [&] {
    ReplaceSignal(ReadSignalFile(options.file));
    if (!SignalInfo.notice.empty()) streams.err << "carvelo : " << SignalInfo.notice << '\n';
    CommandOptions playing = options;
    playing.frequency = detail::EmissionFrequency(options, streams.err);
    OperationReport report;
    {
      const detail::RealTimeGuard realTime(options.realTime, streams.err);
      detail::CommandPanel panel(playing, streams.terminal);
      report = Emit(panel, card);
    }
    ThrowIfStopAsked(false);
    return detail::Summarize(playing, report, streams);
  });
}

}  // namespace carvelo
