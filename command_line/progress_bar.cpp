/*
 * Draws progress lines on a terminal using a carriage return and the ANSI erase-to-end-of-line
 * sequence. PartBar redraws from the job's own thread whenever Show is called, at most once per
 * 100 ms. ProgressBar runs a drawer thread from Start to Stop that redraws elapsed time against
 * the nominal duration. Both clear the line at the end, so the next output starts on a clean line.
 */
#include "command_line/progress_bar.h"

#include <signal.h>

#include <algorithm>

#include "signal/stop_signals.h"

namespace carvelo {

namespace {

constexpr int BarWidth = 30;
// Ten redraws a second: enough to look alive, too few to weigh on the
// second core that the paced loop may share.
constexpr auto RedrawEvery = std::chrono::milliseconds(100);

std::string Seconds(double seconds) {
  // Rounds to tenths, then puts a comma before the last digit: 3.24 gives 32, "3,2"; 0.04 gives 0,
  // padded to "00", "0,0".
  std::string text = std::to_string(static_cast<long>(seconds * 10 + 0.5));
  if (text.size() < 2) text.insert(0, "0");
  text.insert(text.size() - 1, ",");
  return text;
}

// "[####------]  40 %".
std::string Bar(double part) {
  part = std::clamp(part, 0.0, 1.0);
  // The counts are truncated: 0.4 gives 12 '#' and 18 '-', and "40" padded to three characters
  // gives " 40 %".
  const int filled = static_cast<int>(part * BarWidth);
  const std::string percent = std::to_string(static_cast<int>(part * 100));
  return "[" + std::string(static_cast<std::size_t>(filled), '#') +
         std::string(static_cast<std::size_t>(BarWidth - filled), '-') + "] " +
         std::string(3 - std::min<std::size_t>(3, percent.size()), ' ') + percent + " %";
}

}  // namespace

std::string PartText(std::uint64_t done, std::uint64_t total) {
  // A job with zero total parts shows as complete.
  return Bar(total > 0 ? static_cast<double>(done) / static_cast<double>(total) : 1.0);
}

PartBar::~PartBar() {
  if (!shown_) return;
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
}

void PartBar::Show(std::uint64_t done, std::uint64_t total) {
  if (terminal_ == nullptr) return;
  const auto now = std::chrono::steady_clock::now();
  // The first call always draws; later calls within 100 ms of the last drawing are dropped.
  if (shown_ && now - drawn_ < RedrawEvery) return;
  shown_ = true;
  drawn_ = now;
  std::fprintf(terminal_, "\r%s\033[K", PartText(done, total).c_str());
  std::fflush(terminal_);
}

ProgressBar::ProgressBar(std::FILE* terminal, std::chrono::nanoseconds nominal)
    : terminal_(terminal), nominal_(nominal) {}

ProgressBar::~ProgressBar() {
  Stop();
}

void ProgressBar::Start() {
  if (drawer_.joinable()) return;
  running_ = true;
  const auto start = std::chrono::steady_clock::now();
  // The drawer inherits a mask without the stop signals.
  sigset_t interruptions;
  sigset_t previous;
  sigemptyset(&interruptions);
  for (const int signal : StopSignals::Handled) sigaddset(&interruptions, signal);
  // A new thread inherits the creating thread's mask, so blocking here and restoring after
  // creation leaves the block on the drawer only.
  pthread_sigmask(SIG_BLOCK, &interruptions, &previous);
  drawer_ = std::thread([this, start] {
    while (running_) {
      Draw(std::chrono::steady_clock::now() - start);
      std::this_thread::sleep_for(RedrawEvery);
    }
  });
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
}

void ProgressBar::Stop() {
  if (!drawer_.joinable()) return;
  running_ = false;
  drawer_.join();
  // Back to the start of the line, which is then cleared.
  std::fputs("\r\033[K", terminal_);
  std::fflush(terminal_);
}

void ProgressBar::Draw(std::chrono::steady_clock::duration elapsed) const {
  const std::string text =
      ProgressText(std::chrono::duration_cast<std::chrono::nanoseconds>(elapsed), nominal_);
  std::fprintf(terminal_, "\r%s\033[K", text.c_str());
  std::fflush(terminal_);
}

std::string ProgressText(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds nominal) {
  const double done = std::chrono::duration<double>(elapsed).count();
  const double total = std::chrono::duration<double>(nominal).count();
  // A nominal length of zero shows a full bar. The 0.05 threshold is where Seconds first rounds up
  // to "0,1", so the late note never reads "0,0 s".
  std::string text =
      Bar(total > 0 ? done / total : 1.0) + "  " + Seconds(done) + " s / " + Seconds(total) + " s";
  // Past its length the operation is late, not done: it says by how much.
  if (done - total >= 0.05) text += ", en retard de " + Seconds(done - total) + " s";
  return text;
}

}  // namespace carvelo
