// The console without any window: what is running (a small record the command
// routines keep), the states the console's banner names, the jog step in the axes' units, and
// the log of every caption the status line Label7 showed.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace gm {

// The operations the console names while they run, as the status block publishes them (1 +
// the value); each operation's, its flag and its banner word are in operation_table.h. Park is
// not one: it never yields and is over before anything could show it; it only ends a stop, as
// every new command does.
enum class Activity { Homing, Jogging, RotateAndMark, Marking, Framing };

// What is running, kept by the command routines (the click and key handlers), read by the
// console. Operations nest: one started at a yield of another runs inside it.
struct ConsoleActivity {
  std::vector<Activity> running;  // outermost first
  // The last operation ended on a stop request, and no operation has started since.
  bool stopped = false;
  bool height_homed = false;  // a Home found the height switch in this session
  bool focus_homed = false;   // a Home found the focus switch in this session
  uint64_t changes = 0;       // counts every change of the fields above
};

ConsoleActivity& CurrentConsoleActivity();
// Called after every change of the record (the console refreshes at once); null for none.
void SetConsoleActivityObserver(std::function<void()> observer);
// Back to the state of a new process (tests).
void ResetConsoleActivity();

// An operation from its start to its return, however it returns. At its end the stop request
// tells whether it was stopped (homing, rotate-and-mark and the marking run poll it; a jog never
// stops, so its end clears nothing and sets nothing).
class ActivityScope {
 public:
  explicit ActivityScope(Activity activity);
  ~ActivityScope();
  ActivityScope(const ActivityScope&) = delete;
  ActivityScope& operator=(const ActivityScope&) = delete;

 private:
  Activity activity_;
};
// The operator's Park has run: a new command, so a stop before it is over.
void NoteParked();

// The banner's names, main state first: IDLE, HOMING, JOGGING, MARKING, ROTATE & MARK, FRAMING,
// STOPPING (a homing, rotate-and-mark, marking run or frame asked to stop, while it winds down:
// the axes return) or STOPPED; then POSITION UNCERTAIN, LASER ON and DRY RUN where they hold.
struct ConsoleInputs {
  const ConsoleActivity* activity = nullptr;
  bool marking_running = false;      // the marking run's own progress record says it runs
  bool position_uncertain = false;   // a position marker was found at start, no full homing since
  bool laser_on_at_station = false;  // the laser output at its active level where it reaches
  bool interlock_on = false;         // the dry run's interlock holds the laser off
  bool stop_requested = false;       // StopRequested is -1: a stop asked, not yet over
};
std::vector<std::string> ConsoleStateNames(const ConsoleInputs& in);
// The names as one text, separated by single blanks.
std::string JoinedStateNames(const std::vector<std::string>& names);

// What one press of a jog key moves at the jog amount `jog_steps` (8 x JogSteps half-steps): the
// spindle in degrees, height and focus in microns; none where the scale is not above 0.
struct JogStepUnits {
  double steps = 0;
  std::optional<double> degrees, height_microns, focus_microns;
};
JogStepUnits JogStepInUnits(double jog_steps, double steps_per_degree,
                            double height_steps_per_micron, double focus_steps_per_micron);

struct ConsoleMessage {
  std::string time;  // "hh:mm:ss", local time
  std::string text;
  bool error = false;  // an error report (a refused run, a failed import, a position file set
                       // aside, the uncertain position), shown in red
};
// The log of the status line: a caption is taken when it shows (visible and not empty) and
// differs from what was showing before, or shows again after the line was hidden or empty.
class ConsoleMessages {
 public:
  // The status line as it stands at `now`, `error` when the routine that showed the caption
  // called it an error report (toolkit.h: StatusLineShowsError); true when a message was added.
  bool Observe(bool visible, const std::string& caption, bool error,
               std::chrono::system_clock::time_point now);
  const std::vector<ConsoleMessage>& messages() const { return messages_; }

 private:
  std::vector<ConsoleMessage> messages_;
  bool showing_ = false;
  std::string shown_;
};
// "14:03:07" in local time.
std::string ClockTime(std::chrono::system_clock::time_point t);

}  // namespace gm
