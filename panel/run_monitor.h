// RunMonitor: a second window beside MarkingPanel that lets the operator watch a marking run. It
// shows the planned path of "c:\tesk3d\abc.txt" unrolled around the girdle (angle across, height
// up) and the focus profile below it, where the machine stands, the stretch marked so far, the
// run's progress with its time elapsed and left, and on the simulated station the station's own
// motor positions, outputs and lost steps. It only reads: it never steps a motor nor writes a
// port, and it refreshes only inside the routines' own repaints and yields, at most about 30
// times a second, so the machine's pacing stays as it is.
#pragma once

#include <QPixmap>
#include <QRectF>
#include <QSize>
#include <QWidget>

#include <array>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "marking/marking_progress.h"
#include "platform/sim_station.h"

namespace gm {

// A place on the girdle in the machine's own units: degrees of axis 1, microns of axes 2 and 3.
struct GirdlePoint {
  double degree = 0;
  double height = 0;
  double focus = 0;
};

// A degree brought into 0 up to (not including) 360.
double NormalisedDegree(double degree);

// Lines drawn on the unrolled girdle. Degrees are taken modulo 360; a line that crosses 0/360 is
// continued past the edge on both sides (the plot clips it), and a lifted pen starts a new line.
struct GirdleLines {
  std::vector<std::vector<GirdlePoint>> lines;
  bool pen_down = false;
  uint64_t generation = 0;  // counts the clearings: lines drawn before are gone

  void Add(GirdlePoint p);
  void Lift() { pen_down = false; }
  void Clear() {
    lines.clear();
    pen_down = false;
    ++generation;
  }
  size_t points() const;
};

// A range of values on a plot's upright axis.
struct ValueSpan {
  double lo = 0, hi = 0;
  bool set = false;
  void Take(double v);
  bool Holds(const ValueSpan& other) const {
    return set && other.set && other.lo >= lo && other.hi <= hi;
  }
  bool operator==(const ValueSpan& o) const { return lo == o.lo && hi == o.hi && set == o.set; }
  bool operator!=(const ValueSpan& o) const { return !(*this == o); }
};

// A run's progress as the monitor words it: "25 of 100 (25 %)", "0:10", "about 0:30".
struct ProgressText {
  std::string record;
  std::string elapsed;
  std::string left;  // empty until the first record is reached
};
ProgressText DescribeProgress(const MarkingProgress& progress,
                              std::chrono::steady_clock::time_point now);
// "0:07", "12:34", "1:02:03"; negative counts as 0.
std::string FormatDuration(double seconds);

class RunMonitor : public QWidget {
 public:
  // `station`: the simulated station behind the ports, or null on a real machine.
  // `interlock_on`: the dry run's laser interlock holds the laser off.
  RunMonitor(std::shared_ptr<SimulatedStation> station, bool interlock_on,
             QWidget* parent = nullptr);
  ~RunMonitor() override;
  RunMonitor(const RunMonitor&) = delete;
  RunMonitor& operator=(const RunMonitor&) = delete;

  // What the repaint and yield observers call: refreshes and redraws unless the last refresh
  // was less than kRefreshInterval ago (one steady_clock read decides).
  void OnRoutineEvent();
  // Reads the machine, the point file and the station now and redraws.
  void RefreshNow();

  static constexpr std::chrono::milliseconds kRefreshInterval{33};

  // What the window shows, as of the last refresh.
  int refreshes() const { return refreshes_; }
  // The records of the point file: degree, height, and the radius as focus (before FocusAdjust).
  const std::vector<GirdlePoint>& planned() const { return planned_; }
  double focus_adjust() const { return machine_.focus_adjust; }
  // Lines of the status of the point file: records read, or the problem found in it.
  const std::string& plan_status() const { return plan_status_; }
  // The stretch marked so far, as lines on the girdle (station marks, or on a real machine the
  // places where the laser bit stood at its on level).
  const GirdleLines& marked() const { return station_ ? station_marks_ : sampled_; }
  // Where the laser bit of OutputBits stood at its on level, sampled at the refreshes (on the
  // dry run: where the laser would have marked).
  const GirdleLines& laser_on_stretch() const { return sampled_; }
  // The machine's position as the program holds it, and on the station where its motors stand
  // (false while the station's positions cannot be put into the machine's units yet).
  const GirdlePoint& position() const { return machine_.position; }
  bool StationPosition(GirdlePoint* p) const;

  // What the two plots span upright (microns): the planned path and the marks, with room; the
  // machine's position may lie outside (it is then shown at the edge, with its value).
  const ValueSpan& height_span() const { return shown_height_; }
  const ValueSpan& focus_span() const { return shown_focus_; }

  // The rows of the side panel as "label: value".
  std::vector<std::string> RunLines() const;
  std::vector<std::string> StationLines() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  struct MachineView {
    GirdlePoint position;  // CurDegree, CurHeight, CurFocus
    double focus_adjust = 0;
    bool laser_on_level = false;             // OutputBits bit 6 at the laser's on level
    std::array<double, 3> steps_per_unit{};  // StepsPerDegree, Height-, FocusStepsPerMicron
    std::array<int, 3> sign{1, 1, 1};        // -1 where the axis's invert flag is 1
    double rot_offset_steps = 0;
  };
  struct StationView {
    std::array<int32_t, 3> position{};
    bool firing = false, vacuum = false, lights = false;
    int view = 0;
    size_t faults = 0;
    size_t marks = 0;
  };

  void Update(std::chrono::steady_clock::time_point now);
  void ReadMachine();
  void ReloadPlanIfChanged();
  void FollowRun(std::chrono::steady_clock::time_point now);
  void FollowStation();
  void PairAtRunStart();
  void SampleLaser();
  // A station position converted into the machine's units by the last calibration.
  GirdlePoint FromStation(int32_t rotation, int32_t height, int32_t focus) const;
  struct Row {
    std::string label, value;
    bool alert = false;  // shown in red: laser firing, lost steps, a point file problem
  };
  std::vector<Row> RunRows() const;
  std::vector<Row> StationRows() const;
  void UpdateSpans();

  // Drawing (run_monitor_drawing.cpp). The plots' frames, grid, planned path and marked lines
  // are kept in a picture that is drawn again whole only when the size, the path, the spans or
  // the focus adjustment change; otherwise each refresh adds the new stretches of line to it.
  struct Layout {
    QRectF height_plot, focus_plot, side, banner;
  };
  Layout ComputeLayout() const;
  void RenderLayer(const Layout& layout);
  void ExtendLayer(const Layout& layout);
  struct LayerState {
    QSize size;
    uint64_t plan_version = 0;
    uint64_t marks_generation = 0, sampled_generation = 0;
    ValueSpan height, focus;
    double focus_adjust = 0;
    bool operator==(const LayerState& o) const {
      return size == o.size && plan_version == o.plan_version &&
             marks_generation == o.marks_generation && sampled_generation == o.sampled_generation &&
             height == o.height && focus == o.focus && focus_adjust == o.focus_adjust;
    }
  };
  // How much of a GirdleLines is in the picture already.
  struct DrawnUpTo {
    size_t line = 0, point = 0;
  };

  std::shared_ptr<SimulatedStation> station_;
  bool interlock_on_;
  int repaint_observer_ = 0, yield_observer_ = 0;
  std::chrono::steady_clock::time_point last_refresh_{};
  bool trailing_refresh_ = false;  // a refresh is due once the interval has passed
  int refreshes_ = 0;

  // The point file and when it was read.
  std::string plan_path_;
  bool plan_seen_ = false;
  std::filesystem::file_time_type plan_time_{};
  std::uintmax_t plan_size_ = 0;
  std::vector<GirdlePoint> planned_;
  GirdleLines plan_lines_;
  uint64_t plan_version_ = 0;
  std::string plan_status_;
  bool plan_problem_ = false;

  MachineView machine_;

  // The run.
  MarkingProgress progress_;
  bool was_running_ = false;
  std::string last_run_;  // summary of the run that ended last
  std::chrono::steady_clock::time_point now_{};

  // The station and the pairing of its motor positions with the machine's coordinates, taken
  // while the machine stood still outside a run with the laser off.
  StationView station_view_;
  std::array<int32_t, 3> station_at_last_refresh_{};
  bool calibrated_ = false;
  bool paired_this_run_ = false;
  GirdlePoint calibration_point_;
  std::array<int32_t, 3> calibration_steps_{};
  size_t marks_taken_ = 0;
  SimMark last_mark_{};
  GirdleLines station_marks_;
  GirdleLines sampled_;

  ValueSpan shown_height_, shown_focus_;
  QPixmap layer_;
  LayerState layer_state_;
  bool layer_valid_ = false;
  DrawnUpTo drawn_marks_, drawn_sampled_;
};

}  // namespace gm
