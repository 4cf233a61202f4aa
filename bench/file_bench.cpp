// Saving and opening 200000 samples as Carvelo's CSV and WAV: the text or
// bytes made in memory, the whole save (temporary file, fsync, rename) and
// the whole open, best of 7, in the folder given (the system's temporary
// folder by default).
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "files/carvelo_csv.h"
#include "files/carvelo_wav.h"
#include "files/signal_file.h"
#include "signal/signal_table.h"

using namespace carvelo;

namespace {

constexpr int Runs = 7;

double CpuMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// The best wall time of the runs, and the processor time of that run: on a
// machine shared with other work the two part, the second is this code's own.
struct Cost {
  double wall = 1e300;
  double cpu = 0;
};

template <class Body>
Cost Best(Body&& body) {
  Cost best;
  for (int run = 0; run < Runs; ++run) {
    const double cpu = CpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    body();
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
    if (took.count() < best.wall) best = {took.count(), CpuMilliseconds() - cpu};
  }
  return best;
}

// A 12-bit signal at 25000 Hz with a timing report, as an acquisition leaves it.
StoredSignal Acquired() {
  StoredSignal signal;
  signal.table.assign(SampleCount + FirstSampleIndex, 0);
  signal.table[RangeFactorIndex] = 1;
  signal.table[ResolutionFactorIndex] = 1;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    signal.table[FirstSampleIndex + k] = static_cast<std::uint16_t>((k * 7919) % 4096);
  }
  signal.frequency = 25'000;
  signal.report = MakeOperationReport(25'000, std::chrono::nanoseconds(8'000'123'456));
  signal.origin = "simulated sine:200:5";
  signal.acquiredAt = "2026-12-15T09:30:00Z";
  return signal;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::temp_directory_path() /
                     ("carvelo-file-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const StoredSignal signal = Acquired();

  struct Row {
    const char* format;
    Cost make;
    Cost save;
    Cost open;
    std::uintmax_t bytes;
  };
  std::vector<Row> rows;
  for (const char* format : {"csv", "wav"}) {
    const std::string path = (folder / (std::string("signal.") + format)).string();
    const bool csv = std::string(format) == "csv";
    const Cost make = Best([&] {
      const std::size_t size =
          csv ? CarveloCsvText(signal).size : CarveloWavBytes(signal, 12).size();
      if (size == 0) std::abort();
    });
    const Cost save = Best([&] { WriteSignalFile(path, signal); });
    const Cost open = Best([&] {
      if (!(ReadSignalFile(path).table == signal.table)) std::abort();
    });
    rows.push_back({format, make, save, open, std::filesystem::file_size(path)});
  }
  if (argc <= 1) std::filesystem::remove_all(folder);

  std::printf("Saving and opening %zu samples, best of %d\n\n", SampleCount, Runs);
  std::printf("Wall time, then processor time of the same run, in ms; a save includes its\n");
  std::printf("fsync, which waits on the disk.\n\n");
  std::printf("| format | file bytes | make in memory | save           | open           |\n");
  std::printf("|--------|------------|----------------|----------------|----------------|\n");
  for (const Row& row : rows) {
    std::printf("| %-6s | %10ju | %6.2f / %5.2f | %6.2f / %5.2f | %6.2f / %5.2f |\n", row.format,
                row.bytes, row.make.wall, row.make.cpu, row.save.wall, row.save.cpu, row.open.wall,
                row.open.cpu);
  }
  std::printf("\nCSV against WAV, wall time: save %.2fx, open %.2fx\n",
              rows[0].save.wall / rows[1].save.wall, rows[0].open.wall / rows[1].open.wall);
  return 0;
}
