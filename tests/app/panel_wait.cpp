// For the shell tests: waits until the panel of a program folder publishes that it is where the
// test means to act (marking with the laser firing at the station, jogging, homing), so that a
// signal or a click lands there however loaded the machine is, with no fixed sleep.
//   gm_panel_wait HOME PID CONDITION...
// CONDITION: laser-on, marking, jogging, homing, run-on, stepped (the simulated station's motors
// have left where the panel's first publication seen had them), published (any publication),
// idle (the panel's event loop took a click asked of it, of a name it clicks nothing for: start-up
// is over and no operation runs; any backend), file=PATH (PATH exists; with several, any one: a
// file the panel writes for a moment, looked for every tenth of a millisecond; a last argument
// signal=N sends the panel signal N the moment one is seen). Exits 0 once the
// panel PID publishes a record holding every condition, 1 when that panel has ended first (or after
// two minutes: a hung panel), 2 on a usage error. The simulated station only.
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "status/status_block.h"

namespace {

struct Condition {
  const char* name;
  uint32_t flag;
  bool stepped;  // the station's motors moved
};
// The request of "idle": no control has this name, so the panel takes it and does nothing.
constexpr char kNoControl[] = "gm-panel-wait";
constexpr Condition kConditions[] = {
    {"laser-on", gm::kStatusLaserOnAtStation, false},
    {"marking", gm::kStatusMarking, false},
    {"jogging", gm::kStatusJogging, false},
    {"homing", gm::kStatusHoming, false},
    {"run-on", gm::kStatusRunOn, false},
    {"stepped", 0, true},
    {"published", 0, false},
    {"idle", 0, false},
};

bool Moved(const gm::StatusRecord& r, const int32_t* from) {
  return std::memcmp(r.station_position, from, sizeof r.station_position) != 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    std::fprintf(stderr, "usage: gm_panel_wait HOME PID CONDITION...\n");
    return 2;
  }
  const std::string home = argv[1];
  const pid_t pid = static_cast<pid_t>(std::atoi(argv[2]));
  if (std::strncmp(argv[3], "file=", 5) == 0) {
    int signal = 0;
    if (std::strncmp(argv[argc - 1], "signal=", 7) == 0) signal = std::atoi(argv[--argc] + 7);
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (std::chrono::steady_clock::now() < until && ::kill(pid, 0) == 0) {
      for (int i = 3; i < argc; ++i) {
        if (std::strncmp(argv[i], "file=", 5) != 0 || ::access(argv[i] + 5, F_OK) != 0) continue;
        return signal == 0 || ::kill(pid, signal) == 0 ? 0 : 1;
      }
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return 1;
  }
  uint32_t flags = 0;
  bool stepped = false;
  bool idle = false;
  bool published = false;
  for (int i = 3; i < argc; ++i) {
    if (std::strcmp(argv[i], "idle") == 0)
      idle = true;
    else
      published = true;
    bool known = false;
    for (const Condition& c : kConditions) {
      if (std::strcmp(argv[i], c.name) != 0) continue;
      known = true;
      stepped = stepped || c.stepped;
      flags |= c.flag;
    }
    if (!known) {
      std::fprintf(stderr, "gm_panel_wait: no condition '%s'\n", argv[i]);
      return 2;
    }
  }

  const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  gm::StatusBlockView view;
  bool have_start = false;
  int32_t start[3] = {};
  uint32_t asked = 0;
  bool idle_seen = !idle;
  while (std::chrono::steady_clock::now() < until) {
    if (::kill(pid, 0) != 0) return 1;
    // Only the block this panel marked: one a killed panel left, or one closed and unlinked
    // since, is let go and looked for again.
    if (view.attached() && view.LivePanel() != pid) {
      if (have_start && view.LivePanel() == 0) return 1;  // the panel closed its block
      view.Detach();
    }
    if (!view.attached()) view.Attach(home);
    const bool ours = view.attached() && view.LivePanel() == pid;
    if (ours && !idle_seen) {
      if (asked == 0) asked = view.AskClick(kNoControl);
      idle_seen = view.block()->request_taken.load(std::memory_order_acquire) == asked;
      have_start = have_start || idle_seen;
    }
    gm::StatusRecord record;
    // Read whole, and published at least once (the station's flag is in every publication).
    if (!published) {
      if (idle_seen) return 0;
    } else if (ours && gm::ReadStatusRecord(*view.block(), &record) &&
               (record.flags & gm::kStatusStation)) {
      if (!have_start) {
        std::memcpy(start, record.station_position, sizeof start);
        have_start = true;
      }
      if (idle_seen && (record.flags & flags) == flags && (!stepped || Moved(record, start)))
        return 0;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  std::fprintf(stderr, "gm_panel_wait: panel %d not [%s...] within two minutes\n",
               static_cast<int>(pid), argv[3]);
  return 1;
}
