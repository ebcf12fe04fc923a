// The start-up state for the command tests.
#include "commands/command_fixture.h"

#include "core/machine_state.h"
#include "motion/stepper.h"
#include "panel/commands/button_clicks.h"
#include "ports/ports.h"
#include "support/para_file.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

namespace gm::test {

// The base set-up comes first because StartUpState dereferences the station and the toolkit.
void CommandTest::SetUp() {
  StationTest::SetUp();
  StartUpState();
}

// Only the state's fields are assigned: no motor steps, so Position() still reports where the
// station's motors stood before.
void CommandTest::StandAtTheStart() {
  m().CurDegree = 0;
  m().CurHeight = -500;
  m().CurFocus = 1000;
}

// The file must be written before Command3Click, whose homing loads the parameters from it. The
// position the homing leaves is then overwritten.
void CommandTest::ParkHomeAndStandAtTheStart() {
  WriteFile("para.txt", ParaText());
  Command1Click();
  Command3Click();
  StandAtTheStart();
}

// Observers go first, so that no action holding references into the finished test can still run
// during the base tear-down.
void CommandTest::TearDown() {
  for (int handle : observers_) RemoveObserver(handle);
  StationTest::TearDown();
}

// Works on whatever machine, toolkit and station are installed, so both SetUp and StartAgain can
// end with it.
void CommandTest::StartUpState(int laser_inverted) {
  MachineState& s = m();
  UseRegisterBlock(888);
  FillTables();
  s.LaserDwell = Loose::Real(0);
  s.MarkDelay = Loose::Real(0);
  s.RotDelaySetting = Loose::Real(0);
  s.RotDelay = s.RotDelaySetting;
  s.HeightDelay = Loose::Real(0);
  s.FocusDelay = Loose::Real(0);
  s.HeightHomeValue = Loose::Real(-2500);
  s.FocusHomeValue = Loose::Real(1800);
  s.HeightStepsPerMicron = Loose::Real(2);
  s.FocusStepsPerMicron = Loose::Real(0.5);
  s.RotInvert = Loose::Real(0);
  s.HeightInvert = Loose::Real(0);
  s.FocusInvert = 0;
  s.RotOffsetSteps = Loose::Real(0);
  s.MaxPointGap = Loose::Real(100);
  s.LaserInverted = Loose::Real(laser_inverted);
  s.ManualControlEnabled = Loose::Real(1);
  // 1600 steps a turn, about 4.44 a degree: 90 degrees are 400 steps.
  s.StepsPerDegree = Loose(1600) / Loose(360);
  s.HomedHeight = -10000;
  s.CurDegree = 0;
  s.CurHeight = -10000;
  s.CurFocus = -10000;
  s.JogSpeedIndex = 1;
  s.JogSteps = 1;
  s.OutputBits = 0;
  s.OutputBits = WithLaserLevel(s.OutputBits, false);
  // 1 is off here; the laser key turns it to 0 when it switches the laser on.
  s.LaserState = 1;
  // The simulated laser's polarity has to follow LaserInverted: 0 makes it fire on a high level,
  // anything else on a low one.
  station->settings().laser_active_high = laser_inverted == 0;

  toolkit->CreatePanel();
  SetCaption(ControlId::Label8, "START LASER");
  SetBackColor(ControlId::Label8, colours::kRed);
  SetForeColor(ControlId::Label8, colours::kWhite);
  SetVisible(ControlId::Label6, false);
  LatchPhases();
  LatchPhases();
  // Taken last, so that YieldsSinceStart leaves out any yield made while setting up.
  yields_at_start_ = YieldCount();
}

void CommandTest::StartAgain(int laser_inverted) {
  // Pending AtYield actions are dropped, and the list is cleared so that TearDown doesn't remove
  // the same handles again.
  for (int handle : observers_) RemoveObserver(handle);
  observers_.clear();
  ResetMachine();
  toolkit = std::make_shared<HeadlessToolkit>();
  InstallToolkit(toolkit);
  station = std::make_shared<SimulatedStation>();
  InstallPortBackend(station);
  StartUpState(laser_inverted);
}

std::vector<std::string> CommandTest::Fields() {
  std::vector<std::string> fields;
  ForEachField([&](const std::string& name, const Loose& value) {
    // Values are compared as text, so a change of kind that leaves the text alike goes unnoticed.
    fields.push_back(name + "=" + value.LabelText());
  });
  return fields;
}

std::string ColourName(Rgb c) {
  if (c == colours::kRed) return "red";
  if (c == colours::kGreen) return "green";
  if (c == colours::kBlue) return "blue";
  if (c == colours::kDarkBlue) return "dark blue";
  if (c == colours::kWhite) return "white";
  if (c == colours::kYellow) return "yellow";
  if (c == colours::kPaleYellow) return "pale yellow";
  // A colour without a name still gives a distinct text, such as "12,34,56".
  return std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b);
}

// For Label8 at start-up this gives "START LASER" red/white, with the caption in quotes.
std::string Look(const HeadlessToolkit& tk, ControlId id) {
  return "\"" + tk.Caption(id) + "\" " + ColourName(tk.BackColor(id)) + "/" +
         ColourName(tk.ForeColor(id));
}

std::vector<std::string> CommandTest::Labels() const {
  std::vector<std::string> labels;
  for (ControlId id : {ControlId::Label1, ControlId::Label2, ControlId::Label3, ControlId::Label6,
                       ControlId::Label7, ControlId::Label8, ControlId::Label9, ControlId::Label10,
                       ControlId::Label11, ControlId::Label12, ControlId::Label18}) {
    labels.push_back(std::string(ControlName(id)) + " \"" + toolkit->Caption(id) + "\" " +
                     ColourName(toolkit->BackColor(id)) + "/" + ColourName(toolkit->ForeColor(id)) +
                     (toolkit->Visible(id) ? " shown" : " hidden"));
  }
  return labels;
}

void CommandTest::AtYield(uint64_t n, std::function<void()> action) {
  // An absolute yield number: with 12 yields counted and n = 3, the action runs at number 15.
  const uint64_t target = YieldCount() + n;
  // Both captures are copies because the observer outlives this call; it stays registered after
  // acting, until TearDown or StartAgain removes it.
  observers_.push_back(AddYieldObserver([target, action](uint64_t number) {
    if (number == target) action();
  }));
}

}  // namespace gm::test
