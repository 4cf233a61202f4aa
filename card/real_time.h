#pragma once

#include <optional>
#include <string>

// What a paced loop may ask of the system's scheduler, within the limits the
// system gives its user (RLIMIT_RTPRIO, RLIMIT_NICE, RLIMIT_MEMLOCK): it
// never changes a system setting, and a refusal is said, not fatal.
namespace carvelo {

// SCHED_FIFO priority asked for the loop: above every ordinary process,
// below the kernel's interrupt threads (50).
inline constexpr int LoopRealTimePriority = 10;
// The niceness asked for instead when SCHED_FIFO is refused: under
// competition it keeps more periods than normal priority, less than
// SCHED_FIFO.
inline constexpr int LoopNiceness = -10;

// What the calling thread got.
struct RealTimeOutcome {
  // The SCHED_FIFO priority it runs at; nothing when refused.
  std::optional<int> priority;
  // Why not, in French, when refused.
  std::string refused;
  // The niceness it got instead, when lower than the process's.
  std::optional<int> niceness;
  // Whether the memory the loop writes is locked in; nothing when the loop
  // did not ask.
  std::optional<bool> memoryLocked;

  // "temps réel : SCHED_FIFO, priorité 10, mémoire verrouillée", or what
  // was refused and why.
  std::string Describe() const;
};

// Puts the calling thread under SCHED_FIFO at LoopRealTimePriority, or at
// the highest priority RLIMIT_RTPRIO allows below it; its children start
// back at normal priority. Refused, it lowers the thread's niceness towards
// LoopNiceness instead, as far as RLIMIT_NICE allows.
RealTimeOutcome TakeRealTime();

// The calling thread back to normal scheduling and the process's niceness.
void LeaveRealTime();

// The calling thread kept on processor `cpu` only, or on every other one;
// false when the system refuses (no such processor).
bool KeepOnProcessor(int cpu);
bool KeepOffProcessor(int cpu);

// The calling thread's niceness brought down towards `nice` (below 0: more
// of the processor), as far as RLIMIT_NICE allows; the niceness it has.
int LowerNiceness(int nice);

}  // namespace carvelo
