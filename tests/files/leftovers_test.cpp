// What a stopped Carvelo left in a folder goes with the next save there;
// what any Carvelo is writing stays, wherever that Carvelo runs.
#include "files/leftovers.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sched.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "files/atomic_write.h"
#include "files/signal_file.h"
#include "signal_file_fixture.h"

namespace carvelo {
namespace {

namespace fs = std::filesystem;

// From here on, every lock request fails as on an NFS mount without its
// lock service: ENOLCK.
bool MakeLocksUnavailable() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_fcntl, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, F_OFD_SETLK, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | ENOLCK),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  const sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  return ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 &&
         ::prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// Runs `body` as the first process of a PID namespace of its own, which sees
// no other process; its status.
int InOwnPidNamespace(const std::function<int()>& body) {
  if (::unshare(CLONE_NEWPID) != 0) return 90;
  const pid_t first = ::fork();
  if (first == 0) ::_exit(body());
  int status = 0;
  ::waitpid(first, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : 91;
}

enum class Writer {
  // Killed while it wrote: its file left, its process gone.
  Killed,
  // The same, the process id in the name since given to a running process.
  KilledPidReused,
  // This process, still writing.
  Here,
  // A process alone in its own PID namespace (a container), still writing.
  OtherPidNamespace,
};

enum class Cleaner {
  Here,
  // A Carvelo in a container: no process of this namespace is visible to it.
  OtherPidNamespace,
  // A file system that keeps no locks, as NFS without its lock service.
  LocksUnavailable,
};

struct LeftoverCase {
  std::string name;
  Writer writer;
  Cleaner cleaner;
  bool removed;
  friend void PrintTo(const LeftoverCase& c, std::ostream* out) { *out << c.name; }
};

class Leftover : public SignalFileTest, public ::testing::WithParamInterface<LeftoverCase> {};

TEST_P(Leftover, IsRemovedOnlyWhenNoProcessHoldsIt) {
  const LeftoverCase& c = GetParam();
  const bool namespaces =
      c.writer == Writer::OtherPidNamespace || c.cleaner == Cleaner::OtherPidNamespace;
  if (namespaces && ::geteuid() != 0) GTEST_SKIP() << "needs root for a PID namespace";
  // Never a leftover, whatever holds it.
  WriteText("notes.txt.partiel-1-0", "notes");

  std::optional<TemporaryFile> here;
  int ready[2] = {-1, -1};
  int done[2] = {-1, -1};
  pid_t writer = 0;
  switch (c.writer) {
    case Writer::Killed:
    case Writer::KilledPidReused:
      writer = ::fork();
      if (writer == 0) {
        TemporaryFile file(Path("s.csv"));
        file.Write("partial");
        ::_exit(9);
      }
      ::waitpid(writer, nullptr, 0);
      if (c.writer == Writer::KilledPidReused) {
        for (const std::string& name : FolderContents()) {
          if (name.starts_with("s.csv.partiel-" + std::to_string(writer) + "-")) {
            fs::rename(Path(name), Path("s.csv.partiel-" + std::to_string(::getppid()) + "-0"));
          }
        }
      }
      break;
    case Writer::Here:
      here.emplace(Path("s.csv"));
      here->Write("partial");
      break;
    case Writer::OtherPidNamespace:
      ASSERT_EQ(::pipe(ready), 0);
      ASSERT_EQ(::pipe(done), 0);
      writer = ::fork();
      if (writer == 0) {
        ::close(ready[0]);
        ::close(done[1]);
        ::_exit(InOwnPidNamespace([&] {
          TemporaryFile file(Path("s.csv"));
          file.Write("partial");
          char byte = 1;
          static_cast<void>(::write(ready[1], &byte, 1));
          // Until the test is done with the folder.
          static_cast<void>(::read(done[0], &byte, 1));
          return 0;
        }));
      }
      ::close(ready[1]);
      ::close(done[0]);
      char byte = 0;
      ASSERT_EQ(::read(ready[0], &byte, 1), 1);
      break;
  }
  const std::vector<std::string> before = FolderContents();
  ASSERT_EQ(before.size(), 2u);

  switch (c.cleaner) {
    case Cleaner::Here:
      RemoveLeftovers(Path(""));
      break;
    case Cleaner::OtherPidNamespace:
      EXPECT_EQ(InChild([&] {
                  return std::to_string(InOwnPidNamespace([&] {
                    RemoveLeftovers(Path(""));
                    return 0;
                  }));
                }),
                "0");
      break;
    case Cleaner::LocksUnavailable:
      EXPECT_EQ(InChild([&]() -> std::string {
                  if (!MakeLocksUnavailable()) return "no seccomp";
                  RemoveLeftovers(Path(""));
                  return {};
                }),
                "");
      break;
  }

  if (c.removed) {
    EXPECT_EQ(FolderContents(), std::vector<std::string>{"notes.txt.partiel-1-0"});
  } else {
    EXPECT_EQ(FolderContents(), before);
  }
  if (c.writer == Writer::OtherPidNamespace) {
    ::close(done[1]);
    ::close(ready[0]);
    ::waitpid(writer, nullptr, 0);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Leftover,
    ::testing::Values(LeftoverCase{"of_a_killed_writer", Writer::Killed, Cleaner::Here, true},
                      LeftoverCase{"whose_process_id_was_given_again", Writer::KilledPidReused,
                                   Cleaner::Here, true},
                      LeftoverCase{"being_written_here", Writer::Here, Cleaner::Here, false},
                      LeftoverCase{"being_written_seen_from_a_container", Writer::Here,
                                   Cleaner::OtherPidNamespace, false},
                      LeftoverCase{"being_written_in_a_container", Writer::OtherPidNamespace,
                                   Cleaner::Here, false},
                      LeftoverCase{"of_a_killed_writer_where_locks_fail", Writer::Killed,
                                   Cleaner::LocksUnavailable, false}),
    [](const auto& info) { return info.param.name; });

// Where the file system keeps no locks, a save still goes through.
TEST_F(SignalFileTest, SaveGoesThroughWhereLocksFail) {
  EXPECT_EQ(InChild([&]() -> std::string {
              if (!MakeLocksUnavailable()) return "no seccomp";
              WriteSignalFile(Path("s.csv"), Sample(4, 64));
              return {};
            }),
            "");
  EXPECT_TRUE(ReadSignalFile(Path("s.csv")).table == Sample(4, 64).table);
  EXPECT_EQ(FolderContents(), std::vector<std::string>{"s.csv"});
}

}  // namespace
}  // namespace carvelo
