// The controls of the window MarkingPanel as designed: names, kinds, positions and sizes in
// twips, captions, fonts, colours, tooltips, visibility and tab order. The Qt window builds itself
// from this table and the window-less toolkit starts from it, so both begin in the same state.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gm {

enum class ControlId {
  Frame1,
  Frame2,
  Command1,
  Command2,
  Command3,
  Command4,
  Command5,
  Command6,
  Command7,
  Text1,
  Text2,
  Text3,
  Text4,
  Label1,
  Label2,
  Label3,
  Label4,
  Label5,
  Label6,
  Label7,
  Label8,
  Label9,
  Label10,
  Label11,
  Label12,
  Label18,
  Label31,
  None,
};

enum class ControlKind { Frame, Button, Label, TextBox };

struct Rgb {
  int r = 0, g = 0, b = 0;
  bool operator==(const Rgb& o) const { return r == o.r && g == o.g && b == o.b; }
  bool operator!=(const Rgb& o) const { return !(*this == o); }
};

// The panel's named colours.
namespace colours {
constexpr Rgb kRed{255, 0, 0};
constexpr Rgb kGreen{0, 255, 0};
constexpr Rgb kBlue{0, 0, 255};
constexpr Rgb kDarkBlue{0, 0, 128};
constexpr Rgb kWhite{255, 255, 255};
constexpr Rgb kYellow{255, 255, 0};
constexpr Rgb kPaleYellow{255, 255, 192};
// The defaults of controls that set no colour of their own: button face and window text.
constexpr Rgb kButtonFace{240, 240, 240};
constexpr Rgb kWindowText{0, 0, 0};
constexpr Rgb kWindowBackground{255, 255, 255};
// The system colour of active caption text, the background of "MARK ": white, as in the classic
// desktop colour scheme (black would hide the button's black caption).
constexpr Rgb kActiveCaptionText{255, 255, 255};
}  // namespace colours

struct ControlDesign {
  ControlId id;
  const char* name;
  ControlKind kind;
  ControlId parent;              // a frame, or None for the window's client area
  int left, top, width, height;  // twips, relative to the parent's client area
  const char* caption;           // caption or text, blanks and "&" as designed
  double font_points;            // 0: the window's default font
  bool bold;
  Rgb back;
  Rgb fore;
  bool visible;
  bool enabled;
  const char* tooltip;  // "" for none
  int tab_index;
  bool align_right;
};

// The window: caption and the client area in twips.
constexpr const char* kPanelTitle = "LASER Marking Panel For TAVU";
constexpr int kPanelClientWidthTwips = 6210;
constexpr int kPanelClientHeightTwips = 5175;
constexpr const char* kDesignFontFace = "MS Sans Serif";

const std::vector<ControlDesign>& PanelDesign();
const ControlDesign& DesignOf(ControlId id);
const char* ControlName(ControlId id);
// The control of that designer name, or None.
ControlId ControlByName(const std::string& name);

}  // namespace gm
