// What the recorder costs and what it keeps, in four tables:
//
// 1. loop: wall time per loop turn of the recorder beside the acquisition,
//    on the simulated card's virtual clock, each edge timed on the machine's
//    clock as on the real card, the two taken in turns.
// 2. writer: processor time of the writer's thread, and of a live view
//    reading the last 10 s of spans 30 times a second and bringing them down
//    to 1600 columns, while the simulated card records in real time at
//    50000 Hz for 10 s, to CSV and to WAV.
// 3. rss: the resident memory of `carvelo enregistrement` at its 10th and its
//    60th second, recording at 50000 Hz to CSV and to WAV.
// 4. lost: the periods lost at 50000 Hz over 30 s on the simulated card in
//    real time, quiet and with two busy processes competing, at normal
//    priority and with each way of holding the pace.
//
// Usage: carvelo-recording-bench [loop] [writer] [rss] [lost] [--dossier=FOLDER]
// (all four by default; files go to FOLDER, /tmp by default). Run as root,
// the limits of the real-time and niceness rows are raised for the process
// as the package's limits.d lines raise them for the group carvelo.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "card/real_time.h"
#include "files/recording_file.h"
#include "signal/acquisition.h"
#include "signal/control_panel.h"
#include "signal/recording.h"
#include "signal/signal_table.h"
#include "simulator/simulated_card.h"

namespace {

using namespace carvelo;
using Clock = std::chrono::steady_clock;

class QuietPanel : public ControlPanel {
 public:
  void DisableButtons() override {}
  void EnableButtons() override {}
  void ShowHourglass() override {}
  void HideHourglass() override {}
  std::string AcquisitionFrequencyText() override { return "50000"; }
  std::string EmissionFrequencyText() override { return "50000"; }
  int RangeIndex() override { return 0; }
  int ResolutionIndex() override { return 0; }
  int OutputModeIndex() override { return 0; }
};

// The simulated card without a clock of its own, as the real card is.
class MachineClockCard {
 public:
  explicit MachineClockCard(SimulatedCard& card) : card_(card) {}
  void WritePortByte(std::uint16_t port, std::uint8_t value) { card_.WritePortByte(port, value); }
  void WritePortWord(std::uint16_t port, std::uint16_t value) { card_.WritePortWord(port, value); }
  std::uint8_t ReadPortByte(std::uint16_t port) { return card_.ReadPortByte(port); }
  std::uint16_t ReadPortWord(std::uint16_t port) { return card_.ReadPortWord(port); }

 private:
  SimulatedCard& card_;
};

class NullSink : public RecordingSink {
 public:
  void Begin(const RecordingStart&) override {}
  void Samples(std::span<const std::uint16_t>) override {}
  void Gap(const PacingGap&) override {}
  void MakeValid() override {}
  void Finish(const RecordingTotals&) override {}
  std::uint64_t FileBytes() const override { return 0; }
  std::optional<std::uint64_t> FreeBytes() const override { return {}; }
};

double ProcessorSeconds(clockid_t clock) {
  timespec used{};
  clock_gettime(clock, &used);
  return static_cast<double>(used.tv_sec) + static_cast<double>(used.tv_nsec) * 1e-9;
}

double Load() {
  double load = 0;
  getloadavg(&load, 1);
  return load;
}

// Each loop's processor time, its thread's own, from the card's setting up
// to its last edge: what the loop costs, whatever else the shared machine
// runs meanwhile.
void LoopTable() {
  // Many runs: the best of each falls in a quiet moment of a shared machine.
  constexpr int Runs = 61;
  double acquisition = 1e9;
  double recorder = 1e9;
  // Each pair runs back to back, under much the same load.
  std::vector<double> ratios;
  for (int run = 0; run < Runs; ++run) {
    double pair[2] = {0, 0};
    {
      SimulatedCard simulated(SimulatedCard::Clock::Virtual);
      MachineClockCard card(simulated);
      QuietPanel panel;
      const double before = ProcessorSeconds(CLOCK_THREAD_CPUTIME_ID);
      Acquire(panel, card);
      pair[0] = (ProcessorSeconds(CLOCK_THREAD_CPUTIME_ID) - before) * 1e9 /
                static_cast<double>(SampleCount);
      acquisition = std::min(acquisition, pair[0]);
    }
    {
      SimulatedCard simulated(SimulatedCard::Clock::Virtual);
      MachineClockCard card(simulated);
      NullSink sink;
      RecordingSettings settings;
      settings.frequency = 50000;
      settings.periods = SampleCount;
      Recording recording(settings, sink);
      recording.Start(card);
      recording.Wait();
      const RecordingTotals totals = recording.Summary().totals;
      pair[1] = std::chrono::duration<double, std::nano>(recording.LoopProcessorTime()).count() /
                static_cast<double>(totals.samples);
      recorder = std::min(recorder, pair[1]);
    }
    ratios.push_back(pair[1] / pair[0]);
  }
  std::sort(ratios.begin(), ratios.end());
  std::printf(
      "Loop turns on the virtual clock, edges timed on the machine's clock: the processor time of "
      "each loop's thread (50000 Hz, 200000 periods, best of %d in turns, load "
      "%.1f)\n\n",
      Runs, Load());
  std::printf("| loop        | best ns/turn | ratio of the bests | median ratio of the pairs |\n");
  std::printf("|-------------|--------------|--------------------|---------------------------|\n");
  std::printf("| acquisition | %12.1f |               1.00 |                      1.00 |\n",
              acquisition);
  std::printf("| recorder    | %12.1f | %18.3f | %25.3f |\n\n", recorder, recorder / acquisition,
              ratios[ratios.size() / 2]);
}

// What a live view does 30 times a second: the spans of the last 10 s, each
// pixel column's smallest and largest.
void LiveView(const Recording& recording, std::atomic<bool>& running, double& processor) {
  const clockid_t self = [] {
    clockid_t clock;
    pthread_getcpuclockid(pthread_self(), &clock);
    return clock;
  }();
  constexpr std::size_t Columns = 1600;
  std::vector<CodeSpan> spans(10 * 50000 / LiveSpanSamples);
  std::vector<CodeSpan> columns(Columns);
  auto next = Clock::now();
  while (running.load()) {
    std::uint64_t first = 0;
    const std::size_t count = recording.RecentSpans(spans, first);
    for (std::size_t column = 0; column < Columns && count > 0; ++column) {
      const std::size_t from = column * count / Columns;
      const std::size_t to = std::max(from + 1, (column + 1) * count / Columns);
      CodeSpan span{0xFFFF, 0};
      for (std::size_t i = from; i < to && i < count; ++i) {
        span.low = std::min(span.low, spans[i].low);
        span.high = std::max(span.high, spans[i].high);
      }
      columns[column] = span;
    }
    const RecordingStatus status = recording.Status();
    static_cast<void>(status);
    next += std::chrono::microseconds(33'333);
    std::this_thread::sleep_until(next);
  }
  processor = ProcessorSeconds(self);
}

void WriterTable(const std::string& folder) {
  std::printf(
      "Writer and live view recording 10 s at 50000 Hz: on the virtual clock, every one of the "
      "500000 samples coming as fast as the loop takes them (the writer's processor time over "
      "10 s); in real time, those the loop kept (load %.1f)\n\n",
      Load());
  std::printf(
      "| clock     | file    | samples | MB     | writer %% of a core | live view %% of a core "
      "|\n");
  std::printf(
      "|-----------|---------|---------|--------|--------------------|-----------------------"
      "|\n");
  for (const bool virtualClock : {true, false}) {
    // "tableur": the CSV for French spreadsheets.
    for (const std::string file : {"csv", "tableur", "wav"}) {
      const bool spreadsheet = file == "tableur";
      const std::string path =
          folder + "/carvelo-bench-recording." + (spreadsheet ? std::string("csv") : file);
      SimulatedCard card(virtualClock ? SimulatedCard::Clock::Virtual
                                      : SimulatedCard::Clock::RealTime);
      const auto sink = spreadsheet ? MakeRecordingFile(path, "simulated sine:200:5",
                                                        SignalFormat::SpreadsheetCsv)
                                    : MakeRecordingFile(path, "simulated sine:200:5");
      RecordingSettings settings;
      settings.frequency = 50000;
      settings.periods = 10 * 50000;
      settings.loopWaitsForWriter = virtualClock;
      Recording recording(settings, *sink);
      std::atomic<bool> running{true};
      double viewProcessor = 0;
      recording.Start(card);
      std::thread view;
      if (!virtualClock) view = std::thread([&] { LiveView(recording, running, viewProcessor); });
      recording.Wait();
      running = false;
      if (view.joinable()) view.join();
      const double writer = std::chrono::duration<double>(recording.WriterProcessorTime()).count();
      const auto samples = static_cast<unsigned long long>(recording.Summary().totals.samples);
      if (virtualClock) {
        std::printf("| virtual   | %-7s | %7llu | %6.1f | %18.2f |                       |\n",
                    file.c_str(), samples, static_cast<double>(sink->FileBytes()) / 1e6,
                    100 * writer / 10);
      } else {
        std::printf("| real time | %-7s | %7llu | %6.1f | %18.2f | %21.2f |\n", file.c_str(),
                    samples, static_cast<double>(sink->FileBytes()) / 1e6, 100 * writer / 10,
                    100 * viewProcessor / 10);
      }
      std::filesystem::remove(path);
    }
  }
  std::printf("\n");
}

long ResidentKilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.starts_with("VmRSS:")) return std::stol(line.substr(6));
  }
  return -1;
}

void RssTable(const std::string& program, const std::string& folder) {
  std::printf("Resident memory of carvelo enregistrement at 50000 Hz (load %.1f)\n\n", Load());
  std::printf("| file | RSS at 10 s, MB | RSS at 60 s, MB | growth, MB |\n");
  std::printf("|------|-----------------|-----------------|------------|\n");
  for (const char* extension : {"csv", "wav"}) {
    const std::string path = folder + "/carvelo-bench-rss." + extension;
    const pid_t child = fork();
    if (child == 0) {
      const int quiet = ::open("/dev/null", O_WRONLY);
      dup2(quiet, STDOUT_FILENO);
      dup2(quiet, STDERR_FILENO);
      execl(program.c_str(), program.c_str(), "enregistrement", path.c_str(), "--frequence=50000",
            static_cast<char*>(nullptr));
      _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long at10 = ResidentKilobytes(child);
    std::this_thread::sleep_for(std::chrono::seconds(50));
    const long at60 = ResidentKilobytes(child);
    kill(child, SIGTERM);
    waitpid(child, nullptr, 0);
    std::filesystem::remove(path);
    std::printf("| %s  | %15.1f | %15.1f | %10.2f |\n", extension, at10 / 1024.0, at60 / 1024.0,
                (at60 - at10) / 1024.0);
  }
  std::printf("\n");
}

struct Way {
  const char* name;
  bool realTime = false;
  std::optional<int> processor;
  int niceness = 0;
};

struct Lost {
  double percent = 0;
  std::uint64_t gaps = 0;
  std::int64_t longest = 0;
  std::string got;
};

Lost LostPeriods(const Way& way) {
  SimulatedCard card(SimulatedCard::Clock::RealTime);
  NullSink sink;
  RecordingSettings settings;
  settings.frequency = 50000;
  settings.periods = 30 * 50000;
  settings.realTime = way.realTime;
  settings.loopProcessor = way.processor;
  settings.loopNiceness = way.niceness;
  Recording recording(settings, sink);
  recording.Start(card);
  recording.Wait();
  const RecordingTotals totals = recording.Summary().totals;
  Lost lost;
  lost.percent = 100.0 * static_cast<double>(totals.lostPeriods) / settings.periods;
  lost.gaps = totals.gaps;
  lost.longest = totals.longestGap.periods;
  if (way.realTime) lost.got = recording.RealTime().Describe();
  return lost;
}

void LostTable() {
  if (geteuid() == 0) {
    // As the package's limits.d lines give the group carvelo.
    const rlimit rtprio{LoopRealTimePriority, LoopRealTimePriority};
    const rlimit memlock{RLIM_INFINITY, RLIM_INFINITY};
    const rlimit nice{30, 30};
    setrlimit(RLIMIT_RTPRIO, &rtprio);
    setrlimit(RLIMIT_MEMLOCK, &memlock);
    setrlimit(RLIMIT_NICE, &nice);
  }
  const int last = static_cast<int>(std::thread::hardware_concurrency()) - 1;
  const std::vector<Way> ways{{"normal priority", false, std::nullopt, 0},
                              {"--temps-reel (SCHED_FIFO 10)", true, std::nullopt, 0},
                              {"loop on the last core", false, last, 0},
                              {"nice -10", false, std::nullopt, -10}};
  std::printf(
      "Periods lost at 50000 Hz over 30 s on the simulated card in real time (%u cores, load "
      "%.1f before)\n\n",
      std::thread::hardware_concurrency(), Load());
  std::printf("| way                          | machine | lost %%  | gaps   | longest |\n");
  std::printf("|------------------------------|---------|---------|--------|---------|\n");
  std::string got;
  for (const bool busy : {false, true}) {
    std::vector<pid_t> loops;
    if (busy) {
      for (int i = 0; i < 2; ++i) {
        const pid_t child = fork();
        if (child == 0) {
          for (;;) asm volatile("");
        }
        loops.push_back(child);
      }
    }
    for (const Way& way : ways) {
      const Lost lost = LostPeriods(way);
      if (!lost.got.empty()) got = lost.got;
      std::printf("| %-28s | %-7s | %7.2f | %6llu | %7lld |\n", way.name, busy ? "busy" : "quiet",
                  lost.percent, static_cast<unsigned long long>(lost.gaps),
                  static_cast<long long>(lost.longest));
      std::fflush(stdout);
    }
    for (const pid_t loop : loops) {
      kill(loop, SIGKILL);
      waitpid(loop, nullptr, 0);
    }
  }
  std::printf("\n%s\n\n", got.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<std::string> sections;
  std::string folder = "/tmp";
  for (int i = 1; i < argc; ++i) {
    const std::string argument = argv[i];
    if (argument.starts_with("--dossier=")) {
      folder = argument.substr(10);
    } else {
      sections.push_back(argument);
    }
  }
  const auto wanted = [&](const std::string& section) {
    return sections.empty() ||
           std::find(sections.begin(), sections.end(), section) != sections.end();
  };
  const std::string program =
      (std::filesystem::path(argv[0]).parent_path() / "../program/carvelo").string();
  if (wanted("loop")) LoopTable();
  if (wanted("writer")) WriterTable(folder);
  if (wanted("rss")) RssTable(program, folder);
  if (wanted("lost")) LostTable();
  return 0;
}
