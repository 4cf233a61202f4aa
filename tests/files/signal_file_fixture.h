/*
 * Gives each test its own empty folder under the system's temporary directory and removes it
 * afterwards, with helpers to write, read and list files inside it and to get the message a failed
 * read throws. Sample builds a full signal table with fixed settings for round trips. InChild runs
 * a piece of test code in a forked child, so identity, namespace or mount changes never reach the
 * test process, and passes back the returned text or the thrown message through a pipe. Path and
 * the file helpers need SetUp to have run first.
 */
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "files/signal_file.h"
#include "signal/signal_table.h"

namespace carvelo {

// A folder of its own for each test, removed afterwards.
class SignalFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // A parameterized test's name holds a "/", as in "BeforeAnythingIsAcquired/immutable_target";
    // replacing it keeps the folder a single path component.
    std::string test = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::replace(test.begin(), test.end(), '/', '_');
    // The process ID keeps runs of the binary made at the same time apart.
    folder_ = std::filesystem::temp_directory_path() /
              ("carvelo-signal-file-" + std::to_string(::getpid()) + "-" + test);
    // Clears what an earlier run with the same process ID and test name left, so each test starts
    // from an empty folder.
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  // Names may hold subfolders, as "shared/s.csv"; an empty name gives the folder itself.
  std::string Path(const std::string& name) const { return (folder_ / name).string(); }

  std::string WriteText(const std::string& name, const std::string& text) const {
    // The temporary stream is flushed and closed at the end of this statement, before the path is
    // returned; binary mode writes the text byte for byte.
    std::ofstream(Path(name), std::ios::binary) << text;
    return Path(name);
  }

  std::string ReadText(const std::string& name) const {
    // A file that cannot be opened reads as the empty string.
    std::ifstream file(Path(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(file), {});
  }

  std::vector<std::string> FolderContents() const {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
      names.push_back(entry.path().filename().string());
    }
    // Sorted, so comparisons do not depend on directory order; only the folder's own entries are
    // listed, not those of its subfolders.
    std::sort(names.begin(), names.end());
    return names;
  }

  // The message of the SignalFileError that reading `path` throws.
  static std::string RefusalOf(const std::string& path) {
    // Other exceptions pass through; a read that succeeds returns a fixed text that a test
    // comparing messages will not accept.
    try {
      ReadSignalFile(path);
    } catch (const SignalFileError& failure) {
      return failure.what();
    }
    return "read without complaint";
  }

 private:
  std::filesystem::path folder_;
};

// Every code the resolution allows turns up, the two ends included.
inline StoredSignal Sample(std::uint16_t rangeFactor, std::uint16_t resolutionFactor) {
  StoredSignal signal;
  // Header slots come before FirstSampleIndex, with SampleCount samples after them.
  signal.table.assign(SampleCount + FirstSampleIndex, 0);
  signal.table[RangeFactorIndex] = rangeFactor;
  signal.table[ResolutionFactorIndex] = resolutionFactor;
  // For resolution factor 16, 4096 / 16 = 256 codes, 0 to 255. Each factor passed in these tests
  // leaves a power of two, and 7919 is odd, so k × 7919 mod codes meets every code in any run of
  // `codes` consecutive samples.
  const std::uint32_t codes = 4096u / resolutionFactor;
  for (std::size_t k = 0; k < SampleCount; ++k) {
    signal.table[FirstSampleIndex + k] = static_cast<std::uint16_t>((k * 7919) % codes);
  }
  signal.frequency = 40'000;
  signal.origin = "simulated square:50:2.5";
  signal.acquiredAt = "2026-12-15T09:30:00Z";
  return signal;
}

// Runs `body` in a child process, whose identity, namespaces or system calls
// it may change, and returns what it returned, or the message of what it
// threw.
inline std::string InChild(const std::function<std::string()>& body) {
  int pipe[2];
  // The pipe carries the child's result back, since nothing else the forked child changes reaches
  // the parent.
  if (::pipe(pipe) != 0) return "no pipe";
  const pid_t child = ::fork();
  if (child == 0) {
    ::close(pipe[0]);
    std::string said;
    try {
      said = body();
    } catch (const std::exception& failure) {
      said = failure.what();
    }
    // The whole result goes out in one write, and _exit skips atexit handlers and static
    // destructors, so the child does not run the test program's shutdown a second time.
    static_cast<void>(::write(pipe[1], said.data(), said.size()));
    ::_exit(0);
  }
  ::close(pipe[1]);
  std::string said;
  char buffer[512];
  // With the parent's write end closed, read returns 0 once the child has exited.
  for (ssize_t n; (n = ::read(pipe[0], buffer, sizeof buffer)) > 0;) said.append(buffer, n);
  ::close(pipe[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  // A child killed by a signal or exiting non-zero gets a note appended, which spoils any exact
  // comparison.
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) said += " (child ended abnormally)";
  return said;
}

// The first `count` samples of a table.
inline std::vector<std::uint16_t> FirstCodes(const StoredSignal& signal, std::size_t count) {
  // count must not exceed SampleCount.
  return std::vector<std::uint16_t>(signal.table.begin() + FirstSampleIndex,
                                    signal.table.begin() + FirstSampleIndex + count);
}

}  // namespace carvelo
