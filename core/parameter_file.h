// The parameter file: its sixteen value items (each followed by a label that is read and thrown
// away) and the one reader of them. The reader touches no machine state; whoever needs the
// values takes them from its result.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "core/loose.h"
#include "files/runtime_error.h"

namespace gm {

enum class ParameterKind {
  Loose,   // a number or empty (0); any other text is a type mismatch
  Single,  // the same, and it must fit the single precision the machine state holds it in
  Int16,   // a 16-bit integer, ties to even; text is a type mismatch, out of range an overflow
};

// The items' numbers, in file order; each names the field of the machine state it fills.
enum ParameterNumber : int {
  kItemLaserDwell = 1,
  kItemMarkDelay,
  kItemRotDelaySetting,
  kItemHeightDelay,
  kItemFocusDelay,
  kItemHeightHomeValue,
  kItemFocusHomeValue,
  kItemHeightStepsPerMicron,
  kItemFocusStepsPerMicron,
  kItemRotInvert,
  kItemHeightInvert,
  kItemFocusInvert,
  kItemRotOffsetSteps,
  kItemMaxPointGap,
  kItemLaserInverted,
  kItemManualControlEnabled,
};

struct ParameterItem {
  int number;        // its place among the values, 1 to 16
  const char* name;  // the field of the machine state it fills
  ParameterKind kind;
};

constexpr int kParameterCount = 16;

// The items in file order: kParameterItems[n - 1] is item n.
inline constexpr std::array<ParameterItem, kParameterCount> kParameterItems = {{
    {kItemLaserDwell, "LaserDwell", ParameterKind::Loose},
    {kItemMarkDelay, "MarkDelay", ParameterKind::Loose},
    {kItemRotDelaySetting, "RotDelaySetting", ParameterKind::Loose},
    {kItemHeightDelay, "HeightDelay", ParameterKind::Loose},
    {kItemFocusDelay, "FocusDelay", ParameterKind::Loose},
    {kItemHeightHomeValue, "HeightHomeValue", ParameterKind::Loose},
    {kItemFocusHomeValue, "FocusHomeValue", ParameterKind::Loose},
    {kItemHeightStepsPerMicron, "HeightStepsPerMicron", ParameterKind::Loose},
    {kItemFocusStepsPerMicron, "FocusStepsPerMicron", ParameterKind::Single},
    {kItemRotInvert, "RotInvert", ParameterKind::Loose},
    {kItemHeightInvert, "HeightInvert", ParameterKind::Loose},
    {kItemFocusInvert, "FocusInvert", ParameterKind::Int16},
    {kItemRotOffsetSteps, "RotOffsetSteps", ParameterKind::Loose},
    {kItemMaxPointGap, "MaxPointGap", ParameterKind::Loose},
    {kItemLaserInverted, "LaserInverted", ParameterKind::Loose},
    {kItemManualControlEnabled, "ManualControlEnabled", ParameterKind::Loose},
}};

// The values an item may take without ending the program later: its magnitude at most `largest`
// and, unless `smallest` is 0, at least `smallest` (a scale of 0 would make every move of its
// axis no step at all while the position shows it done).
struct ParameterRange {
  double largest;
  double smallest;
  const char* why;
  bool Holds(double value) const;
  // "must lie from -2147483 to 2147483: ...", or "" for an item that takes any number.
  std::string Rule() const;
};
constexpr double kAnyValue = 1.7976931348623157e308;

// kParameterRanges[n - 1] is item n's. The waits are Delay counts, whose passes (n x 1000) must
// fit 32 bits: the homing waits up to three rotation delays at once, the laser dwell is 500
// counts a unit; the height a homing finds is kept as a 32-bit number.
inline constexpr std::array<ParameterRange, kParameterCount> kParameterRanges = {{
    {4294.966, 0, "the dwell waits 500 Delay counts a unit, and Delay's passes must fit 32 bits"},
    {2147483, 0, "a Delay count, whose passes (1000 a count) must fit 32 bits"},
    {715827, 0, "a homing waits three times this Delay count, whose passes must fit 32 bits"},
    {2147483, 0, "a Delay count, whose passes (1000 a count) must fit 32 bits"},
    {2147483, 0, "a Delay count, whose passes (1000 a count) must fit 32 bits"},
    {2147483647, 0, "the height a homing finds is kept as a 32-bit number"},
    {kAnyValue, 0, ""},
    {1000, 0.001, "the half-steps of a micron of height"},
    {1000, 0.001, "the half-steps of a micron of focus"},
    {kAnyValue, 0, ""},
    {kAnyValue, 0, ""},
    {kAnyValue, 0, ""},
    {kAnyValue, 0, ""},
    {kAnyValue, 0, ""},
    {kAnyValue, 0, ""},
    {kAnyValue, 0, ""},
}};
const ParameterRange& RangeOf(int item);

// Why a file could not be read to its end, and where.
struct ParameterFailure {
  // Names the file and, past the opening, the item with its name, value and line:
  // "Run-time error '13': Type mismatch: /home/op/para.txt item 12 (FocusInvert) 'abc' on line
  // 12".
  RuntimeError error;
  int item = 0;           // the item being read, 1 to 16; 0 when the file could not be opened
  bool at_label = false;  // in the item's label rather than its value
  long line = 0;          // the line that value or label starts on
  // The item's name, or "" when the file could not be opened.
  const char* ItemName() const { return item > 0 ? kParameterItems[item - 1].name : ""; }
};

struct ParameterValues {
  std::array<Loose, kParameterCount> value;  // value[n - 1] is item n
  int count = 0;  // the values read, from item 1 on; all 16 unless the reading failed
  std::optional<ParameterFailure> failure;  // set when the file could not be read in full
  const Loose& Item(int number) const { return value[number - 1]; }
};

// Reads the 32 items of the parameter file at `path`: the values (item 12 as a 16-bit integer,
// the others as read) and the labels after them. It raises nothing: a failure (the file missing
// or not a regular file, its end before the last label, a value that is not a number, item 12
// beyond 16 bits, item 9 beyond single precision, a value outside its item's range, an overflow
// naming the range) ends the reading and is handed back with the values read before it. Every
// report past the opening names the item, its name and its line.
ParameterValues ReadParameterFile(const std::string& path);

}  // namespace gm
