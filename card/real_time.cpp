/*
 * Adjusts scheduling for the calling thread only, since every call acts on pthread_self. It asks
 * for SCHED_FIFO at LoopRealTimePriority, lowered to RLIMIT_RTPRIO when that limit is smaller, and
 * reports either the priority obtained or a French reason in RealTimeOutcome. LeaveRealTime
 * returns the thread to SCHED_OTHER. Other helpers pin the thread to one processor, keep it off
 * one, or lower its niceness as far as RLIMIT_NICE lets it.
 */
#include "card/real_time.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>

namespace carvelo {

RealTimeOutcome TakeRealTime() {
  RealTimeOutcome outcome;
  rlimit limit{};
  const bool known = ::getrlimit(RLIMIT_RTPRIO, &limit) == 0;
  int priority = LoopRealTimePriority;
  // Without CAP_SYS_NICE, which Carvelo never keeps, the limit decides.
  if (known && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur >= 1 &&
      limit.rlim_cur < static_cast<rlim_t>(priority)) {
    priority = static_cast<int>(limit.rlim_cur);
  }
  sched_param parameters{};
  parameters.sched_priority = priority;
  // SCHED_RESET_ON_FORK makes any child of this thread start under the normal policy, not FIFO.
  const int error =
      ::pthread_setschedparam(::pthread_self(), SCHED_FIFO | SCHED_RESET_ON_FORK, &parameters);
  // A zero limit gets its own message, because a new session after installing the package can
  // raise it.
  if (error == EPERM && known && limit.rlim_cur == 0) {
    outcome.refused =
        "temps réel refusé : la limite RLIMIT_RTPRIO de l'utilisateur est à 0 (membres du groupe "
        "carvelo : ouvrez une nouvelle session après l'installation du paquet)";
    return outcome;
  }
  if (error != 0) {
    outcome.refused =
        "temps réel refusé par le système (" +
        std::string(error == EPERM ? "permission refusée" : "erreur n° " + std::to_string(error)) +
        ")";
    return outcome;
  }
  outcome.priority = priority;
  return outcome;
}

void LeaveRealTime() {
  sched_param parameters{};
  parameters.sched_priority = 0;
  ::pthread_setschedparam(::pthread_self(), SCHED_OTHER, &parameters);
}

bool KeepOnProcessor(int cpu) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(cpu, &set);
  return ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set) == 0;
}

bool KeepOffProcessor(int cpu) {
  cpu_set_t set;
  if (::pthread_getaffinity_np(::pthread_self(), sizeof set, &set) != 0) return false;
  CPU_CLR(cpu, &set);
  // Clearing the only allowed processor would leave an empty set, so that case returns false:
  // allowed {2} with cpu 2 fails.
  return CPU_COUNT(&set) > 0 && ::pthread_setaffinity_np(::pthread_self(), sizeof set, &set) == 0;
}

int LowerNiceness(int nice) {
  // The thread's own niceness: Linux keeps one per thread.
  const auto thread = static_cast<id_t>(::gettid());
  errno = 0;
  const int current = ::getpriority(PRIO_PROCESS, thread);
  // Only ever lowers niceness; a request at or above the current value changes nothing.
  if (nice < current && ::setpriority(PRIO_PROCESS, thread, nice) != 0) {
    // RLIMIT_NICE r allows a niceness down to 20 - r.
    rlimit limit{};
    if (::getrlimit(RLIMIT_NICE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
      // Example: an RLIMIT_NICE of 25 gives a lowest niceness of -5, so asking for -10 from 0
      // settles on -5. Limits above 40 are capped, so lowest never goes below -20.
      const int lowest = 20 - static_cast<int>(std::min<rlim_t>(limit.rlim_cur, 40));
      if (std::max(nice, lowest) < current) {
        ::setpriority(PRIO_PROCESS, thread, std::max(nice, lowest));
      }
    }
  }
  // Read back from the kernel, so the caller gets the niceness actually in force, whether or not
  // setpriority succeeded.
  return ::getpriority(PRIO_PROCESS, thread);
}

std::string RealTimeOutcome::Describe() const {
  // With no priority, the refusal text is the whole description.
  if (!priority) return refused;
  return "temps réel : SCHED_FIFO, priorité " + std::to_string(*priority) +
         (memoryLocked ? ", mémoire verrouillée"
                       : ", mémoire non verrouillée (limite RLIMIT_MEMLOCK)");
}

}  // namespace carvelo
