// What the recorder costs and what it keeps, in four tables:
//
// 1. loop: wall time per loop turn of the recorder beside the acquisition,
//    on the simulated card's virtual clock, each edge timed on the machine's
//    clock as on the real card, the two taken in turns.
// 2. writer: processor time of the writer's thread on the virtual clock;
//    then, the simulated card recording in real time at 50000 Hz for 10 s to
//    CSV and to WAV from the recorder window itself, drawn offscreen, the
//    writer's and the window's thread's processor time.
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

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench_card.h"
#include "card/real_time.h"
#include "files/recording_file.h"
#include "signal/acquisition.h"
#include "signal/control_panel.h"
#include "signal/recording.h"
#include "signal/signal_engine.h"
#include "signal/signal_table.h"
#include "simulator/simulated_card.h"
#include "windows/plot_view.h"
#include "windows/recorder_window.h"

namespace {

using namespace carvelo;
using Clock = std::chrono::steady_clock;

using bench::MachineClockCard;
using bench::QuietPanel;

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
      QuietPanel panel("50000");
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

// The windows' engine on the simulated card in real time, keeping the
// writer's processor time as the recorder window collects its recording.
class TimedEngine final : public SignalEngine {
 public:
  explicit TimedEngine(SimulatedCard& card) : engine_(card) {}

  double writerSeconds = 0;

  OperationReport Acquire(ControlPanel& panel, const std::optional<Trigger>& trigger) override {
    return engine_.Acquire(panel, trigger);
  }
  OperationReport Emit(ControlPanel& panel) override { return engine_.Emit(panel); }
  void ClearOutput() override { engine_.ClearOutput(); }
  const Recording& StartRecording(const RecordingSettings& settings, RecordingSink& sink) override {
    return engine_.StartRecording(settings, sink);
  }
  const Recording* CurrentRecording() const override { return engine_.CurrentRecording(); }
  void StopRecording() override { engine_.StopRecording(); }
  std::optional<RecordingSummary> EndRecording() override {
    if (const Recording* recording = engine_.CurrentRecording();
        recording != nullptr && recording->Ended()) {
      writerSeconds = std::chrono::duration<double>(recording->WriterProcessorTime()).count();
    }
    return engine_.EndRecording();
  }

 private:
  CardEngine<SimulatedCard> engine_;
};

struct WindowRun {
  double writerSeconds = 0;
  double windowSeconds = 0;
  std::uintmax_t bytes = 0;
  double frames = 0;
};

// The recorder window itself, offscreen at its first size, recording 10 s
// at 50000 Hz from its Démarrer button: its thread's processor time is what
// the window costs (polling, the roll view's spans and columns, the chart
// and the figures drawn), the X server's share aside.
WindowRun RecordFromTheWindow(const std::string& path) {
  SimulatedCard card(SimulatedCard::Clock::RealTime);
  TimedEngine engine(card);
  TRecorderWindow window(
      engine,
      [] {
        return RecorderChoice{QStringLiteral("50000"), 0, 0, {}};
      },
      nullptr);
  window.show();
  WindowRun run;
  if (!QTest::qWaitForWindowExposed(&window)) std::fprintf(stderr, "window not shown\n");
  QObject::connect(window.findChild<PlotView*>("View1"), &PlotView::Redrawn,
                   [&run] { ++run.frames; });
  window.findChild<QLineEdit*>("File1")->setText(QString::fromStdString(path));
  window.findChild<QLineEdit*>("Duration1")->setText(QStringLiteral("10"));
  const double before = ProcessorSeconds(CLOCK_THREAD_CPUTIME_ID);
  const auto started = Clock::now();
  run.frames = 0;
  window.findChild<QPushButton*>("StartButton")->click();
  while (window.Running()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  const double wall = std::chrono::duration<double>(Clock::now() - started).count();
  run.windowSeconds = ProcessorSeconds(CLOCK_THREAD_CPUTIME_ID) - before;
  run.writerSeconds = engine.writerSeconds;
  run.frames /= wall;
  run.bytes = std::filesystem::file_size(path);
  return run;
}

void WriterTable(const std::string& folder) {
  std::printf(
      "Writer and recorder window recording 10 s at 50000 Hz: on the virtual clock, every one of "
      "the 500000 samples coming as fast as the loop takes them (the writer's processor time over "
      "10 s); in real time, those the loop kept, the recorder window drawing them offscreen "
      "(load %.1f)\n\n",
      Load());
  std::printf(
      "| clock     | file    | MB     | writer %% of a core | window %% of a core | frames a "
      "second "
      "| together %% |\n");
  std::printf(
      "|-----------|---------|--------|--------------------|--------------------|-----------------"
      "|------------|\n");
  // "tableur": the CSV for French spreadsheets.
  for (const std::string file : {"csv", "tableur", "wav"}) {
    const bool spreadsheet = file == "tableur";
    const std::string path =
        folder + "/carvelo-bench-recording." + (spreadsheet ? std::string("csv") : file);
    SimulatedCard card(SimulatedCard::Clock::Virtual);
    const auto sink =
        spreadsheet ? MakeRecordingFile(path, "simulated sine:200:5", SignalFormat::SpreadsheetCsv)
                    : MakeRecordingFile(path, "simulated sine:200:5");
    RecordingSettings settings;
    settings.frequency = 50000;
    settings.periods = 10 * 50000;
    settings.loopWaitsForWriter = true;
    Recording recording(settings, *sink);
    recording.Start(card);
    recording.Wait();
    const double writer = std::chrono::duration<double>(recording.WriterProcessorTime()).count();
    std::printf(
        "| virtual   | %-7s | %6.1f | %18.2f |                    |                 |            "
        "|\n",
        file.c_str(), static_cast<double>(sink->FileBytes()) / 1e6, 100 * writer / 10);
    std::filesystem::remove(path);
  }
  for (const char* extension : {"csv", "wav"}) {
    const std::string path = folder + "/carvelo-bench-recording." + extension;
    const WindowRun run = RecordFromTheWindow(path);
    std::printf("| real time | %-7s | %6.1f | %18.2f | %18.2f | %15.1f | %10.2f |\n", extension,
                static_cast<double>(run.bytes) / 1e6, 100 * run.writerSeconds / 10,
                100 * run.windowSeconds / 10, run.frames,
                100 * (run.writerSeconds + run.windowSeconds) / 10);
    std::fflush(stdout);
    std::filesystem::remove(path);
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
  if (wanted("writer")) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    int qtArguments = 1;
    QApplication application(qtArguments, argv);
    WriterTable(folder);
  }
  if (wanted("rss")) RssTable(program, folder);
  if (wanted("lost")) LostTable();
  return 0;
}
