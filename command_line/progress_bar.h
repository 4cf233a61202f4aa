#pragma once

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

namespace carvelo {

// A bar on a terminal, elapsed time against the nominal duration of a paced
// loop, drawn by a thread of its own. The loop's thread only starts and stops
// it, outside the loop; the drawing thread reads the clock and one flag.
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
