// The guard process: a watchdog outside the panel that switches the laser off whatever happens to
// the panel. It does nothing while the panel lives and beats. When the connection closes without
// the goodbye word (kill -9, a crash, any signal, the out-of-memory killer), or the heartbeat has
// stopped for a second while the laser output is at its active level (the panel is then ended),
// it latches the last output byte with the laser bit at its off level through the latch
// protocol, leaves kGuardLatchedOff and the time in the panel's status block, appends that to the
// machine trace after a line `guard REASON`, says on the standard error stream what it did and
// why, and ends. The position marker is left in place.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "guard/guard_page.h"
#include "status/status_block.h"

namespace gm {

// `girdlemark --guard CONNECTION PAGE DEVICE TRACE BLOCK PANEL_PID`: the descriptors (-1 for
// none) at kGuardFirstFd and up, the shared page's id in place of the second, and the panel's
// process id. BLOCK is the panel's status block.
inline constexpr char kGuardOption[] = "--guard";
inline constexpr int kGuardFirstFd = 3;
inline constexpr char kGuardReadyWord[] = "ready";
inline constexpr char kGuardGoodbyeWord[] = "bye";
// Well above any gap between two beats of a healthy panel (a few microseconds in a Delay, a
// tenth of a second at an idle panel).
inline constexpr int64_t kHeartbeatTimeoutMs = 1000;

// One port call of the guard's latch pass, as the panel's routines name it.
struct GuardWrite {
  enum class Routine { Out, OutPor } routine = Routine::Out;
  int port = 0;
  int value = 0;
  int offset = 0;  // in the register block: 0 data, 2 control; -1 for port 769
};
constexpr int kMostGuardWrites = 32;

// The pass that latches the laser off over what `pass` says the latches hold, into `writes`;
// returns how many (0: nothing was latched yet). Register block: one pass of the routines' latch
// pass (latch_protocol.h: 11, motor byte on a rising bit 2 with 15, 11, the output byte, 9 for a
// falling bit 1), as that protocol needs no more, then the motor byte left on the data lines and
// control 0, so that the next claim of the port by the kernel's driver, whose control bit 2 rises,
// only re-latches what the motor latch holds. Port mode 0: outpor(769, byte) three times.
int GuardOffPass(const LatchWord& pass, GuardWrite* writes);

// Where the guard's writes go: the device it shares with the panel. False with errno on failure.
using GuardDeviceWrite = std::function<bool(const GuardWrite&)>;
GuardDeviceWrite DeviceWriter(GuardDevice device, int fd);

// The machine trace completed: the panel's unwritten complete lines (kept in the page), a fresh
// line, `guard REASON`, then the writes as port-call lines.
void CompleteTrace(const GuardPage& page, int trace_fd, const std::string& reason,
                   const GuardWrite* writes, int count);

// Why the watch ended.
enum class PanelEnd { Goodbye, Ended, Hung };
// Watches the connection and the heartbeat until the panel says goodbye, ends, or stops beating
// for `heartbeat_timeout_ms` with the laser active.
PanelEnd WatchPanel(int connection, const GuardPage& page, int64_t heartbeat_timeout_ms);

// What the guard does once the watch ended other than by goodbye: the pass at the port (through
// `write`), then the trace, then the line for the standard error stream, which it returns.
// `end_panel` ends a hung panel (before the pass) and waits for it; `latched_off` runs once the
// whole pass reached the port, before the trace is written.
std::string ActOnPanelEnd(PanelEnd end, const GuardPage& page, const GuardDeviceWrite& write,
                          int trace_fd, const std::function<void()>& end_panel,
                          const std::function<void()>& latched_off = nullptr);

// The panel's status block through its descriptor, mapped when it is one of this layout; null
// otherwise.
StatusBlock* MapPanelStatusBlock(int fd);
// The word of the guard in the block of the panel `panel`: kGuardLatchedOff with the wall-clock
// time of the latch, the time stored first. A block another panel has taken over is left alone.
void LeaveGuardWord(StatusBlock& block, pid_t panel, int64_t unix_ms);

// The guard's program: argv as above. Returns the exit status.
int RunGuard(int argc, char** argv);

}  // namespace gm
