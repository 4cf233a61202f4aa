#include "card/real_time.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <thread>

#include "card/privileges.h"

namespace carvelo {
namespace {

// Without a capability, as Carvelo runs, the user's limits decide: at 0,
// neither a real-time priority nor a lower niceness, and the refusal says
// which limit and how to get it; with RLIMIT_NICE alone, the niceness it
// allows instead. In a child, which drops its capabilities.
TEST(RealTime, WithoutTheLimitsTakesNothingAndSaysWhy) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // RLIMIT_NICE 25: down to -5, if this machine lets it be raised.
    const rlimit none{0, 0};
    const rlimit nice{25, 25};
    if (::setrlimit(RLIMIT_RTPRIO, &none) != 0) ::_exit(77);
    const bool niceAllowed = ::setrlimit(RLIMIT_NICE, &nice) == 0;
    if (!niceAllowed && ::setrlimit(RLIMIT_NICE, &none) != 0) ::_exit(77);
    DropPrivileges();
    const RealTimeOutcome outcome = TakeRealTime();
    const std::string said = outcome.Describe();
    bool right = !outcome.priority && ::sched_getscheduler(0) == SCHED_OTHER &&
                 said.starts_with(
                     "temps réel refusé : la limite RLIMIT_RTPRIO de l'utilisateur "
                     "est à 0");
    if (niceAllowed) {
      right = right && outcome.niceness == -5 &&
              said.ends_with(
                  "; à la place, la boucle tourne en priorité normale relevée (nice "
                  "-5)");
    } else {
      right = right && !outcome.niceness && ::getpriority(PRIO_PROCESS, 0) == 0;
    }
    if (!right) std::fprintf(stderr, "%s\n", said.c_str());
    ::_exit(right ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "the limits cannot be set to 0 here";
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

// Given the means (here a process allowed to set any priority), the loop's
// thread gets SCHED_FIFO at priority 10, back to normal afterwards, and a
// niceness as low as asked; only its own thread changes.
TEST(RealTime, TakesPriorityTenAndGivesItBack) {
  std::thread([] {
    RealTimeOutcome outcome = TakeRealTime();
    if (!outcome.priority) GTEST_SKIP() << outcome.Describe();
    EXPECT_EQ(outcome.priority, LoopRealTimePriority);
    EXPECT_EQ(::sched_getscheduler(0) & ~SCHED_RESET_ON_FORK, SCHED_FIFO);
    outcome.memoryLocked = true;
    EXPECT_EQ(outcome.Describe(), "temps réel : SCHED_FIFO, priorité 10, mémoire verrouillée");
    LeaveRealTime();
    EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
    EXPECT_EQ(LowerNiceness(-5), -5);
    EXPECT_TRUE(KeepOnProcessor(0));
    cpu_set_t set;
    ASSERT_EQ(::pthread_getaffinity_np(::pthread_self(), sizeof set, &set), 0);
    EXPECT_EQ(CPU_COUNT(&set), 1);
  }).join();
  EXPECT_EQ(::getpriority(PRIO_PROCESS, 0), 0);
  EXPECT_EQ(::sched_getscheduler(0), SCHED_OTHER);
}

}  // namespace
}  // namespace carvelo
