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
#include "signal/signal_columns.h"
#include "signal/signal_range.h"
#include "signal/signal_scale.h"

extern char** environ;

using namespace carvelo;

namespace {

constexpr std::uint32_t Rate = 50'000;
constexpr std::uint64_t HourSamples = 3600ull * Rate;
constexpr std::size_t Columns = 1600;

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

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

// The program's own memory: anonymous pages, not the file's.
double AnonymousMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.starts_with("RssAnon:")) return std::stod(line.substr(8)) / 1024.0;
  }
  return 0;
}

// Wall time, and the processor time spent meanwhile by the program (or the
// command) on every processor: on a machine shared with other work the wall
// time grows with the wait for a processor, the processor time much less.
struct Cost {
  double wall = 1e300;
  double cpu = 0;
};

double ProcessCpuMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double ThreadCpuMilliseconds() {
  timespec now{};
  ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// `command ... > /dev/null`, as a shell would start it.
Cost Run(std::vector<std::string> command) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  std::vector<char*> arguments;
  for (std::string& argument : command) arguments.push_back(argument.data());
  arguments.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t child = 0;
  rusage usage{};
  if (posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ) == 0) {
    int status = 0;
    ::wait4(child, &status, 0, &usage);
  }
  posix_spawn_file_actions_destroy(&actions);
  const auto milliseconds = [](const timeval& time) {
    return static_cast<double>(time.tv_sec) * 1e3 + static_cast<double>(time.tv_usec) / 1e3;
  };
  return {Milliseconds(start), milliseconds(usage.ru_utime) + milliseconds(usage.ru_stime)};
}

// The run of least wall time.
Cost BestRun(int runs, const std::vector<std::string>& command) {
  Cost best;
  for (int run = 0; run < runs; ++run) {
    const Cost cost = Run(command);
    if (cost.wall < best.wall) best = cost;
  }
  return best;
}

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
  std::vector<std::string> Settings(std::int64_t lost) const {
    StoredSignal signal;
    signal.table = {1, 1};
    signal.frequency = Rate;
    signal.origin = "real";
    signal.acquiredAt = "2026-12-15T09:30:00Z";
    signal.report = MakeOperationReport(
        Rate, std::chrono::nanoseconds((samples_ + static_cast<std::uint64_t>(lost)) * 20'000));
    signal.report->lostPeriods = lost;
    signal.report->clockPpm = 0.8;
    std::vector<std::string> lines = SettingsLines(signal, 0);
    for (std::string& line : lines) {
      if (line.starts_with("samples:")) line = "samples: " + std::to_string(samples_);
    }
    return lines;
  }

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

GapTotals Totals(const Recording& recording) {
  GapTotals totals;
  recording.Gaps([&](const PacingGap& gap) {
    ++totals.count;
    totals.lost += gap.periods;
    totals.textBytes += 2 + std::to_string(gap.index).size() + std::to_string(gap.periods).size();
  });
  return totals;
}

void PutLittle(std::FILE* file, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) std::fputc(static_cast<int>(value >> (8 * i) & 0xFF), file);
}

// The settings text, the gaps streamed out as they come.
void PutSettings(std::FILE* file, const Recording& recording, const GapTotals& totals,
                 const char* prefix) {
  for (const std::string& line : recording.Settings(totals.lost)) {
    std::fputs(prefix, file);
    std::fputs(line.c_str(), file);
    if (line.starts_with("gaps:")) {
      recording.Gaps([&](const PacingGap& gap) {
        std::fprintf(file, " %llu:%lld", static_cast<unsigned long long>(gap.index),
                     static_cast<long long>(gap.periods));
      });
    }
    std::fputc('\n', file);
  }
}

// Carvelo's WAV, its settings in the comment after the samples.
void WriteWav(const std::string& path, Recording recording, const GapTotals& totals) {
  std::uint64_t settings = 0;
  for (const std::string& line : recording.Settings(totals.lost)) settings += line.size() + 1;
  settings += totals.textBytes + 1;
  const std::uint64_t padded = settings + (settings & 1);
  const std::uint64_t list = 4 + 8 + padded;
  const std::uint64_t data = 2 * recording.Samples();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fputs("RIFF", file);
  PutLittle(file, 4 + (8 + 16) + (8 + data) + (8 + list), 4);
  std::fputs("WAVEfmt ", file);
  PutLittle(file, 16, 4);
  PutLittle(file, 1, 2);
  PutLittle(file, 1, 2);
  PutLittle(file, Rate, 4);
  PutLittle(file, 2 * Rate, 4);
  PutLittle(file, 2, 2);
  PutLittle(file, 16, 2);
  std::fputs("data", file);
  PutLittle(file, data, 4);
  std::vector<std::int16_t> words(1 << 20);
  for (std::uint64_t k = 0; k < recording.Samples();) {
    const std::size_t count =
        static_cast<std::size_t>(std::min<std::uint64_t>(words.size(), recording.Samples() - k));
    for (std::size_t i = 0; i < count; ++i, ++k) {
      words[i] = static_cast<std::int16_t>((recording.Code(k) - 2048) * 16);
    }
    std::fwrite(words.data(), 2, count, file);
  }
  std::fputs("LIST", file);
  PutLittle(file, list, 4);
  std::fputs("INFOICMT", file);
  PutLittle(file, settings, 4);
  PutSettings(file, recording, totals, "");
  std::fputc('\0', file);
  if (settings & 1) std::fputc('\0', file);
  std::fclose(file);
}

// Carvelo's CSV, as the program writes it.
void WriteCsv(const std::string& path, Recording recording, const GapTotals& totals) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  PutSettings(file, recording, totals, "# ");
  std::fputs("index,time_s,code,volts\n", file);
  const SignalScale scale;
  std::vector<std::string> volts(4096);
  char text[64];
  for (std::size_t code = 0; code < volts.size(); ++code) {
    volts[code].assign(
        text, std::to_chars(text, text + sizeof text, scale.Volts(static_cast<std::uint16_t>(code)),
                            std::chars_format::fixed)
                  .ptr);
  }
  std::vector<PacingGap> gaps;
  recording.Gaps([&](const PacingGap& gap) { gaps.push_back(gap); });
  auto gap = gaps.begin();
  std::int64_t lost = 0;
  std::string rows;
  for (std::uint64_t k = 0; k < recording.Samples(); ++k) {
    if (gap != gaps.end() && gap->index == k) lost += gap++->periods;
    char* at = std::to_chars(text, text + sizeof text, k).ptr;
    *at++ = ',';
    at = std::to_chars(at, text + sizeof text,
                       static_cast<double>(static_cast<std::int64_t>(k) + lost) / Rate,
                       std::chars_format::fixed)
             .ptr;
    *at++ = ',';
    const std::uint16_t code = recording.Code(k);
    at = std::to_chars(at, text + sizeof text, code).ptr;
    *at++ = ',';
    rows.append(text, at);
    rows += volts[code];
    rows += '\n';
    if (rows.size() > (1 << 20)) {
      std::fwrite(rows.data(), 1, rows.size(), file);
      rows.clear();
    }
  }
  std::fwrite(rows.data(), 1, rows.size(), file);
  std::fclose(file);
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
