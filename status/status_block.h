// The status block: a page of shared memory (a file mapped by the panel and the console) in
// which the panel publishes what the console shows, and through which the console sends its few
// requests. The
// panel never waits on it: the record is written under a sequence lock (odd while a write is in
// progress), and a reader copies it and retries when the sequence moved meanwhile.
//
// It lies in the program's runtime folder (files/runtime_folder.h), where no other user can
// make or replace a name, as "girdlemark-DEV-INO.status" after the program folder's device and
// inode, so two folders never share one and every name of one folder finds the same. The panel
// makes it new at start (owner only, 0600, never through a link; one a killed panel left is
// removed first) and marks it with its process id; at a clean close it clears the id and removes
// the name. A console takes only a regular file of its own user's (root's when it runs as root)
// and finds a panel by the id: that process must live and run girdlemark.
//
// Requests from the console, read by the panel:
//   stop_requests    a counter the console increments for every STOP; the panel remembers the
//                    last count it took and looks at it at every look of a Delay's wait and at
//                    every yield (one relaxed load and a branch while nothing is asked).
//   request slot     a control name (request_name, NUL-terminated, at most kRequestNameChars - 1
//                    characters) and a sequence number: the console writes the name, then stores
//                    request_sequence + 1 (release). The panel, while idle, takes a sequence it
//                    has not taken, clicks the named control as a script's `click NAME` would if
//                    its allow-list holds the name, and stores the sequence in request_taken
//                    (refused names are taken too, with nothing done).
#pragma once

#include <sys/types.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace gm {

constexpr uint32_t kStatusBlockMagic = 0x474d5342;  // "GMSB"
constexpr uint32_t kStatusBlockLayout = 4;
constexpr size_t kCaptionRingSize = 64;
constexpr size_t kCaptionChars = 160;
constexpr size_t kMarkRingSize = 4096;
constexpr size_t kRequestNameChars = 32;

// One caption of the status line Label7 as it showed.
struct StatusCaption {
  int64_t unix_ms;  // wall-clock time it showed
  uint8_t error;    // an error report, not the routines' normal course
  char text[kCaptionChars];
};

// One mark the simulated station made: its motor positions in half-steps.
struct StatusMark {
  int32_t rotation, height, focus;
};

// Bits of StatusRecord::flags.
enum StatusFlag : uint32_t {
  kStatusHoming = 1u << 0,
  kStatusJogging = 1u << 1,
  kStatusRotateAndMark = 1u << 2,
  kStatusMarking = 1u << 3,
  kStatusStopped = 1u << 4,            // the last operation ended on a stop, none started since
  kStatusPositionUncertain = 1u << 5,  // a position marker found at start, no full homing since
  kStatusLaserOnAtStation = 1u << 6,   // the laser output at its active level where it reaches
  kStatusDryRun = 1u << 7,             // the interlock holds the laser off
  kStatusHeightHomed = 1u << 8,
  kStatusFocusHomed = 1u << 9,
  kStatusRunOn = 1u << 10,       // the marking run's progress record says it runs
  kStatusLaserBitOn = 1u << 11,  // OutputBits' laser bit at its on level (as the routines set it)
  kStatusLabel7Visible = 1u << 12,
  kStatusStation = 1u << 13,  // the simulated station is behind the ports (station fields hold)
  kStationFiring = 1u << 14,
  kStationVacuum = 1u << 15,
  kStationLights = 1u << 16,
  kStationView = 1u << 17,
  kStatusStopHeld = 1u << 18,         // a stop from the console holds the laser off until it is off
  kStatusStopRequested = 1u << 19,    // StopRequested is -1
  kStatusPositionUnknown = 1u << 20,  // last.txt gave no position at start (with Uncertain)
  kStatusFraming = 1u << 21,          // a frame's dry run (the laser held off)
};

// A loose number of the panel's machine state (core/loose.h) as published: its kind and value.
// A text goes as the number it reads as, or empty when it reads as none.
struct PublishedNumber {
  double value;
  uint32_t kind;  // kPublished*
};
constexpr uint32_t kPublishedEmpty = 0, kPublishedInt16 = 1, kPublishedInt32 = 2,
                   kPublishedDouble = 3;

// The settings of the panel's runs, the one list from which their fields here, the panel's
// filling (console/status_publication.cpp) and the console's mirror (console/console_mirror.cpp)
// are all made: MACHINE(name) is the field `name` of MachineState (core/machine_state.h),
// RUN(type, name) the field `name` of the marking run's settings (marking/run_settings.h).
#define GM_STATUS_SETTINGS(MACHINE, RUN)                                             \
  /* para.txt's items as loaded, and RotDelay as the routines wait it. */            \
  MACHINE(LaserDwell)                                                                \
  MACHINE(MarkDelay)                                                                 \
  MACHINE(RotDelaySetting)                                                           \
  MACHINE(RotDelay)                                                                  \
  MACHINE(HeightDelay)                                                               \
  MACHINE(FocusDelay)                                                                \
  MACHINE(HeightHomeValue)                                                           \
  MACHINE(FocusHomeValue)                                                            \
  MACHINE(HeightStepsPerMicron)                                                      \
  MACHINE(FocusStepsPerMicron)                                                       \
  MACHINE(RotInvert)                                                                 \
  MACHINE(HeightInvert)                                                              \
  MACHINE(FocusInvert)                                                               \
  MACHINE(RotOffsetSteps)                                                            \
  MACHINE(MaxPointGap)                                                               \
  MACHINE(LaserInverted)                                                             \
  MACHINE(StepsPerDegree)                                                            \
  /* The port settings. */                                                           \
  MACHINE(PortMode)                                                                  \
  MACHINE(PortBase)                                                                  \
  /* The marking run's settings from the command line (microns, SegmentRounding). */ \
  RUN(double, height_travel)                                                         \
  RUN(double, focus_travel)                                                          \
  RUN(int32_t, rounding)

struct StatusSettings {
#define GM_STATUS_DECLARE_MACHINE(name) PublishedNumber name;
#define GM_STATUS_DECLARE_RUN(type, name) type name;
  GM_STATUS_SETTINGS(GM_STATUS_DECLARE_MACHINE, GM_STATUS_DECLARE_RUN)
#undef GM_STATUS_DECLARE_MACHINE
#undef GM_STATUS_DECLARE_RUN
  double pass_time_ns;  // the delay's pace (motion/delay.h); 0: the free-running count-down
};

// Everything the console shows, as the panel last published it. Plain data only, all zero in a
// new block.
struct StatusRecord {
  uint64_t publications;
  int64_t published_ns;  // monotonic clock of the publication
  uint32_t flags;
  uint32_t activity_changes;
  uint8_t running[4];  // the operations running, outermost first (1 + Activity)
  uint32_t running_count;

  // The machine as the program holds it.
  double degree, height, focus, focus_adjust;
  double jog_speed_index, jog_steps;
  int32_t focus_steps;  // FocusSteps, the focus motor's 16-bit step counter

  // The marking run.
  int64_t record, total;
  int64_t run_started_ns;     // monotonic
  uint64_t total_passes;      // of the whole run, as counted before it started
  uint64_t passes_at_record;  // of the run, by the time the record reached was reached

  // What the panel's runs use, as it loaded them (a para.txt edited since changes nothing here
  // until the panel loads it again).
  StatusSettings settings;

  // The simulated station (kStatusStation).
  int32_t station_position[3];
  uint64_t station_faults;
  uint64_t marks_total;     // marks made since the block was made; ring at total % size
  uint64_t run_first_mark;  // marks_total when the marking run under way (or the last) began
  // Where the motors stood at the last publication before that run began, the machine at rest,
  // and the machine's position then (degree, height, focus): a console that first looks in the
  // middle of the run pairs its marks with the machine here. run_paired is 1 once they hold.
  int32_t run_pair_steps[3];
  double run_pair_at[3];
  uint32_t run_paired;

  uint64_t captions_total;  // captions taken; the ring holds the last ones
  StatusCaption captions[kCaptionRingSize];
  StatusMark marks[kMarkRingSize];
};

struct StatusBlock {
  uint32_t magic;
  uint32_t layout;
  uint32_t size;
  std::atomic<int32_t> panel_pid;  // 0: no panel publishes
  std::atomic<uint32_t> sequence;  // odd while the record is being written
  StatusRecord record;
  // The console's requests.
  std::atomic<uint32_t> stop_requests;
  std::atomic<uint32_t> request_sequence;
  std::atomic<uint32_t> request_taken;
  char request_name[kRequestNameChars];
  // Left by the guard when the panel ended without closing and it latched the laser off at the
  // port: kGuardLatchedOff, with the wall-clock time of that latch. 0 while a panel publishes
  // (a new panel clears both when it takes the block over).
  std::atomic<uint32_t> guard_word;
  std::atomic<int64_t> guard_latched_unix_ms;
};
constexpr uint32_t kGuardLatchedOff = 0x4c41544f;  // "LATO": the laser latched off by the guard
static_assert(std::atomic<uint32_t>::is_always_lock_free, "the block needs lock-free atomics");

// RUNTIME/girdlemark-DEV-INO.status for the folder `dir`; empty, with the reason in `why` when
// given, when the folder cannot be read or there is no runtime folder.
std::string StatusBlockPath(const std::string& dir, std::string* why = nullptr);

// The panel's side. Opens (makes) the block of `dir` and marks it with this process; false, with
// the reason, when it cannot be (the panel then publishes into memory of its own).
bool OpenStatusBlock(const std::string& dir, std::string* reason);
// The block this process publishes into: the shared one once opened, else one of its own.
StatusBlock& PublishedBlock();
// The shared block's open descriptor (close-on-exec), through which the guard process maps the
// same block; -1 without a shared block.
int StatusBlockFd();
// The clean close: the process id cleared and the name removed; the mapping is kept until the
// process ends.
void CloseStatusBlock();
// Back to the state of a new process (tests).
void ResetStatusBlock();

// A write of the record under the sequence lock; the record is consistent when it ends.
class StatusWrite {
 public:
  StatusWrite();
  ~StatusWrite();
  StatusWrite(const StatusWrite&) = delete;
  StatusWrite& operator=(const StatusWrite&) = delete;
  StatusRecord& record() { return block_.record; }

 private:
  StatusBlock& block_;
  uint32_t sequence_;
};

// Copies the record of `block` whole, retrying while a write is in progress; false when it
// stayed torn for `tries` attempts (a writer killed in the middle).
bool ReadStatusRecord(const StatusBlock& block, StatusRecord* out, int tries = 1000);

// The console's side: a read-write mapping of the block of a folder.
class StatusBlockView {
 public:
  StatusBlockView() = default;
  ~StatusBlockView();
  StatusBlockView(const StatusBlockView&) = delete;
  StatusBlockView& operator=(const StatusBlockView&) = delete;

  // Maps the block of `dir` when there is one of this layout that this user may trust; false
  // otherwise, with refusal() saying why when a block stood there and was not taken.
  bool Attach(const std::string& dir);
  void Detach();
  bool attached() const { return block_ != nullptr; }
  StatusBlock* block() const { return block_; }
  // The panel that publishes, 0 when none does (none marked, the marked one has ended, or the
  // process of that id does not run girdlemark: refusal() then says so).
  pid_t LivePanel() const;
  // Why the last Attach or LivePanel refused what it found ("the status block ... belongs to user
  // 1001"); empty when nothing was refused.
  const std::string& refusal() const { return refusal_; }
  void AskStop();
  // A click on the control `name` asked of the idle panel; returns the request's sequence.
  uint32_t AskClick(const std::string& name);

 private:
  StatusBlock* block_ = nullptr;
  mutable std::string refusal_;
};

// The panel's look at the console's requests, made at its check point (realtime_check.h).
namespace status_block_detail {
extern std::atomic<uint32_t>* stop_requests;  // the published block's counter
extern uint32_t stop_requests_seen;
void NoticeStop(bool at_yield);
}  // namespace status_block_detail

// What a STOP from the console does, set by the layers that know the operations. `between_yields`
// at a check point between yields, `at_yield` after a yield's events (as Esc there).
struct ConsoleStopActions {
  void (*between_yields)() = nullptr;
  void (*at_yield)() = nullptr;
};
void SetConsoleStopActions(ConsoleStopActions actions);
// Takes a STOP asked since the last look without acting on it (the panel is idle: it must not
// stop the next operation).
void DiscardConsoleStop();

// The request slot, panel side: the name of a click asked and not yet taken (and takes it), or
// empty.
std::string TakeClickRequest();

// Publication: the routine that fills the record (set by the layer that knows what the console
// shows) and the call made at every routine event and output latch.
using StatusFiller = void (*)(StatusRecord& record);
void SetStatusFiller(StatusFiller filler);
namespace status_block_detail {
extern StatusFiller filler;
void Publish();
}  // namespace status_block_detail
inline void PublishStatus() {
  if (status_block_detail::filler) status_block_detail::Publish();
}

}  // namespace gm
