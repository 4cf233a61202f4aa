// Opening a one-hour recording at 50000 Hz (180 million samples, 360 MB of
// WAV, a gap every 45 samples or so as a busy machine loses them) against
// reading the file once with cat, warm cache; the program's own memory while
// it opens; views of it over 1600 pixel columns; a one-second stretch read
// for measuring; and the same open of a Carvelo CSV against wc -l. The files
// are made in the folder given (the system's temporary folder by default)
// and removed afterwards unless --keep: build/bench/carvelo-long-file-bench
// [FOLDER] [--csv-minutes=M] [--keep] (10 minutes by default: the CSV is 16
// times the WAV's bytes).
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <string>
#include <vector>

#include "files/long_signal_file.h"
#include "files/settings.h"
#include "hour_recording.h"
#include "signal/signal_columns.h"
#include "signal/signal_range.h"
#include "signal/signal_scale.h"

extern char** environ;

using namespace carvelo;
using namespace carvelo::bench;

namespace {

constexpr std::size_t Columns = 1600;

template <class Body>
double Best(int runs, Body&& body) {
  double best = 1e300;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    body();
    best = std::min(best, Milliseconds(start));
  }
  return best;
}

struct Opened {
  Cost cost;
  // The processor time of the thread that opens: the rest went to the one
  // that reads the gaps beside it.
  double mainCpu = 0;
  double peakMegabytes = 0;
  std::unique_ptr<LongSignal> signal;
};

// The best of five opens, and the most anonymous memory any of them held
// beyond what the program held before.
Opened Open(const std::string& path) {
  Opened opened;
  for (int run = 0; run < 5; ++run) {
    opened.signal.reset();
    const double before = AnonymousMegabytes();
    double peak = before;
    const double cpu = ProcessCpuMilliseconds();
    const double threadCpu = ThreadCpuMilliseconds();
    const auto start = std::chrono::steady_clock::now();
    std::unique_ptr<LongSignal> signal = OpenLongSignal(path, [&](std::uint64_t, std::uint64_t) {
      peak = std::max(peak, AnonymousMegabytes());
      return true;
    });
    const Cost cost{Milliseconds(start), ProcessCpuMilliseconds() - cpu};
    if (cost.wall < opened.cost.wall) {
      opened.cost = cost;
      opened.mainCpu = ThreadCpuMilliseconds() - threadCpu;
    }
    peak = std::max(peak, AnonymousMegabytes());
    opened.peakMegabytes = std::max(opened.peakMegabytes, peak - before);
    opened.signal = std::move(signal);
  }
  return opened;
}

}  // namespace

int main(int argc, char** argv) {
  std::filesystem::path folder = std::filesystem::temp_directory_path();
  double csvMinutes = 10;
  bool keep = false;
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument == "--keep") {
      keep = true;
    } else if (argument.starts_with("--csv-minutes=")) {
      csvMinutes = std::stod(argument.substr(14));
    } else {
      folder = argument;
    }
  }
  folder /= "carvelo-long-file-bench-" + std::to_string(::getpid());
  std::filesystem::create_directories(folder);
  const std::string wav = (folder / "hour.wav").string();
  const std::string csv = (folder / "minutes.csv").string();

  std::fprintf(stderr, "Making the recordings in %s...\n", folder.c_str());
  const Recording hour(HourSamples);
  const GapTotals hourGaps = Totals(hour);
  WriteWav(wav, hour, hourGaps);
  const Recording minutes(static_cast<std::uint64_t>(csvMinutes * 60 * Rate));
  const GapTotals minutesGaps = Totals(minutes);
  WriteCsv(csv, minutes, minutesGaps);

  std::printf(
      "Opening a recording at 50000 Hz with a gap every 45 samples or so: the file and the pass "
      "over its samples (pyramid, clipped samples, checks) against reading the file once, warm "
      "cache, best of 5: wall time, processor time of the whole program and of its opening "
      "thread (the gaps are read on another), ms; the program's own memory (anonymous) at its "
      "most while opening\n\n");
  std::printf(
      "| file         | samples   | gaps    | bytes      | read once          | open      "
      "               | ratio, wall | own MB | bound MB |\n");
  std::printf(
      "|--------------|-----------|---------|------------|--------------------|-----------"
      "---------------|-------------|--------|----------|\n");
  Opened opened;
  for (const bool isWav : {true, false}) {
    const std::string& path = isWav ? wav : csv;
    // Warm: the file read once before anything is timed.
    Run({"cat", path});
    const Cost once = isWav ? BestRun(5, {"cat", path}) : BestRun(5, {"wc", "-l", path});
    Opened result = Open(path);
    const double bytes = static_cast<double>(std::filesystem::file_size(path));
    // 100 MB and 1/64 of the samples' bytes.
    const double bound = 100.0 + 2.0 * static_cast<double>(result.signal->Count()) / 64 / 1048576;
    std::printf(
        "| %-12s | %9llu | %7llu | %10.0f | %-5s %5.1f / %5.1f | %6.1f / %5.1f / %5.1f | %11.2f | "
        "%6.1f | %8.1f |\n",
        isWav ? "wav, an hour" : "csv, minutes",
        static_cast<unsigned long long>(result.signal->Count()),
        static_cast<unsigned long long>(result.signal->Times().GapCount()), bytes,
        isWav ? "cat" : "wc -l", once.wall, once.cpu, result.cost.wall, result.cost.cpu,
        result.mainCpu, result.cost.wall / once.wall, result.peakMegabytes, bound);
    if (isWav) opened = std::move(result);
  }
  const LongSignal& signal = *opened.signal;
  std::printf(
      "\nThe hour's pyramid: %.1f MB; its gaps: %.1f MB (%.2f bytes each)\n",
      static_cast<double>(signal.Pyramid().Bytes()) / 1048576,
      static_cast<double>(signal.Times().Bytes()) / 1048576,
      static_cast<double>(signal.Times().Bytes()) / static_cast<double>(signal.Times().GapCount()));

  std::printf("\nViews of the hour over %zu pixel columns, best of 7\n\n", Columns);
  std::printf("| view                | samples in view | ms    |\n");
  std::printf("|---------------------|-----------------|-------|\n");
  const double middle = signal.Duration() / 2;
  for (const auto& [name, span] :
       {std::pair{"the whole hour", signal.Duration()}, std::pair{"a minute", 60.0},
        std::pair{"a second", 1.0}, std::pair{"20 ms", 0.02}}) {
    const double from = span >= signal.Duration() ? 0.0 : middle;
    SignalColumns view;
    const double ms = Best(7, [&] { view = MinMaxColumns(signal, from, from + span, Columns); });
    std::uint64_t inView = 0;
    for (const SignalColumn& column : view.columns) inView += column.samples;
    std::printf("| %-19s | %15llu | %5.2f |\n", name, static_cast<unsigned long long>(inView), ms);
  }

  std::printf("\nA stretch read for measuring: its codes and each sample's true time\n\n");
  std::printf("| stretch                | samples | first ms | best of 7 ms |\n");
  std::printf("|------------------------|---------|----------|--------------|\n");
  for (const double from : {middle, middle + 600.0}) {
    const auto start = std::chrono::steady_clock::now();
    SignalRange range = ReadRange(signal, SamplesBetween(signal, from, from + 1.0));
    const double first = Milliseconds(start);
    const double best =
        Best(7, [&] { range = ReadRange(signal, SamplesBetween(signal, from, from + 1.0)); });
    std::printf("| a second at %7.1f s  | %7zu | %8.2f | %12.2f |\n", from, range.codes.size(),
                first, best);
  }
  opened.signal.reset();
  if (!keep) std::filesystem::remove_all(folder);
  return 0;
}
