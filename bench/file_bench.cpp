// Saving and opening 200000 samples as Carvelo's CSV, its CSV for French
// spreadsheets and its WAV: the text or bytes made in memory, the whole save
// (temporary file, fsync, rename) and the whole open, best of 7; then
// "carvelo valeurs" on each file as a whole process, the three in turn, with
// the median of each and of its ratio to the WAV's. In the folder given (the
// system's temporary folder by default).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "files/carvelo_csv.h"
#include "files/carvelo_wav.h"
#include "files/signal_file.h"
#include "files/spreadsheet_csv.h"
#include "signal/signal_table.h"

extern char** environ;

using namespace carvelo;

namespace {

constexpr int Runs = 7;
constexpr int ProcessRuns = 15;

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

// A 1 kHz sine of 8 V peak at 25000 Hz, 12 bits, with a little noise and a
// gap every 2000 samples, as an acquisition on a shared machine leaves it.
StoredSignal Acquired() {
  StoredSignal signal;
  signal.table.assign(SampleCount + FirstSampleIndex, 0);
  signal.table[RangeFactorIndex] = 1;
  signal.table[ResolutionFactorIndex] = 1;
  std::uint32_t noise = 1;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    noise = noise * 1'103'515'245u + 12'345u;
    const double volts =
        8.0 * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(k) / 25'000.0);
    const double code = std::floor(volts / 20.0 * 4096.0) + 2048.0 + ((noise >> 16) % 3) - 1.0;
    signal.table[FirstSampleIndex + k] = static_cast<std::uint16_t>(std::clamp(code, 0.0, 4095.0));
  }
  signal.frequency = 25'000;
  signal.report = MakeOperationReport(25'000, std::chrono::nanoseconds(8'004'123'456));
  for (std::size_t index = 2000; index < SampleCount; index += 2000) {
    signal.report->gaps.push_back({index, 1 + static_cast<std::int64_t>(index % 3)});
    signal.report->lostPeriods += signal.report->gaps.back().periods;
  }
  signal.origin = "simulated sine:1000:8";
  signal.acquiredAt = "2026-12-15T09:30:00Z";
  return signal;
}

// One run of the program as a whole process, its output thrown away: wall
// and processor (user and system) milliseconds.
Cost Process(const std::string& program, const std::string& file) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<std::string> words{program, "valeurs", file};
  std::vector<char*> arguments;
  for (std::string& word : words) arguments.push_back(word.data());
  arguments.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  if (posix_spawn(&child, program.c_str(), &actions, nullptr, arguments.data(), environ) != 0) {
    std::perror(program.c_str());
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  rusage usage{};
  ::wait4(child, &status, 0, &usage);
  const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s valeurs %s failed\n", program.c_str(), file.c_str());
    std::exit(1);
  }
  const auto ms = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
  };
  return {took.count(), ms(usage.ru_utime) + ms(usage.ru_stime)};
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const std::size_t middle = values.size() / 2;
  return values.size() % 2 == 1 ? values[middle] : (values[middle - 1] + values[middle]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  const std::filesystem::path folder =
      argc > 1 ? std::filesystem::path(argv[1])
               : std::filesystem::temp_directory_path() /
                     ("carvelo-file-bench-" + std::to_string(::getpid()));
  std::filesystem::create_directories(folder);
  const StoredSignal signal = Acquired();

  struct Format {
    const char* name;
    const char* file;
    SignalFormat format;
  };
  const std::vector<Format> formats{{"csv", "signal.csv", SignalFormat::Csv},
                                    {"tableur", "tableur.csv", SignalFormat::SpreadsheetCsv},
                                    {"wav", "signal.wav", SignalFormat::Wav}};
  struct Row {
    const char* format;
    Cost make;
    Cost save;
    Cost open;
    std::uintmax_t bytes;
  };
  std::vector<Row> rows;
  for (const Format& format : formats) {
    const std::string path = (folder / format.file).string();
    const Cost make = Best([&] {
      std::size_t size = 0;
      switch (format.format) {
        case SignalFormat::Csv:
          size = CarveloCsvText(signal).size;
          break;
        case SignalFormat::SpreadsheetCsv:
          size = SpreadsheetCsvText(signal).size;
          break;
        case SignalFormat::Wav:
          size = CarveloWavBytes(signal, 12).size();
          break;
      }
      if (size == 0) std::abort();
    });
    const Cost save = Best([&] { WriteSignalFile(path, signal, format.format); });
    const Cost open = Best([&] {
      if (!(ReadSignalFile(path).table == signal.table)) std::abort();
    });
    rows.push_back({format.name, make, save, open, std::filesystem::file_size(path)});
  }

  // The whole program reading each file, in turn, after a run of each to
  // warm the caches: what a user waits for.
  std::vector<std::vector<Cost>> runs(formats.size());
  for (int run = -1; run < ProcessRuns; ++run) {
    for (std::size_t f = 0; f < formats.size(); ++f) {
      const Cost cost = Process(CARVELO_BINARY, (folder / formats[f].file).string());
      if (run >= 0) runs[f].push_back(cost);
    }
  }
  if (argc <= 1) std::filesystem::remove_all(folder);

  std::printf("Saving and opening %zu samples, best of %d\n\n", SampleCount, Runs);
  std::printf("Wall time, then processor time of the same run, in ms; a save includes its\n");
  std::printf("fsync, which waits on the disk.\n\n");
  std::printf("| format  | file bytes | make in memory | save           | open           |\n");
  std::printf("|---------|------------|----------------|----------------|----------------|\n");
  for (const Row& row : rows) {
    std::printf("| %-7s | %10ju | %6.2f / %5.2f | %6.2f / %5.2f | %6.2f / %5.2f |\n", row.format,
                row.bytes, row.make.wall, row.make.cpu, row.save.wall, row.save.cpu, row.open.wall,
                row.open.cpu);
  }
  std::printf("\n\"carvelo valeurs FILE\" as a whole process, the three in turn, median of %d\n",
              ProcessRuns);
  std::printf("(wall time and processor time, user and system, in ms; each against the WAV's,\n");
  std::printf("the median of the ratios run by run)\n\n");
  std::printf("| file    | wall ms | processor ms | wall / wav | processor / wav |\n");
  std::printf("|---------|---------|--------------|------------|-----------------|\n");
  const std::vector<Cost>& wav = runs.back();
  for (std::size_t f = 0; f < formats.size(); ++f) {
    std::vector<double> walls;
    std::vector<double> cpus;
    std::vector<double> wallRatios;
    std::vector<double> cpuRatios;
    for (std::size_t run = 0; run < runs[f].size(); ++run) {
      walls.push_back(runs[f][run].wall);
      cpus.push_back(runs[f][run].cpu);
      wallRatios.push_back(runs[f][run].wall / wav[run].wall);
      cpuRatios.push_back(runs[f][run].cpu / std::max(wav[run].cpu, 1e-3));
    }
    std::printf("| %-7s | %7.1f | %12.1f | %10.2f | %15.2f |\n", formats[f].name, Median(walls),
                Median(cpus), Median(wallRatios), Median(cpuRatios));
  }
  return 0;
}
