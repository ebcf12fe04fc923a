// The count of a run made before it (what girdlemark-path estimate prints and the console's
// time left comes from) against the run itself on the simulated station: the passes of every
// delay in its trace, the steps each motor made, and the passes made by each record reached.
#include <array>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "marking/marking_run.h"
#include "marking/path_check.h"
#include "marking/run_settings.h"
#include "motion/delay.h"
#include "support/marking_fixture.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

// The passes of the "delay N" lines of a trace: N x 1000 + 1 each, none for a negative N.
uint64_t TracedPasses(const std::vector<std::string>& lines) {
  uint64_t passes = 0;
  for (const std::string& line : lines) {
    if (line.rfind("delay ", 0) != 0) continue;
    long long n = std::stoll(line.substr(6));
    if (n >= 0) passes += static_cast<uint64_t>(n) * 1000 + 1;
  }
  return passes;
}

double Deg(int steps) {
  return steps * 360.0 / 1600.0;
}

struct CountCase {
  const char* name;
  SegmentRounding rounding;
  std::vector<std::array<double, 3>> records;  // radius, height, angle
  std::function<void(MachineState&)> set;
};

class RunCountTest : public MarkingTest, public ::testing::WithParamInterface<CountCase> {
 protected:
  void SetUp() override {
    MarkingTest::SetUp();
    // Distinct delays, so that a pass counted to the wrong wait shows.
    m().MarkDelay = 1;
    m().RotDelay = 0;
    m().HeightDelay = 2;
    m().FocusDelay = 3;
    m().LaserDwell = 1;
  }
};

TEST_P(RunCountTest, IsWhatTheRunMakes) {
  const CountCase& c = GetParam();
  CurrentMarkingRunSettings().rounding = c.rounding;
  if (c.set) c.set(m());
  WritePointFile(c.records);
  const PathSurvey survey = SurveyRunPath(PointFilePath(), RunStartOfMachine(), m().FocusAdjust,
                                          RunParametersOfMachine(), CurrentMarkingRunSettings());
  ASSERT_EQ(survey.problem, "");

  StartCapture();
  const uint64_t before = DelayPasses();
  std::vector<uint64_t> at_record;
  OnShowPosition([&] { at_record.push_back(DelayPasses() - before); });
  RunMarking();
  ASSERT_TRUE(MarkingRunProblem().empty()) << MarkingRunProblem();

  EXPECT_EQ(survey.count.passes, TracedPasses(TraceLines()));
  std::array<uint64_t, 3> steps{};
  for (const std::string& entry : log) {
    if (entry[0] == 'R') ++steps[0];
    if (entry[0] == 'H') ++steps[1];
    if (entry[0] == 'F') ++steps[2];
  }
  EXPECT_EQ(survey.count.steps, steps);
  // The position is shown once for each record reached, then twice at the end.
  ASSERT_EQ(at_record.size(), c.records.size() + 2);
  at_record.resize(c.records.size());
  EXPECT_EQ(survey.count.passes_at_record, at_record);
  EXPECT_TRUE(station->faults().empty());
}

const std::vector<std::array<double, 3>> kFiveRecords = {{3250, 300, 20},
                                                         {3252.4, 312.35, 27.31},
                                                         {3247.75, 296.1, 34.87},
                                                         {3251.05, 305.55, 41.02},
                                                         {3250.5, 301.2, 48.66}};

void StationScales(MachineState& m) {
  m.HeightStepsPerMicron = 0.2;
  m.FocusStepsPerMicron = Loose(2);
  m.RotOffsetSteps = 3;
  m.FocusAdjust = 5;
  m.CurHeight = 300;
  m.CurFocus = 3255;
}

// Every field by name and value, for a before and after.
std::vector<std::string> FieldsNow() {
  std::vector<std::string> fields;
  ForEachField([&](const std::string& name, const Loose& value) {
    fields.push_back(name + "=" + value.LabelText());
  });
  return fields;
}

// The count runs the run's own routines, yet nothing of the panel sees it: not the machine's
// state, the station, the trace, the window's captions, the yields or Delay's passes.
TEST_F(MarkingTest, CountingARunTouchesNothingOfThePanel) {
  StationScales(m());
  m().MarkDelay = 1;
  m().LaserDwell = 1;
  WritePointFile(kFiveRecords);
  m().OutputBits = 64;  // the laser bit as the operator left it
  StartCapture();
  const std::vector<std::string> fields = FieldsNow();
  const std::array<int32_t, 3> at = {Pos(SimAxis::Rotation), Pos(SimAxis::Height),
                                     Pos(SimAxis::Focus)};
  const size_t captions = Captions().size();
  const uint64_t yields = YieldCount(), passes = DelayPasses();

  const PathSurvey survey = SurveyRunPath(PointFilePath(), RunStartOfMachine(), m().FocusAdjust,
                                          RunParametersOfMachine(), CurrentMarkingRunSettings());
  ASSERT_EQ(survey.problem, "");
  EXPECT_GT(survey.count.passes, 0u);

  EXPECT_EQ(FieldsNow(), fields);
  EXPECT_EQ(at, (std::array<int32_t, 3>{Pos(SimAxis::Rotation), Pos(SimAxis::Height),
                                        Pos(SimAxis::Focus)}));
  EXPECT_TRUE(log.empty()) << Log();
  EXPECT_EQ(Captions().size(), captions);
  EXPECT_EQ(YieldCount(), yields);
  EXPECT_EQ(DelayPasses(), passes);
  EXPECT_TRUE(TraceLines().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Table, RunCountTest,
    ::testing::Values(
        CountCase{"FiveRecordsCarried", SegmentRounding::Carried, kFiveRecords, StationScales},
        CountCase{"FiveRecordsPerSegment", SegmentRounding::PerSegment, kFiveRecords,
                  StationScales},
        // Round the turn both ways, all axes inverted, the offset backwards, from 200 degrees.
        CountCase{"InvertedAxesOtherWayRound",
                  SegmentRounding::Carried,
                  {{100, 50, 350}, {120, 60, 10}, {90, 40, 300}, {110, 30, 20}, {100, 50, 350}},
                  [](MachineState& m) {
                    m.RotInvert = 1;
                    m.HeightInvert = 1;
                    m.FocusInvert = 1;
                    m.RotOffsetSteps = -4;
                    m.CurDegree = 200;
                  }},
        // Height and focus tie (height leads), then all three tie (the spindle leads); no pace.
        CountCase{"LeadTiesWithoutPace",
                  SegmentRounding::Carried,
                  {{0, 0, 0}, {40, 40, Deg(10)}, {30, 30, 0}, {30, 30, 0}},
                  [](MachineState& m) { m.MarkDelay = -1; }},
        // Overshoot stepped back (lead 10, second 7) and a shortfall made up (lead 10, second 6).
        CountCase{"Corrections",
                  SegmentRounding::PerSegment,
                  {{0, 0, 0}, {10, 7, 0}, {20, 13, Deg(3)}, {25, 15, 0}},
                  nullptr},
        CountCase{"SingleRecordWithOffset",
                  SegmentRounding::Carried,
                  {{5, 5, 5}},
                  [](MachineState& m) { m.RotOffsetSteps = 5; }},
        // Half steps that the two modes round differently.
        CountCase{
            "HalvesCarried",
            SegmentRounding::Carried,
            {{0, 0, 0}, {2, 1, 2.6125}, {4, 2, 2.8375}, {6, 3, 10}, {1, 1, 100}, {7, 2, 99.9}},
            [](MachineState& m) {
              m.HeightStepsPerMicron = 0.5;
              m.FocusStepsPerMicron = Loose(0.25);
            }}),
    [](const ::testing::TestParamInfo<CountCase>& named) { return named.param.name; });

}  // namespace
}  // namespace gm::test
