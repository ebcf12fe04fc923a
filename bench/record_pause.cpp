// The pause at a record boundary of the marking run, with the laser on: from the last step of
// one segment to the first step of the next (position display, yield, reading and planning the
// next record), next to the time of one step inside a segment. A marking run on the simulated
// station at demo-like pacing; prints microseconds.
#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "core/record_writer.h"
#include "files/paths.h"
#include "marking/marking_run.h"
#include "motion/stepper.h"
#include "ports/ports.h"
#include "ports/sim_station.h"
#include "record_pause_support.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

namespace {

using gm::bench::Clock;
using gm::bench::Micros;
using gm::bench::Report;
using gm::bench::WritePath;

struct Event {
  Clock::time_point at;
  bool step;  // a motor half-step; otherwise a position-display repaint with the laser firing
};

void SetUpMachine() {
  gm::ResetMachine();
  gm::MachineState& m = gm::Machine();
  const int lo[8] = {3, 2, 6, 4, 12, 8, 9, 1};
  for (int i = 0; i < 8; ++i) {
    m.PhaseLoA[i] = lo[i];
    m.PhaseHiA[i] = lo[i] * 16;
  }
  m.PortMode = 1;
  m.PortBase = 888;
  m.StepsPerDegree = gm::Loose(1600) / gm::Loose(360);
  m.HeightStepsPerMicron = 0.2;
  m.FocusStepsPerMicron = gm::Loose(0.2);
  m.MarkDelay = 1;
  m.RotDelay = 0;
  m.RotDelaySetting = 0;
  m.HeightDelay = 1;
  m.FocusDelay = 1;
  m.LaserDwell = 1;
  m.LaserInverted = 0;
  m.RotOffsetSteps = 8;
  m.CurDegree = 0;
  m.CurHeight = 0;
  m.CurFocus = 0;
  m.OutputBits = 0;
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::atoi(argv[1]) : 3;
  const int records = argc > 2 ? std::atoi(argv[2]) : 1500;
  namespace fs = std::filesystem;
  char pattern[] = "/tmp/girdlemark-bench-XXXXXX";
  const std::string scratch = ::mkdtemp(pattern);
  gm::SetProgramFolder(scratch);
  gm::SetDriveCFolder(scratch + "/drive_c");
  fs::create_directories(scratch + "/drive_c/tesk3d");
  WritePath(gm::MapWindowsPath(gm::kAbcPath), records);

  std::vector<double> pauses, steps;
  for (int run = 0; run < runs; ++run) {
    auto toolkit = std::make_shared<gm::HeadlessToolkit>();
    gm::InstallToolkit(toolkit);
    auto station = std::make_shared<gm::SimulatedStation>();
    gm::InstallPortBackend(station);
    SetUpMachine();
    station->AttachRegisterBlock(888);
    gm::LatchPhases();

    std::vector<Event> events;
    events.reserve(1 << 20);
    std::array<int32_t, 3> last{};
    station->SetChangeObserver([&] {
      Clock::time_point now = Clock::now();
      std::array<int32_t, 3> pos = {station->position(gm::SimAxis::Rotation),
                                    station->position(gm::SimAxis::Height),
                                    station->position(gm::SimAxis::Focus)};
      if (pos != last && station->laser_firing()) events.push_back({now, true});
      last = pos;
    });
    size_t labels_seen = 0;
    int repaint = gm::AddRepaintObserver([&] {
      Clock::time_point now = Clock::now();
      size_t labels = toolkit->CaptionHistory(gm::ControlId::Label1).size();
      if (labels != labels_seen && station->laser_firing()) events.push_back({now, false});
      labels_seen = labels;
    });

    gm::RunMarking();
    gm::RemoveObserver(repaint);
    station->SetChangeObserver(nullptr);
    if (!gm::MarkingRunProblem().empty()) {
      std::fprintf(stderr, "%s\n", gm::MarkingRunProblem().c_str());
      return 1;
    }

    // Between two display repaints lie the steps of one segment. A boundary pause runs from
    // the last step before a repaint to the first step after it.
    // Segments without a step (equal records) are left out: their pause spans two records.
    const Event* last_step = nullptr;
    int repaints = 0;
    for (const Event& e : events) {
      if (!e.step) {
        ++repaints;
        continue;
      }
      if (last_step && repaints == 0) steps.push_back(Micros(e.at - last_step->at));
      if (last_step && repaints == 1) pauses.push_back(Micros(e.at - last_step->at));
      repaints = 0;
      last_step = &e;
    }
  }

  std::printf(
      "record pause at demo-like pacing (MarkDelay 1, RotDelay 0, axis delays 1), "
      "%d runs of %d records\n",
      runs, records);
  Report("step to step inside a segment", steps);
  Report("record boundary (last step to first)", pauses);
  gm::InstallPortBackend(nullptr);
  gm::InstallToolkit(nullptr);
  std::error_code ignored;
  fs::remove_all(scratch, ignored);
  return 0;
}
