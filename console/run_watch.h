// RunWatch: what the console knows, without any window. At each refresh it reads the machine
// state, the point file "c:\tesk3d\abc.txt" (read again when it changes), the marking run's
// progress and, on the simulated station, the station's motors and marks; from these it keeps
// the planned path, the stretch marked so far, the spans the plots show and the rows of the side
// panel. It only reads: it never steps a motor nor writes a port.
#pragma once

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "console/machine_view.h"
#include "console/planned_path.h"
#include "console/station_watch.h"
#include "marking/marking_progress.h"
#include "pathdata/girdle_geometry.h"
#include "pathdata/plot_scale.h"
#include "ports/sim_station.h"

namespace gm {

// A row of the side panel, shown as "label: value".
struct WatchRow {
  std::string label, value;
  bool alert = false;  // shown in red, an error or alarm: lost steps, a point file problem
  bool stale = false;  // shown grey: as last seen of a panel that has ended
};

// No panel publishes: what the console may still say, and of which panel.
struct PanelGone {
  std::string last_seen;       // "hh:mm:ss" of the ended panel's last publication; empty: none seen
  bool closed = false;         // it closed (its own close), rather than ended without closing
  bool guard_latched = false;  // the guard left its word: it latched the laser off
  std::string guard_time;      // "hh:mm:ss" of that latch
};

// A stretch of lines on the girdle and what it stands for.
enum class StretchKind {
  Marked,  // what the laser marked (station marks, or on a real machine the laser bit's stretch)
  HeldOff  // where the laser was commanded on while the interlock held it off
};
struct Stretch {
  const GirdleLines* lines;
  StretchKind kind;
};

class RunWatch {
 public:
  // `station`: the simulated station behind the ports, or null on a real machine.
  // `interlock_on`: the dry run's laser interlock holds the laser off.
  RunWatch(std::shared_ptr<SimulatedStation> station, bool interlock_on);
  // The same over a station source (what a panel published of its station), or null.
  RunWatch(std::shared_ptr<StationSource> station, bool interlock_on);
  // The uncertain position as told, in place of this process's own record of it.
  void TellPositionUncertain(bool uncertain) { told_uncertain_ = uncertain ? 1 : 0; }
  void TellInterlock(bool on) { interlock_on_ = on; }
  // No panel publishes (`gone`), or one does again (nullopt). While gone nothing is shown as
  // live: the banner says NO PANEL and what the guard did, the values are those last seen.
  void TellPanelGone(std::optional<PanelGone> gone) { gone_ = std::move(gone); }
  const std::optional<PanelGone>& panel_gone() const { return gone_; }

  // Another panel publishes: a run followed was the ended panel's, and it ended with that panel
  // (its end is not known); the new panel has run nothing yet.
  void ForgetRun() {
    was_running_ = false;
    last_run_.clear();
  }
  // Reads the machine, the point file, the run's progress and the station as of `now`.
  void Update(std::chrono::steady_clock::time_point now);
  // The marking run reaches its first record with the laser still off and zeroes its counters
  // there: the surest moment to pair the station's motors with the program's coordinates (homing
  // and the operator's moves may have left no still moment since). To be called at every routine
  // event, not only at the refreshes, since the moment lasts one repaint.
  void CatchRunStart();

  bool has_station() const { return station_.present(); }
  bool interlock_on() const { return interlock_on_; }

  // The point file: its records (degree, height, and the radius as focus before FocusAdjust),
  // its lines, how often it was read, and its status (records read, or the problem found).
  const std::vector<GirdlePoint>& planned() const { return plan_.records(); }
  const GirdleLines& plan_lines() const { return plan_.lines(); }
  uint64_t plan_version() const { return plan_.version(); }
  const std::string& plan_status() const { return plan_.status(); }
  // A long point file is being read (the path shown is the one before); waits for it (tests).
  bool plan_reading() const { return plan_.reading(); }
  void FinishPlanReading() { plan_.FinishReading(); }
  double focus_adjust() const { return machine_.focus_adjust; }
  // A path checked in memory shown in place of the point file's, until ShowPointFile or the
  // next marking run's start.
  void ShowCheckedPath(const std::vector<GirdlePoint>& records, const std::string& status) {
    plan_.ShowInstead(records, status);
  }
  void ShowPointFile() { plan_.ShowFile(); }
  bool showing_checked_path() const { return plan_.showing_other(); }

  // The stretch marked so far, as lines on the girdle (station marks, or on a real machine the
  // places where the laser bit stood at its on level).
  const GirdleLines& marked() const { return has_station() ? station_.marks() : sampled_; }
  const GirdleLines& station_marks() const { return station_.marks(); }
  // Where the laser bit of OutputBits stood at its on level, sampled at the refreshes (on the
  // dry run: where the laser would have marked).
  const GirdleLines& laser_on_stretch() const { return sampled_; }
  // The stretches the plots draw, in drawing order: the station's marks, and the laser bit's
  // stretch where there is no station or the interlock held the laser off.
  std::vector<Stretch> Stretches() const;

  // The machine's position as the program holds it, and on the station where its motors stand
  // (false while the station's positions cannot be put into the machine's units yet).
  const GirdlePoint& position() const { return machine_.position; }
  bool StationPosition(GirdlePoint* p) const;

  // What the two plots span upright (microns): the planned path and the marks, with room; the
  // machine's position may lie outside (it is then shown at the edge, with its value).
  const ValueSpan& height_span() const { return shown_height_; }
  const ValueSpan& focus_span() const { return shown_focus_; }

  const MarkingProgress& progress() const { return progress_; }

  // The console's banner as of the last update, and as the machine stands now (read at once,
  // for a snapshot).
  const std::vector<std::string>& state_names() const { return state_names_; }
  std::vector<std::string> CurrentStateNames() const;

  // What makes the console refresh at once, whatever its throttle: the laser's level (the bit
  // the routines set, and on the station the output it fires), the console's record of what runs,
  // the uncertain position, the run being on and its record. Cheap to read at every event.
  struct ChangeKey {
    bool laser_bit = false, firing = false, uncertain = false, running = false;
    uint64_t activity_changes = 0;
    long record = 0;
    bool operator==(const ChangeKey& o) const {
      return laser_bit == o.laser_bit && firing == o.firing && uncertain == o.uncertain &&
             running == o.running && activity_changes == o.activity_changes && record == o.record;
    }
  };
  ChangeKey CurrentKey() const;
  const ChangeKey& key_at_update() const { return key_; }

  // The jog amount and what one press of a jog key moves, as "label: value" rows.
  std::vector<WatchRow> JogRows() const;

  // The rows of the side panel, and the same as "label: value".
  std::vector<WatchRow> RunRows() const;
  std::vector<WatchRow> StationRows() const;
  std::vector<std::string> RunLines() const;
  std::vector<std::string> StationLines() const;

 private:
  void FollowRun(std::chrono::steady_clock::time_point now);
  void SampleLaser();
  void UpdateSpans();

  bool Uncertain() const;
  std::vector<WatchRow> GoneRows() const;

  std::shared_ptr<StationSource> sim_;  // the station itself, for its laser output
  StationWatch station_;
  int told_uncertain_ = -1;  // -1: this process's own record
  std::optional<PanelGone> gone_;
  bool interlock_on_;
  PlannedPath plan_;
  MachineView machine_;

  MarkingProgress progress_;
  bool was_running_ = false;
  bool paired_this_run_ = false;
  std::string last_run_;  // summary of the run that ended last
  std::chrono::steady_clock::time_point now_{};

  GirdleLines sampled_;
  // The spans of a stretch's points, taken in as the stretch grows (anew after a clearing).
  struct SpanSoFar {
    uint64_t generation = 0;
    size_t line = 0, point = 0;  // the next point to take in
    ValueSpan height, focus;
    void TakeIn(const GirdleLines& lines);
  };
  SpanSoFar station_span_, sampled_span_;
  ValueSpan shown_height_, shown_focus_;
  std::vector<std::string> state_names_;
  ChangeKey key_;
};

}  // namespace gm
