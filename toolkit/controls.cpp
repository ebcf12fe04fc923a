// The design table of MarkingPanel.
#include "toolkit/controls.h"

#include <stdexcept>

namespace gm {

namespace {
using colours::kBlue;
using colours::kButtonFace;
using colours::kGreen;
using colours::kPaleYellow;
using colours::kRed;
using colours::kWhite;
using colours::kWindowBackground;
using colours::kWindowText;
using colours::kYellow;
// One-letter names for the kind column keep the table's rows short. The unnamed namespace confines
// them to this source file.
constexpr ControlKind F = ControlKind::Frame;
constexpr ControlKind B = ControlKind::Button;
constexpr ControlKind L = ControlKind::Label;
constexpr ControlKind T = ControlKind::TextBox;
// In the parent column this value places a control directly on the window's client area. The
// lookups below use the same value for "no control", so it must never get a row of its own.
constexpr ControlId kNone = ControlId::None;
constexpr ControlId kFrame1 = ControlId::Frame1;
constexpr ControlId kFrame2 = ControlId::Frame2;
}  // namespace

// The table is built on the first call and lives until the program ends, so references into it
// stay valid. Rows are filled by position and must follow the field order of ControlDesign. Each
// frame stands before the controls inside it, so a builder going from top to bottom finds the
// parent already made. Positions count from the parent: Command1 at top 360 in Frame2 at top 120
// lies 480 twips down the window, or 32 pixels at 15 twips each. Tab order comes from the index
// column, not the row order; indexes 0 to 26 each occur once.
const std::vector<ControlDesign>& PanelDesign() {
  static const std::vector<ControlDesign> design = {
      // id, name, kind, parent, left, top, width, height, caption, points, bold, back, fore,
      // visible, enabled, tooltip, tab index, right-aligned
      {ControlId::Frame2, "Frame2", F, kNone, 0, 120, 4215, 2295, "Command Window", 0, false,
       kButtonFace, kWindowText, true, true, "", 3, false},
      {ControlId::Command1, "Command1", B, kFrame2, 600, 360, 3015, 615, "&Park", 0, false,
       kButtonFace, kWindowText, true, true, "Click here to Park the Spindle Motor", 4, false},
      {ControlId::Command3, "Command3", B, kFrame2, 2160, 1080, 1455, 615, "&Home Command", 0,
       false, kButtonFace, kWindowText, true, true, "Click to do Homing", 5, false},
      {ControlId::Command7, "Command7", B, kFrame2, 600, 1200, 1455, 495, "&Reset Parameters", 0,
       false, kButtonFace, kWindowText, true, true, "", 26, false},
      {ControlId::Text1, "Text1", T, kFrame2, 240, 720, 975, 405, "0", 13.5, true,
       kWindowBackground, kWindowText, false, false, "Place the value in Degrees and Press Enter",
       6, false},
      {ControlId::Text2, "Text2", T, kFrame2, 1440, 720, 1095, 375, "0", 13.5, true,
       kWindowBackground, kWindowText, false, false,
       "Place the value in Microns Here and Press Enter", 7, false},
      {ControlId::Text3, "Text3", T, kFrame2, 2760, 720, 1095, 405, "0", 13.5, true,
       kWindowBackground, kWindowText, false, false, "", 15, false},
      {ControlId::Label5, "Label5", L, kFrame2, 120, 1920, 615, 255, "Degree", 0, false,
       kButtonFace, kWindowText, true, true, "", 14, false},
      {ControlId::Label4, "Label4", L, kFrame2, 1680, 1920, 735, 255, "Y-Height", 0, false,
       kButtonFace, kWindowText, true, true, "", 9, false},
      {ControlId::Label31, "Label31", L, kFrame2, 3000, 1920, 495, 255, "Focus", 0, false,
       kButtonFace, kWindowText, true, true, "", 8, false},
      {ControlId::Frame1, "Frame1", F, kNone, 0, 2640, 4215, 1095, "Current Position", 0, false,
       kButtonFace, kWindowText, true, true, "", 0, false},
      {ControlId::Label1, "Label1", L, kFrame1, 240, 360, 975, 375, "0", 13.5, true, kButtonFace,
       kWindowText, true, true, "Double CLick to enter the Zero Position", 1, false},
      {ControlId::Label2, "Label2", L, kFrame1, 1560, 360, 1215, 495, "0", 13.5, true, kButtonFace,
       kWindowText, true, true, "Double CLick to enter the Zero Position", 2, false},
      {ControlId::Label3, "Label3", L, kFrame1, 2880, 360, 1215, 375, "0", 13.5, true, kButtonFace,
       kWindowText, true, true, "", 16, false},
      {ControlId::Command6, "Command6", B, kNone, 4320, 1800, 1695, 615, "MARK ", 13.5, false,
       colours::kActiveCaptionText, kWindowText, true, true, "Start Laser Marking", 13, false},
      {ControlId::Command2, "Command2", B, kNone, 4320, 2520, 1695, 735, "Get Data and MARK", 12,
       true, kButtonFace, kWindowText, true, true, "Import the Data and Mark", 10, false},
      {ControlId::Command5, "Command5", B, kNone, 8160, 2040, 1695, 615, "Get Data from Tavu", 0,
       false, kButtonFace, kWindowText, false, true, "Import the Data from Tavu ", 12, false},
      {ControlId::Command4, "Command4", B, kNone, 8760, 600, 1335, 975, "Get Data from Tesk3D", 0,
       false, kButtonFace, kWindowText, false, true, "", 11, false},
      {ControlId::Text4, "Text4", T, kNone, 240, 3960, 1215, 375, "0", 0, false, kWindowBackground,
       kWindowText, true, true, "Laser Focus Adjustment", 25, false},
      {ControlId::Label18, "Label18", L, kNone, 1800, 3960, 1695, 375, "1", 18, true, kPaleYellow,
       kWindowText, true, true, "", 19, true},
      {ControlId::Label7, "Label7", L, kNone, 120, 4440, 5895, 615, "", 9.75, false, kRed, kYellow,
       true, true, "", 18, false},
      {ControlId::Label6, "Label6", L, kNone, 4440, 3360, 1575, 975, "LASER    ON", 18, true, kRed,
       kYellow, false, true, "", 17, false},
      {ControlId::Label11, "Label11", L, kNone, 4320, 0, 1815, 255, "    TOGGLE VIEWS", 9.75, false,
       kRed, kWhite, true, true, "Click Here to toggle camera views", 22, false},
      {ControlId::Label9, "Label9", L, kNone, 4320, 360, 1815, 255, "  STOP VACUUM", 9.75, false,
       kGreen, kBlue, true, true, "Click Here to Start / Stop Vacuum", 20, false},
      {ControlId::Label8, "Label8", L, kNone, 4320, 720, 1815, 255, "  START LASER ", 9.75, false,
       kRed, kWhite, true, true, "Click Here to Start / Stop Laser", 23, false},
      {ControlId::Label12, "Label12", L, kNone, 4320, 1080, 1815, 255, "     LIGHTS ON", 9.75,
       false, kGreen, kBlue, true, true, "Click Here to toggle Light", 24, false},
      {ControlId::Label10, "Label10", L, kNone, 4320, 1440, 1815, 255, "ROTATE && MARK", 9.75,
       false, kRed, kWhite, true, true, "Click Here to Start Motor - 360 degree for Girdle Marking",
       21, false},
  };
  return design;
}

// Searches the rows in order and returns a reference into the shared table, not a copy. The first
// row with the id wins, so ids have to stay unique. A new ControlId compiles without a row and
// shows up only here, at run time.
const ControlDesign& DesignOf(ControlId id) {
  for (const ControlDesign& d : PanelDesign())
    if (d.id == id) return d;
  // ControlId::None also ends here, so callers that may hold it have to test for it first, as
  // ControlName does.
  throw std::logic_error("no design for control");
}

// None is answered before the lookup because DesignOf would throw for it. Any other id without a
// row still throws. The returned text is a string literal, which the caller must not free.
const char* ControlName(ControlId id) {
  if (id == ControlId::None) return "None";
  return DesignOf(id).name;
}

// The comparison is exact and case-sensitive, and it looks at the name, not the caption:
// "Command1" is found, while "command1" and "&Park" give None. Unlike DesignOf, a miss is an
// ordinary result and not an exception, so the caller has to check for None before asking for the
// design.
ControlId ControlByName(const std::string& name) {
  for (const ControlDesign& d : PanelDesign())
    if (name == d.name) return d.id;
  return ControlId::None;
}

}  // namespace gm
