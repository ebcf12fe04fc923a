// The console's record of what runs, its banner's states, the jog step in units and the log of
// the status line.
#include "console/console_state.h"

#include <algorithm>
#include <ctime>
#include <exception>

#include "console/operation_table.h"
#include "core/machine_state.h"
#include "motion/console_stop.h"
#include "status/status_block.h"

namespace gm {

namespace {

std::function<void()>& Observer() {
  static std::function<void()> observer;
  return observer;
}

void Changed() {
  ++CurrentConsoleActivity().changes;
  PublishStatus();
  if (Observer()) Observer()();
}

// The stop request as the polls see it.
bool StopRequestedNow() {
  return Machine().StopRequested.value() == -1;
}

}  // namespace

ConsoleActivity& CurrentConsoleActivity() {
  static ConsoleActivity activity;
  return activity;
}

void SetConsoleActivityObserver(std::function<void()> observer) {
  Observer() = std::move(observer);
}

void ResetConsoleActivity() {
  CurrentConsoleActivity() = {};
  Observer() = nullptr;
}

ActivityScope::ActivityScope(Activity activity) : activity_(activity) {
  ConsoleActivity& a = CurrentConsoleActivity();
  a.running.push_back(activity);
  a.stopped = false;  // a new command: the stop is over
  BeginStoppableOperation();
  Changed();
}

ActivityScope::~ActivityScope() {
  ConsoleActivity& a = CurrentConsoleActivity();
  auto it = std::find(a.running.rbegin(), a.running.rend(), activity_);
  if (it != a.running.rend()) a.running.erase(std::next(it).base());
  const MachineState& m = Machine();
  if (activity_ == Activity::Homing) {
    // Homing gives an axis its home value only where it found the switch: the height a homed
    // height other than start-up's -10000, the focus a value at all.
    if (m.HomedHeight.value() != -10000) a.height_homed = true;
    if (!m.CurFocus.IsEmpty()) a.focus_homed = true;
  }
  if (activity_ != Activity::Jogging && StopRequestedNow()) a.stopped = true;
  if (activity_ == Activity::Jogging && StepStopAsked()) a.stopped = true;
  EndStoppableOperation();
  try {
    Changed();
  } catch (const std::exception&) {
    // The console's refresh (a point file it cannot read, memory) must not turn an operation's
    // end into a failure.
  }
}

void NoteParked() {
  CurrentConsoleActivity().stopped = false;
  Changed();
}

std::vector<std::string> ConsoleStateNames(const ConsoleInputs& in) {
  std::vector<std::string> names;
  const ConsoleActivity empty;
  const ConsoleActivity& a = in.activity ? *in.activity : empty;
  if (!a.running.empty()) {
    // The innermost: what moves now; winding down after a stop it asked for (a jog never
    // looks at the request, so a stale one leaves it as it is).
    const Activity now = a.running.back();
    names.push_back(in.stop_requested && now != Activity::Jogging ? "STOPPING"
                                                                  : EntryOfActivity(now).banner);
  } else if (in.marking_running) {
    names.push_back("MARKING");  // a run started by other means than the console's record
  } else {
    names.push_back(a.stopped ? "STOPPED" : "IDLE");
  }
  if (in.position_uncertain) names.push_back("POSITION UNCERTAIN");
  if (in.laser_on_at_station) names.push_back("LASER ON");
  if (in.interlock_on) names.push_back("DRY RUN");
  return names;
}

std::string JoinedStateNames(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& n : names) text += (text.empty() ? "" : " ") + n;
  return text;
}

JogStepUnits JogStepInUnits(double jog_steps, double steps_per_degree,
                            double height_steps_per_micron, double focus_steps_per_micron) {
  JogStepUnits u;
  u.steps = 8 * jog_steps;
  if (steps_per_degree > 0) u.degrees = u.steps / steps_per_degree;
  if (height_steps_per_micron > 0) u.height_microns = u.steps / height_steps_per_micron;
  if (focus_steps_per_micron > 0) u.focus_microns = u.steps / focus_steps_per_micron;
  return u;
}

bool ConsoleMessages::Observe(bool visible, const std::string& caption, bool error,
                              std::chrono::system_clock::time_point now) {
  const bool shows = visible && !caption.empty();
  const bool is_new = shows && (!showing_ || caption != shown_);
  showing_ = shows;
  if (shows) shown_ = caption;
  if (!is_new) return false;
  messages_.push_back({ClockTime(now), caption, error});
  return true;
}

std::string ClockTime(std::chrono::system_clock::time_point t) {
  const std::time_t seconds = std::chrono::system_clock::to_time_t(t);
  std::tm local{};
  localtime_r(&seconds, &local);
  char text[16];
  std::strftime(text, sizeof text, "%H:%M:%S", &local);
  return text;
}

}  // namespace gm
