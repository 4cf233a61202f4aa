/*
 * Implements the long-file benchmarks' measuring helpers and writes one synthetic recording as WAV
 * or CSV. Recording makes each sample on demand through Code, which advances a noise state, and
 * replays the same gap sequence from a fixed seed on each call to Gaps. The writers take the
 * recording by value, so the caller's noise state is not advanced by a write. Totals walks the
 * gaps once to get their count, lost periods and text length; it must run before WriteWav, which
 * needs those totals to size its chunks before it writes them. PutSettings then streams the gaps
 * into the settings text a second time.
 */
#include "hour_recording.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <numbers>

#include "files/settings.h"
#include "signal/signal_scale.h"

extern char** environ;

namespace carvelo::bench {

double Milliseconds(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - since)
      .count();
}

// Reads the RssAnon line, given in kB, and divides by 1024 to get megabytes; it returns 0 when the
// file or the line is absent.
double AnonymousMegabytes() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    // substr(8) drops "RssAnon:", and stod skips the leading blanks and stops at " kB".
    if (line.starts_with("RssAnon:")) return std::stod(line.substr(8)) / 1024.0;
  }
  return 0;
}

// Counts processor time over all of the process's threads, whereas ThreadCpuMilliseconds counts
// only the calling thread.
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

// posix_spawnp looks the program up in PATH. If the spawn fails, nothing is waited for and usage
// stays zeroed, so the processor time comes back as 0.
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

// Cost's wall starts at 1e300, so the first run always replaces it; if runs is 0 or less, that
// default is returned.
Cost BestRun(int runs, const std::vector<std::string>& command) {
  Cost best;
  for (int run = 0; run < runs; ++run) {
    const Cost cost = Run(command);
    if (cost.wall < best.wall) best = cost;
  }
  return best;
}

std::vector<std::string> Recording::Settings(std::int64_t lost) const {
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
    // The samples line is overwritten with the recording's own count, since the table here holds
    // no samples.
    if (line.starts_with("samples:")) line = "samples: " + std::to_string(samples_);
  }
  return lines;
}

GapTotals Totals(const Recording& recording) {
  GapTotals totals;
  recording.Gaps([&](const PacingGap& gap) {
    ++totals.count;
    totals.lost += gap.periods;
    // Each gap adds its two numbers' digits plus a space and a colon, matching " %llu:%lld" in
    // PutSettings; for example, gap {123, 1} adds 6 bytes.
    totals.textBytes += 2 + std::to_string(gap.index).size() + std::to_string(gap.periods).size();
  });
  return totals;
}

namespace {

void PutLittle(std::FILE* file, std::uint64_t value, int bytes) {
  // Writes the lowest byte first; for example, 0x1234 written in 2 bytes gives 0x34 then 0x12.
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

}  // namespace

void WriteWav(const std::string& path, Recording recording, const GapTotals& totals) {
  std::uint64_t settings = 0;
  for (const std::string& line : recording.Settings(totals.lost)) settings += line.size() + 1;
  // Each line is counted with its newline, then the streamed gap text, then one closing NUL.
  settings += totals.textBytes + 1;
  // RIFF chunks must have an even length, so an odd settings size gets one pad byte.
  const std::uint64_t padded = settings + (settings & 1);
  // The list size is "INFO" (4 bytes) plus the ICMT subchunk header (8 bytes) plus its padded
  // body.
  const std::uint64_t list = 4 + 8 + padded;
  const std::uint64_t data = 2 * recording.Samples();
  std::FILE* file = std::fopen(path.c_str(), "wb");
  std::fputs("RIFF", file);
  // The RIFF size is "WAVE" plus the fmt, data and LIST chunks, each with its 8-byte header.
  PutLittle(file, 4 + (8 + 16) + (8 + data) + (8 + list), 4);
  std::fputs("WAVEfmt ", file);
  PutLittle(file, 16, 4);
  // These fields are PCM format 1, one channel, the rate, a byte rate of 2 * Rate, a 2-byte block
  // and 16 bits per sample.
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
      // Centres the 12-bit code on 2048 and scales it to 16 bits: code 0 gives -32768, and code
      // 4095 gives 32752.
      words[i] = static_cast<std::int16_t>((recording.Code(k) - 2048) * 16);
    }
    std::fwrite(words.data(), 2, count, file);
  }
  std::fputs("LIST", file);
  PutLittle(file, list, 4);
  std::fputs("INFOICMT", file);
  PutLittle(file, settings, 4);
  PutSettings(file, recording, totals, "");
  // This NUL ends the comment string and is the +1 already counted in settings.
  std::fputc('\0', file);
  if (settings & 1) std::fputc('\0', file);
  std::fclose(file);
}

void WriteCsv(const std::string& path, Recording recording, const GapTotals& totals) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  PutSettings(file, recording, totals, "# ");
  std::fputs("index,time_s,code,volts\n", file);
  const SignalScale scale;
  std::vector<std::string> volts(4096);
  char text[64];
  // Precomputes the volts text for all 4096 codes, so each row only copies a string.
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
    // Gap indices strictly increase, so one iterator is enough. lost accumulates the periods
    // missed so far; for example, after a 2-period gap at index 5, row 10's time is (10 + 2) /
    // 50000 = 0.00024 s.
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
    // Writes the rows out once they pass 1 MiB, which keeps memory bounded over an hour of rows.
    if (rows.size() > (1 << 20)) {
      std::fwrite(rows.data(), 1, rows.size(), file);
      rows.clear();
    }
  }
  std::fwrite(rows.data(), 1, rows.size(), file);
  std::fclose(file);
}

}  // namespace carvelo::bench
