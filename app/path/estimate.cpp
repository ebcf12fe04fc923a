// The estimate of a marking run: the parameters and the start from the command line, the count
// from the marking run's own plan and check.
#include "estimate.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/fixed_fields.h"
#include "files/paths.h"
#include "marking/path_check.h"
#include "marking/point_records.h"
#include "motion/delay.h"
#include "parameter_items.h"
#include "station/output_byte.h"

namespace gm::path_tool {

// Works out what a marking run would take in delay passes, axis steps and seconds, and holds the
// option readers that check shares. Estimate turns the command line into settings, a pass time,
// parameters and a start position, passes them to SurveyRunPath, and prints either the counts or
// the survey's problem. The option readers throw UsageError instead of returning a status, so no
// count is printed before every input has been accepted.
const char kEstimateHelp[] =
    "Usage: girdlemark-path estimate ABC --para PARA [--start DEG,HEIGHT,FOCUS]\n"
    "         [--pass-time NS] [--segment-rounding carried|per-segment]\n"
    "         [--height-travel MM] [--focus-travel MM]\n"
    "\n"
    "Counts the marking run of the polar point file ABC before it is made, as the panel\n"
    "would make it with the parameter file PARA from the start position DEG,HEIGHT,FOCUS\n"
    "(default: the first record's): the offset, the positioning, the laser dwell, the path\n"
    "(interleave, overshoot and corrections), the return, the final rotation and the offset\n"
    "back of a run that is not stopped. Prints one name and value a line:\n"
    "  passes          passes of the delay loop (Delay(n) makes n x 1000 + 1, none below 0)\n"
    "  steps_rotation  StepAxis calls of the spindle, and so on for height and focus\n"
    "  seconds         passes x the pass time NS (default " GM_DEFAULT_PASS_TIME_TEXT
    " nanoseconds)\n"
    "The focus of a record is its radius here (no focus adjustment): give the start's focus\n"
    "less the panel's focus adjustment. --segment-rounding as on girdlemark (carried). A path\n"
    "the panel would refuse (a record beyond the height or focus travel from the start,\n"
    "default 50 mm, or the focus step counter beyond 16 bits) is refused with its message.\n"
    "The pass time of a station: time a run there and divide by its passes.\n";

// Accepts the text only if strtod uses all of it: "50mm" leaves `end` on the "m" and is refused.
// Empty text needs its own test because `end` would then already be at the terminator, and
// isfinite is needed because strtod reads "inf" and "nan" as numbers.
double PositiveNumber(const std::string& option, const std::string& text) {
  // strtod sets errno on a range error but does not clear it on success, so an older error would
  // otherwise be taken for this one.
  errno = 0;
  char* end = nullptr;
  double v = std::strtod(text.c_str(), &end);
  if (text.empty() || errno != 0 || *end != '\0' || !std::isfinite(v) || v <= 0)
    throw UsageError(option + ": \"" + text + "\" is not a number above 0");
  return v;
}

// DEG,HEIGHT,FOCUS
PathPoint StartPoint(const std::string& text) {
  std::vector<double> values;
  size_t from = 0;
  for (;;) {
    size_t comma = text.find(',', from);
    // For the last item npos is passed as the length, which makes substr take the rest of the
    // text. "1,2," therefore ends with an empty item and is refused.
    const std::string item = text.substr(from, comma == std::string::npos ? comma : comma - from);
    errno = 0;
    char* end = nullptr;
    double v = std::strtod(item.c_str(), &end);
    if (item.empty() || errno != 0 || *end != '\0' || !std::isfinite(v))
      throw UsageError("--start: \"" + text + "\" is not three numbers DEG,HEIGHT,FOCUS");
    values.push_back(v);
    if (comma == std::string::npos) break;
    from = comma + 1;
  }
  // The loop takes any number of items, so "1,2" and "1,2,3,4" are both turned away here.
  if (values.size() != 3)
    throw UsageError("--start: \"" + text + "\" is not three numbers DEG,HEIGHT,FOCUS");
  // The order is reversed: the command line gives degrees first, PathPoint takes them last.
  // "90,1000,2500" becomes {2500, 1000, 90}.
  return {Loose::Real(values[2]), Loose::Real(values[1]), Loose::Real(values[0])};
}

// The parameters as the panel's machine state holds them after loading the file.
RunParameters RunParametersOf(const ParameterItems& items) {
  const ParameterValues& v = items.values;
  // Only the focus scale passes through a SingleField on its way; the height scale goes in as the
  // file's item stands.
  SingleField focus_scale;
  focus_scale = v.Item(kItemFocusStepsPerMicron);
  RunParameters p;
  // Rotation, height, focus, the same order as the step counts Estimate prints. The rotation
  // scale, in half-steps per degree, comes from a constant and not from the parameter file.
  p.scales = {Loose(kHalfStepsPerTurn) / Loose(360), v.Item(kItemHeightStepsPerMicron),
              focus_scale};
  p.laser_dwell = v.Item(kItemLaserDwell);
  p.mark_delay = v.Item(kItemMarkDelay);
  p.rot_delay = v.Item(kItemRotDelaySetting);
  p.height_delay = v.Item(kItemHeightDelay);
  p.focus_delay = v.Item(kItemFocusDelay);
  p.rot_invert = v.Item(kItemRotInvert);
  p.height_invert = v.Item(kItemHeightInvert);
  p.focus_invert = v.Item(kItemFocusInvert);
  p.rot_offset_steps = v.Item(kItemRotOffsetSteps);
  return p;
}

// The run's messages name the station's point file; here the file given is meant.
std::string ForFile(std::string message, const std::string& path) {
  // rfind with position 0 is a test for a prefix, so a message that names the file further on is
  // returned unchanged.
  const std::string station_name = std::string("point file ") + kAbcPath;
  if (message.rfind(station_name, 0) == 0)
    message.replace(0, station_name.size(), "point file " + path);
  return message;
}

// An option that is absent leaves the default of MarkingRunSettings in place.
MarkingRunSettings RunSettingsOf(const Arguments& a) {
  MarkingRunSettings settings;
  if (a.Has("--segment-rounding") &&
      !ParseSegmentRounding(a.Option("--segment-rounding"), &settings.rounding))
    throw UsageError("--segment-rounding needs carried or per-segment, not \"" +
                     a.Option("--segment-rounding") + "\"");
  // The option is in millimetres and the setting in microns: 50 becomes 50000.
  if (a.Has("--height-travel"))
    settings.height_travel = PositiveNumber("--height-travel", a.Option("--height-travel")) * 1000;
  if (a.Has("--focus-travel"))
    settings.focus_travel = PositiveNumber("--focus-travel", a.Option("--focus-travel")) * 1000;
  return settings;
}

// Zero is refused separately from what ParsePassTime rejects, since it would make any run last 0
// seconds.
double PassTimeOf(const Arguments& a) {
  double pass_time = kDefaultPassTimeNs;
  if (a.Has("--pass-time") &&
      (!ParsePassTime(a.Option("--pass-time"), &pass_time) || pass_time == 0))
    throw UsageError("--pass-time: \"" + a.Option("--pass-time") +
                     "\" is not a number above 0 (nanoseconds)");
  return pass_time;
}

int Estimate(const Arguments& a) {
  ExpectPositional(a, 1, "ABC");
  if (!a.Has("--para")) throw UsageError("--para PARA is required");
  const std::string& path = a.positional[0];
  const MarkingRunSettings settings = RunSettingsOf(a);
  const double pass_time = PassTimeOf(a);
  const RunParameters parameters = RunParametersOf(ReadParameterItems(a.Option("--para")));

  // Stays as it is when there is no --start and the first record cannot be read.
  RunStart start{{}, 0};
  if (a.Has("--start")) {
    start.at = StartPoint(a.Option("--start"));
  } else {
    // The first record's position; an unfit file is reported by the survey below.
    std::string ignored;
    // Filled from record 1, as records count from 1. RecordPoint is given a focus adjustment of 0,
    // the same as the survey below, so that the start and the records are measured alike.
    PolarValues first;
    if (auto file = OpenPointFile(path, &ignored))
      if (ReadPolarRecord(*file, 1, &first, &ignored) == RecordRead::Record)
        start.at = RecordPoint(first, 0);
  }

  const PathSurvey survey = SurveyRunPath(path, start, 0, parameters, settings);
  if (!survey.problem.empty()) {
    // Goes to the standard error, so a refused path leaves the standard output empty for a caller
    // that reads the name and value lines.
    std::fprintf(stderr, "girdlemark-path estimate: %s\n", ForFile(survey.problem, path).c_str());
    return 1;
  }
  const RunCount& count = survey.count;
  std::printf("passes %llu\n", static_cast<unsigned long long>(count.passes));
  std::printf("steps_rotation %llu\n", static_cast<unsigned long long>(count.steps[0]));
  std::printf("steps_height %llu\n", static_cast<unsigned long long>(count.steps[1]));
  std::printf("steps_focus %llu\n", static_cast<unsigned long long>(count.steps[2]));
  // Nanoseconds to seconds: 2000000 passes of 500 ns print as 1.000.
  std::printf("seconds %.3f\n", static_cast<double>(count.passes) * pass_time * 1e-9);
  return 0;
}

}  // namespace gm::path_tool
