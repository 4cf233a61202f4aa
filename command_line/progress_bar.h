#pragma once

#include <atomic>
#include <chrono>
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
