#include "signal/stop_signals.h"

#include <unistd.h>

#include <cstddef>
#include <string>

namespace carvelo {
namespace {

extern "C" void NoteStopSignal(int signal) {
  // The first one counts: what it asked for is under way.
  int none = 0;
  StopSignal.compare_exchange_strong(none, signal);
}

std::string SignalName(int signal) {
  switch (signal) {
    case SIGINT:
      return "SIGINT (Ctrl+C)";
    case SIGTERM:
      return "SIGTERM";
    case SIGHUP:
      return "SIGHUP (terminal fermé)";
    case SIGQUIT:
      return "SIGQUIT";
    default:
      return "le signal " + std::to_string(signal);
  }
}

}  // namespace

Interrupted::Interrupted(int signal, bool cardReleased)
    : std::runtime_error("interrompu par " + SignalName(signal)),
      signal_(signal),
      cardReleased_(cardReleased) {}

void ThrowIfStopAsked(bool cardReleased) {
  if (const int signal = StopSignal.load()) throw Interrupted(signal, cardReleased);
}

StopSignals::StopSignals() {
  StopSignal = 0;
  struct sigaction action {};
  action.sa_handler = &NoteStopSignal;
  sigemptyset(&action.sa_mask);
  // A system call under way (a read, a write) goes on; the loop that reads
  // the flag decides.
  action.sa_flags = SA_RESTART;
  for (std::size_t i = 0; i < Handled.size(); ++i) {
    ::sigaction(Handled[i], nullptr, &previous_[i]);
    if (previous_[i].sa_handler != SIG_IGN) ::sigaction(Handled[i], &action, nullptr);
  }
}

StopSignals::~StopSignals() {
  for (std::size_t i = 0; i < Handled.size(); ++i) ::sigaction(Handled[i], &previous_[i], nullptr);
  StopSignal = 0;
}

void EndAsSignalled(int signal) {
  struct sigaction action {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  ::sigaction(signal, &action, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, signal);
  ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
  ::raise(signal);
  // Not reached for these signals, whose default action ends the process.
  ::_exit(128 + signal);
}

}  // namespace carvelo
