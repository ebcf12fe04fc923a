// Main, and the window's load, paint and unload handlers.
#include "startup/startup.h"

#include <cstdio>
#include <string>
#include <utility>

#include "core/laser_level.h"
#include "core/machine_state.h"
#include "core/parameters.h"
#include "core/settings_files.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "motion/delay.h"
#include "motion/focus_adjust.h"
#include "motion/output_port.h"
#include "motion/park_home.h"
#include "motion/stepper.h"
#include "ports/ports.h"
#include "ports/position_marker.h"
#include "ports/termination.h"
#include "station/latch_protocol.h"
#include "station/output_byte.h"
#include "toolkit/controls.h"
#include "toolkit/status_line.h"
#include "toolkit/toolkit.h"

namespace gm {

const char* const kPositionUncertainStatus =
    "The last run did not end normally: the saved position may be off. Home the machine.";
const char* const kPositionUncertainReport =
    "the last run did not end normally (its position marker is still there): the saved position "
    "may be off; home the machine";
const char* const kPositionAcceptedReport =
    "the last run did not end normally (its position marker is still there): the saved position "
    "is taken as it stands (--accept-saved-position)";
const char* const kMarkerFailedStatus =
    "The position marker cannot be written: the position cannot be protected and will be lost if "
    "the program ends abnormally";
const char* const kPositionNotSaved =
    "the position was not saved: the next start must home the machine";

namespace {

void ShowPositionLabels() {
  const MachineState& m = Machine();
  SetCaption(ControlId::Label1, m.CurDegree.LabelText());
  SetCaption(ControlId::Label2, m.CurHeight.LabelText());
  SetCaption(ControlId::Label3, m.CurFocus.LabelText());
}

// Where the machine is taken to stand before the position file is read: not homed.
void SetStartPositions() {
  MachineState& m = Machine();
  m.HomedHeight = -10000;
  m.CurDegree = 0;
  m.CurHeight = -10000;
  m.CurFocus = -10000;
}

// A caption added to what start-up left on the status line.
std::string AfterStartStatus(const std::string& caption) {
  const std::string status = Caption(ControlId::Label7);
  return status.empty() ? caption : status + " - " + caption;
}

// Values of the position file that were set aside are named on the error stream and on the status
// line, after the park's report there.
void ReportPositionFile(const std::string& report) {
  if (report.empty()) return;
  std::fprintf(stderr, "girdlemark: %s\n", report.c_str());
  ResumeNext([&] {
    const std::string caption = AfterStartStatus(report);
    NextStatusIsError();
    ShowStatus(caption);
  });
}

}  // namespace

std::string StartupAdvice(const RuntimeError& error) {
  if (error.code() != ErrorCode::FileNotFound || error.subject() != ProgramFile(kParameterFileName))
    return {};
  return std::string("no ") + kParameterFileName + " in the program's folder " + ProgramFolder() +
         ": give the folder that holds it with --home DIR, or try the panel on the simulated "
         "station with the demo settings: girdlemark-demo";
}

void Main() {
  MachineState& m = Machine();
  // The port layer holds the laser off by this rule (a signal, a dry run, the close): the off
  // level is bit 6 set when LaserInverted is not 0, asked at every byte held.
  SetLaserOffLevel([] { return Machine().LaserInverted != 0; });
  m.JogSpeedIndex = 1;
  m.JogSteps = 1;
  ReadPortFile();
  SetStartPositions();
  const bool position_uncertain = FindPositionMarker(ProgramFile(kPositionFileName));
  LoadParameters();  // its repaint creates the window and runs the load handler

  // From here on a step that fails is abandoned and start-up goes on with the next one.
  std::string position_report;
  ResumeNext([&] { position_report = ReadPositionFile(); });
  // The tables are still empty: the park counts its steps with every coil bit 0.
  ResumeNext([] { ParkMotors(); });
  if (position_uncertain && !PositionUncertain()) {
    std::fprintf(stderr, "girdlemark: %s\n", kPositionAcceptedReport);
  } else if (position_uncertain) {
    std::fprintf(stderr, "girdlemark: %s\n", kPositionUncertainReport);
    ResumeNext([] {
      NextStatusIsError();
      ShowStatus(kPositionUncertainStatus);
    });
  }
  ReportPositionFile(position_report);
  ResumeNext([] { FillPhaseTables(); });
  ResumeNext([&] { m.OutputBits = 0; });
  ResumeNext([&] { m.OutputBits = WithLaserLevel(m.OutputBits, false); });
  ResumeNext([&] { m.OutputBits = BitAnd(m.OutputBits, 255 - kCameraViewBit); });
  ResumeNext([&] { Delay(m.RotDelay); });
  ResumeNext([] { LatchPhases(); });
  ResumeNext([&] { Delay(m.RotDelay); });
  ResumeNext([] { LatchPhases(); });
  ResumeNext([&] { m.LaserState = 1; });  // laser off
  ResumeNext([] { ShowPanel(); });
  // Start-up is complete: from the next step on the axes leave the position last saved.
  const std::string marker_problem = ArmPositionMarker();
  if (!marker_problem.empty()) {
    std::fprintf(stderr, "girdlemark: cannot write the position marker %s (%s): %s\n",
                 PositionMarkerPath(ProgramFile(kPositionFileName)).c_str(), marker_problem.c_str(),
                 kPositionUnprotected);
    ResumeNext([] { ShowErrorStatus(AfterStartStatus(kMarkerFailedStatus)); });
  }
}

void PanelLoad() {
  MachineState& m = Machine();
  Toolkit& toolkit = CurrentToolkit();
  // Three quarters of the free screen to the right and down, computed in single precision.
  float left = static_cast<float>(toolkit.ScreenWidthTwips() - toolkit.PanelWidthTwips()) * 3 / 4;
  float top = static_cast<float>(toolkit.ScreenHeightTwips() - toolkit.PanelHeightTwips()) * 3 / 4;
  toolkit.PlacePanelTwips(left, top);

  m.HeightPhase = 0;
  m.FocusPhase = 0;
  LoadParameters();
  SetStartPositions();
  ResumeNext([] { ReadPositionFile(); });

  ShowPositionLabels();
  SetCaption(ControlId::Text4, m.FocusAdjust.LabelText());  // runs Text4's change handler

  // The tables are still empty here: every coil bit written is 0. The output byte carries the
  // laser at its off level from this first latch on: 0 there would fire an active-low laser
  // (LaserInverted 1) until the off level is set below.
  m.OutputBits = WithLaserLevel(m.OutputBits, false);
  Delay(m.RotDelay);
  PanelLatchPhases();
  Delay(m.RotDelay);
  PanelLatchPhases();

  ShowPositionLabels();
  m.OutputBits = WithLaserLevel(m.OutputBits, false);
  SetVisible(ControlId::Label6, false);
  SetCaption(ControlId::Label8, "START LASER");
  SetBackColor(ControlId::Label8, colours::kRed);
  SetForeColor(ControlId::Label8, colours::kWhite);
}

void PanelPaint() {
  SetEnabled(ControlId::Text4, Machine().ManualControlEnabled == 1);
}

namespace {

// The unload's writes to the register block, each port converted from PortBase at every write.
struct UnloadWrites {
  Loose output_byte;

  void Control(int code, int times) {
    const int16_t port = (Machine().PortBase + kControlRegister).ToInt16();
    for (int i = 0; i < times; ++i) out(port, static_cast<int16_t>(code));
  }
  void Motor(int times) {
    for (int i = 0; i < times; ++i) out(DataPort(), MotorLatchByte().ToInt16());
  }
  void Output(int times) {
    for (int i = 0; i < times; ++i) out(DataPort(), output_byte.ToInt16());
  }
  void ReadStatus(int) {}  // the unload reads nothing
  static int16_t DataPort() { return Machine().PortBase.ToInt16(); }
};

}  // namespace

void PanelUnload() {
  MachineState& m = Machine();
  NoteProgramClosing();
  // Nothing controls the laser once the program has ended: the last byte leaves vacuum, lights
  // and view as they are, the laser at its off level.
  Loose last_byte = OutputLatchByte(WithLaserLevel(m.OutputBits, false));
  // The unload's write to the data register is taken by no latch (the control register makes no
  // edge): with the laser on, the output latch would keep firing it. Held off first, it takes
  // the byte it holds with the laser off, and the motor latch its own byte again, so no coil
  // changes; a laser already off needs nothing.
  if (RegisterBlockPresent() && !LaserHeldOff() &&
      LaserBitSet(m.OutputBits) == LaserOnLevelIsBitSet()) {
    HoldLaserOff();
  }
  {
    LatchSequence sequence;
    if (RegisterBlockPresent()) {
      // One write of the rotation pattern and the outputs straight to the data register, then
      // the control register released. Left on the data lines: the motor byte the motor latch
      // holds. The kernel's parport driver puts 0x0C on the control register when the port is
      // next claimed, and that rising bit 2 makes the motor latch take the data lines; with the
      // output byte left there its coil patterns would go to the height and focus motors. With
      // control 0 this write clocks nothing.
      UnloadWrites writes{last_byte};
      WriteLatchSteps(kUnloadWrites, kPanelHeldBits, true, writes);
    } else {
      // Without a register block the output byte lives on port 769.
      outpor(kOutputLatchPort, last_byte.ToInt16());
    }
  }
  try {
    WritePositionFile();
  } catch (const RuntimeError& error) {
    // The marker, if one could be written, stays: the next start warns and locks the marking.
    const std::string detail = error.detail().empty() ? "" : error.detail() + "; ";
    throw RuntimeError(error.code(), error.subject(), detail + kPositionNotSaved);
  }
  ClosePositionMarker();
}

void ConnectTermination(std::function<void(int status)> end_now) {
  // A long operation polls the request after its yields, and one that starts clears it: the
  // request is made again at every yield, so that no new seek, turn or path begins.
  SetTerminationActions({[] { Machine().StopRequested = -1; }, std::move(end_now)});
}

void InstallPanelHandlers() {
  SetPanelHandlers({PanelLoad, PanelPaint, PanelUnload, [](ControlId id) {
                      if (id == ControlId::Text4) Text4Changed(Caption(ControlId::Text4));
                    }});
}

}  // namespace gm
