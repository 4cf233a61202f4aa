#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

namespace carvelo {

// The bar's line for `elapsed` of `nominal`: "[####------]  40 %  3,2 s / 8,0 s",
// and once past the nominal length, how late the operation runs.
std::string ProgressText(std::chrono::nanoseconds elapsed, std::chrono::nanoseconds nominal);

// A bar on a terminal, elapsed time against the nominal duration of a paced
// loop, drawn by a thread of its own. The loop's thread only starts and stops
// it, outside the loop; the drawing thread reads the clock and one flag, and
// never takes the signals that stop an operation (signal/stop_signals.h),
// which go to the operation's own thread.
// The bar's line for `done` of `total` parts of a job: "[####------]  40 %".
std::string PartText(std::uint64_t done, std::uint64_t total);

// A bar on a terminal for a job that counts what it has done (samples
// measured), drawn by the job's own thread when it says how far it is, ten
// times a second at most; nothing without a terminal.
class PartBar {
 public:
  explicit PartBar(std::FILE* terminal) : terminal_(terminal) {}
  PartBar(const PartBar&) = delete;
  PartBar& operator=(const PartBar&) = delete;
  ~PartBar();

  void Show(std::uint64_t done, std::uint64_t total);

 private:
  std::FILE* terminal_;
  bool shown_ = false;
  std::chrono::steady_clock::time_point drawn_;
};

class ProgressBar {
 public:
  ProgressBar(std::FILE* terminal, std::chrono::nanoseconds nominal);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar();

  void Start();
  // Clears the bar's line; the next output starts on a clean line.
  void Stop();

 private:
  void Draw(std::chrono::steady_clock::duration elapsed) const;

  std::FILE* terminal_;
  std::chrono::nanoseconds nominal_;
  std::atomic<bool> running_{false};
  std::thread drawer_;
};

}  // namespace carvelo
