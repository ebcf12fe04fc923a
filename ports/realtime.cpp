// The real-time set-up of the port thread: memory lock, a core of its own, SCHED_FIFO.
#include "ports/realtime.h"

#include <dirent.h>
#include <sched.h>
#include <sys/mman.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace gm {

namespace {

std::string Reason(const char* call, int error) {
  std::string reason = std::string(call) + ": " + std::strerror(error);
  if (error == EPERM || error == ENOMEM) {
    if (std::strcmp(call, "mlockall") == 0)
      reason += "; needs CAP_IPC_LOCK or a larger RLIMIT_MEMLOCK (ulimit -l)";
    if (std::strcmp(call, "sched_setscheduler") == 0)
      reason += "; needs CAP_SYS_NICE or an RLIMIT_RTPRIO of " +
                std::to_string(kPortThreadPriority) + " (ulimit -r)";
  }
  return reason;
}

// The stack the panel's deepest calls (painting inside a run) will use, faulted in now, so that
// no step waits for a page of it later.
void TouchStack() {
  constexpr size_t kBytes = 256 * 1024;
  char stack[kBytes];
  std::memset(stack, 0, kBytes);
  asm volatile("" : : "r"(stack) : "memory");  // the writes are kept
}

pid_t ThisThread() {
  return static_cast<pid_t>(syscall(SYS_gettid));
}

// The threads of this process other than the calling one, from /proc/self/task.
std::vector<pid_t> OtherThreads() {
  std::vector<pid_t> threads;
  DIR* tasks = opendir("/proc/self/task");
  if (!tasks) return threads;
  const pid_t self = ThisThread();
  while (dirent* entry = readdir(tasks)) {
    const pid_t tid = static_cast<pid_t>(std::atoi(entry->d_name));
    if (tid > 0 && tid != self) threads.push_back(tid);
  }
  closedir(tasks);
  return threads;
}

// Puts the calling thread alone on the last core of those it may use; the others of the
// process on the rest. The core, or -1.
int TakeACore(std::vector<std::string>* notes) {
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) != 0) {
    notes->push_back("no core of its own: " + Reason("sched_getaffinity", errno));
    return -1;
  }
  if (CPU_COUNT(&allowed) < 2) {
    notes->push_back("no core of its own: the process may use one core only");
    return -1;
  }
  int core = -1;
  for (int cpu = 0; cpu < CPU_SETSIZE; ++cpu)
    if (CPU_ISSET(cpu, &allowed)) core = cpu;
  cpu_set_t own;
  CPU_ZERO(&own);
  CPU_SET(core, &own);
  if (sched_setaffinity(0, sizeof own, &own) != 0) {
    notes->push_back("no core of its own: " + Reason("sched_setaffinity", errno));
    return -1;
  }
  cpu_set_t rest = allowed;
  CPU_CLR(core, &rest);
  int stayed = 0;
  int error = 0;
  for (pid_t tid : OtherThreads()) {
    // A thread that ended meanwhile (ESRCH) is no longer in the way.
    if (sched_setaffinity(tid, sizeof rest, &rest) != 0 && errno != ESRCH) {
      ++stayed;
      error = errno;
    }
  }
  if (stayed > 0)
    notes->push_back(std::to_string(stayed) + " other thread(s) may still run on core " +
                     std::to_string(core) + ": " + Reason("sched_setaffinity", error));
  return core;
}

// The kernel lets real-time threads run only kernel.sched_rt_runtime_us of every
// kernel.sched_rt_period_us; a busy wait longer than that is stopped for the rest of the period.
long ReadNumber(const char* path) {
  long value = -1;
  if (std::FILE* file = std::fopen(path, "r")) {
    if (std::fscanf(file, "%ld", &value) != 1) value = -1;
    std::fclose(file);
  }
  return value;
}

void NoteThrottling(std::vector<std::string>* notes) {
  const long runtime = ReadNumber("/proc/sys/kernel/sched_rt_runtime_us");
  const long period = ReadNumber("/proc/sys/kernel/sched_rt_period_us");
  if (runtime < 0 || period <= 0 || runtime >= period) return;
  notes->push_back("the kernel stops a real-time thread for " +
                   std::to_string((period - runtime) / 1000) + " ms once it has run " +
                   std::to_string(runtime / 1000) + " ms of a " + std::to_string(period / 1000) +
                   " ms period (kernel.sched_rt_runtime_us); a longer busy run pauses there");
}

}  // namespace

RealtimeOutcome EnterRealtime() {
  RealtimeOutcome outcome;
  outcome.memory_locked = mlockall(MCL_CURRENT | MCL_FUTURE) == 0;
  if (outcome.memory_locked) {
    TouchStack();
  } else {
    outcome.notes.push_back("memory not locked: " + Reason("mlockall", errno));
  }
  outcome.core = TakeACore(&outcome.notes);
  sched_param param{};
  param.sched_priority = kPortThreadPriority;
  // Reset on fork: threads this one starts later run at the normal priority, not against it.
  outcome.real_time_priority = sched_setscheduler(0, SCHED_FIFO | SCHED_RESET_ON_FORK, &param) == 0;
  if (outcome.real_time_priority) {
    NoteThrottling(&outcome.notes);
  } else {
    outcome.notes.push_back("no real-time priority: " + Reason("sched_setscheduler", errno));
  }
  return outcome;
}

}  // namespace gm
