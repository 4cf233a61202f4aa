/*
 * Keeps, in atomics the signal handler reads, the card's release callback, the card and whether
 * standard error is a terminal. InstallInterruption fills them and points SIGINT and SIGTERM at
 * OnInterruption, saving the previous actions. RemoveInterruption puts those actions back, then
 * forgets the callback and card. The handler releases the card if a callback is set, removes the
 * temporary files, writes its lines and leaves with _exit without returning.
 */
#include "command_line/interruption.h"

#include <signal.h>
#include <unistd.h>

#include <array>
#include <atomic>

#include "files/atomic_write.h"

namespace carvelo::detail {
namespace {

std::atomic<void (*)(void*)> ReleaseCard{nullptr};
std::atomic<void*> InterruptedCard{nullptr};
std::atomic<bool> OnTerminal{false};
struct sigaction PreviousInt {};
struct sigaction PreviousTerm {};

void Say(const char* text, std::size_t length) {
  while (length > 0) {
    const ssize_t written = ::write(STDERR_FILENO, text, length);
    // A failed or empty write ends the message instead of retrying; nothing better can be done
    // inside a handler.
    if (written <= 0) return;
    text += written;
    length -= static_cast<std::size_t>(written);
  }
}

extern "C" void OnInterruption(int signal) {
  // The callback is loaded once, so the null test and the call use the same pointer.
  if (const auto release = ReleaseCard.load()) release(InterruptedCard.load());
  RemoveTemporaryFilesBeingWritten();
  // The progress bar's line is cleared first.
  static constexpr char ClearLine[] = "\r\033[K";
  static constexpr char Message[] =
      "carvelo : interrompu ; sortie SA1 remise à 0 V et interface de la carte libérée\n";
  if (OnTerminal) Say(ClearLine, sizeof ClearLine - 1);
  Say(Message, sizeof Message - 1);
  ::_exit(ExitInterrupted + signal);
}

}  // namespace

void InstallInterruption(void (*releaseCard)(void*), void* card, bool terminal) {
  ReleaseCard = releaseCard;
  InterruptedCard = card;
  OnTerminal = terminal;
  struct sigaction action {};
  action.sa_handler = &OnInterruption;
  sigemptyset(&action.sa_mask);
  // One interruption at a time: a second one waits for the first's exit.
  sigaddset(&action.sa_mask, SIGINT);
  sigaddset(&action.sa_mask, SIGTERM);
  ::sigaction(SIGINT, &action, &PreviousInt);
  ::sigaction(SIGTERM, &action, &PreviousTerm);
}

void RemoveInterruption() {
  ::sigaction(SIGINT, &PreviousInt, nullptr);
  ::sigaction(SIGTERM, &PreviousTerm, nullptr);
  // The previous handlers come back before the card is forgotten, so while OnInterruption is
  // installed a card pointer is always there for it.
  ReleaseCard = nullptr;
  InterruptedCard = nullptr;
}

}  // namespace carvelo::detail
