// The preview of a polar point file: the path unrolled around the girdle (angle 0 to 360 across,
// height up) with the radius (the focus position) in a panel below, the records dotted, and,
// when given, what the simulated station marked drawn over the plan.
#pragma once

#include <string>

#include "canvas.h"
#include "parameter_items.h"
#include "pathdata/mark_deviation.h"

namespace gm::path_tool {

struct PreviewInput {
  std::string abc_path;    // the polar point file (abc.txt)
  std::string marks_path;  // lines "ROT HEIGHT FOCUS" in half-steps; empty for none
  const ParameterItems* parameters = nullptr;  // the scales for the marks; needed with marks
  std::string parameters_path;                 // where they were read, for reports
};

// Draws the preview and finishes the canvas. The files are read twice (ranges, then drawing),
// so a path of any length previews in constant memory.
//
// The marks are motor positions counted from where the station's counters were zero, so they are
// converted (degree = rot / (1600 / 360) mod 360, height = steps / HeightStepsPerMicron, focus =
// steps / FocusStepsPerMicron, each negated when its axis is inverted) and then each series is
// shifted so that the first mark lies on the first record.
//
// With marks, their deviation from the plan (pathdata/mark_deviation.h) is written on the picture,
// the largest of each axis drawn as a line from the plan to the mark, and the summary kept in
// `deviation` when given; the records are then also held in memory, to look the plan up at each
// mark's degree.
void DrawPreview(const PreviewInput& input, Canvas& canvas, DeviationSummary* deviation = nullptr);

// The deviation in words: a line naming the marks measured, one per axis and one for the marks at
// degrees the plan does not reach, if any:
//   height: largest 12.50 µm at 123.45°, RMS 3.21 µm
std::string DeviationText(const DeviationSummary& deviation);

}  // namespace gm::path_tool
