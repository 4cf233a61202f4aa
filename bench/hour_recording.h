#pragma once

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "card/pacing_gaps.h"

// A one-hour recording at 50000 Hz as the benchmarks of long files make it,
// and what they measure it with.
namespace carvelo::bench {

inline constexpr std::uint32_t Rate = 50'000;
inline constexpr std::uint64_t HourSamples = 3600ull * Rate;

double Milliseconds(std::chrono::steady_clock::time_point since);

// The program's own memory: anonymous pages, not the file's.
double AnonymousMegabytes();

// Wall time, and the processor time spent meanwhile by the program (or the
// command) on every processor: on a machine shared with other work the wall
// time grows with the wait for a processor, the processor time much less.
struct Cost {
  double wall = 1e300;
  double cpu = 0;
};

double ProcessCpuMilliseconds();
double ThreadCpuMilliseconds();

// `command ... > /dev/null`, as a shell would start it.
Cost Run(std::vector<std::string> command);
// The run of least wall time.
Cost BestRun(int runs, const std::vector<std::string>& command);

// The recording: a 50 Hz sine of 12 bits a little beyond full scale, with
// some noise; a gap 1 to 89 samples after the one before, one in fifty of two
// to five periods.
class Recording {
 public:
  explicit Recording(std::uint64_t samples) : samples_(samples) {
    for (std::size_t k = 0; k < period_.size(); ++k) {
      period_[k] = 2048.0 + 2100.0 * std::sin(2 * std::numbers::pi * k / period_.size());
    }
  }

  std::uint16_t Code(std::uint64_t k) {
    noise_ = noise_ * 6364136223846793005ull + 1442695040888963407ull;
    const double value = period_[k % period_.size()] + static_cast<double>(noise_ >> 60) - 8.0;
    return static_cast<std::uint16_t>(std::clamp(value, 0.0, 4095.0));
  }

  // Each gap in turn, from the first.
  template <class Take>
  void Gaps(Take&& take) const {
    std::uint64_t random = 12345;
    std::uint64_t index = 0;
    for (;;) {
      random = random * 6364136223846793005ull + 1442695040888963407ull;
      index += 1 + (random >> 33) % 89;
      if (index >= samples_) return;
      take(PacingGap{
          index, (random >> 20) % 50 == 0 ? 2 + static_cast<std::int64_t>((random >> 40) % 4) : 1});
    }
  }

  // Its settings lines, every gap written by `gaps` in place of the gaps
  // line's own.
  std::vector<std::string> Settings(std::int64_t lost) const;

  std::uint64_t Samples() const { return samples_; }

 private:
  std::uint64_t samples_;
  std::array<double, 1000> period_{};
  std::uint64_t noise_ = 1;
};

struct GapTotals {
  std::uint64_t count = 0;
  std::int64_t lost = 0;
  std::uint64_t textBytes = 0;
};

GapTotals Totals(const Recording& recording);

// Carvelo's WAV, its settings in the comment after the samples.
void WriteWav(const std::string& path, Recording recording, const GapTotals& totals);
// Carvelo's CSV, as the program writes it.
void WriteCsv(const std::string& path, Recording recording, const GapTotals& totals);

}  // namespace carvelo::bench
