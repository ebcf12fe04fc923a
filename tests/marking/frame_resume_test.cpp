// Frame and resume on the simulated station: a frame moves as a run moves and never fires; a run
// stopped at record 40 of 161 and resumed there marks what one whole run marks, the cut segment
// alone twice; resume is refused while the position is uncertain, with no offer, or for another
// point file.
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "console/console_state.h"
#include "core/machine_state.h"
#include "files/paths.h"
#include "marking/marking_progress.h"
#include "marking/marking_run.h"
#include "marking/resume_file.h"
#include "marking/run_settings.h"
#include "marking/segment_motion.h"
#include "motion/delay.h"
#include "motion/stepper.h"
#include "panel/commands/button_clicks.h"
#include "panel/commands/command_keys.h"
#include "panel/commands/frame_resume.h"
#include "panel/commands/position_lock.h"
#include "ports/ports.h"
#include "ports/position_marker.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

using Marks = std::vector<std::array<int32_t, 3>>;

class FrameResumeTest : public MarkingTest {
 protected:
  // 161 records once round the stone, 2.25 degrees (ten half-steps) apart, the height changing
  // by up to 16 microns from record to record: every segment a whole number of half-steps. The
  // last record closes the loop on the first, so a complete run ends where it started (a turn on).
  void WriteRoundPath() {
    std::vector<std::array<double, 3>> records;
    for (int k = 0; k <= 160; ++k)
      records.push_back({1000.0 + (k % 160 % 7) * 3, (k % 160 % 5) * 4.0, k * 2.25});
    WritePointFile(records);
  }

  // The spindle's positions within the turn: each complete run adds one.
  Marks MarksSince(size_t from) const {
    Marks marks;
    const auto& all = station->marks();
    for (size_t i = from; i < all.size(); ++i)
      marks.push_back({(all[i].rotation % 1600 + 1600) % 1600, all[i].height, all[i].focus});
    return marks;
  }

  // Esc at the `nth` yield made while record 40 is the last reached (the first is the yield
  // after the record, the next ones are inside the segment to record 41).
  void StopAtRecord40(int nth) {
    auto seen = std::make_shared<int>(0);
    AddObserverHandle(AddYieldObserver([this, seen, nth](uint64_t) {
      if (CurrentMarkingProgress().running && CurrentMarkingProgress().record == 40 &&
          ++*seen == nth)
        m().StopRequested = -1;
    }));
  }

  std::string ResumePath() { return ProgramFile(kResumeFileName); }
};

struct StopCase {
  const char* name;
  int nth_yield;    // at record 40
  bool cut_inside;  // the stop cut the segment to record 41
};

TEST_F(FrameResumeTest, StoppedAtRecord40AndResumedMarksOneWholeRun) {
  WriteRoundPath();
  Command6Click();
  const Marks whole = MarksSince(0);
  ASSERT_FALSE(whole.empty());
  EXPECT_FALSE(FileExists(ResumePath())) << "a complete run leaves no offer";

  for (const StopCase& c :
       {StopCase{"at the record", 1, false}, StopCase{"in the segment", 4, true}}) {
    SCOPED_TRACE(c.name);
    size_t before = station->marks().size();
    StopAtRecord40(c.nth_yield);
    Command6Click();
    const Marks stopped = MarksSince(before);
    ASSERT_TRUE(FileExists(ResumePath()));
    std::string problem;
    auto offer = ReadResumeOffer(&problem);
    ASSERT_TRUE(offer) << problem;
    EXPECT_EQ(offer->record, 40);
    EXPECT_EQ(offer->records, 161);
    EXPECT_EQ(ResumeOfferText(*offer), "Resume at record 40 (87.75 degrees)");

    before = station->marks().size();
    ResumeButtonClick();
    const Marks resumed = MarksSince(before);
    EXPECT_EQ(Captions().back(), "Marking OVER");
    EXPECT_FALSE(FileExists(ResumePath())) << "the resumed run completed";

    // The stopped run's marks up to record 40, then the resumed run's, are the whole run's.
    ASSERT_LE(resumed.size(), whole.size());
    const size_t kept = whole.size() - resumed.size();
    ASSERT_GE(stopped.size(), kept);
    Marks joined(stopped.begin(), stopped.begin() + static_cast<long>(kept));
    joined.insert(joined.end(), resumed.begin(), resumed.end());
    EXPECT_EQ(joined, whole);
    // Marked twice: only what the stop let the cut segment mark, the start of the resumed one.
    const Marks twice(stopped.begin() + static_cast<long>(kept), stopped.end());
    EXPECT_EQ(!twice.empty(), c.cut_inside);
    EXPECT_LT(twice.size(), 16u);
    EXPECT_TRUE(std::equal(twice.begin(), twice.end(), resumed.begin()));
  }
}

// Records whose steps are no whole half-steps: 150 once round the stone (2.4 degrees, 10.67
// half-steps), the height by 1.5 microns, the focus by 0.5 (ties), so that each rounding mode
// stands off the records' nominal points in its own way.
TEST_F(FrameResumeTest, AResumeStandsWhereTheWholeRunStoodInEitherRounding) {
  std::vector<std::array<double, 3>> records;
  for (int k = 0; k <= 150; ++k)
    records.push_back({1000.0 + (k % 150 % 4) * 0.5, (k % 150 % 7) * 1.5, k * 2.4});
  for (SegmentRounding rounding : {SegmentRounding::PerSegment, SegmentRounding::Carried}) {
    SCOPED_TRACE(rounding == SegmentRounding::PerSegment ? "per-segment" : "carried");
    CurrentMarkingRunSettings().rounding = rounding;
    WritePointFile(records);
    Command6Click();  // onto the path: the closed path's runs start and end here
    size_t before = station->marks().size();
    Command6Click();
    const Marks whole = MarksSince(before);
    const std::array<int32_t, 3> end = {Pos(SimAxis::Rotation) % 1600, Pos(SimAxis::Height),
                                        Pos(SimAxis::Focus)};
    const PathPoint shown{m().CurFocus, m().CurHeight, m().CurDegree};

    before = station->marks().size();
    StopAtRecord40(4);  // inside the segment to record 41
    Command6Click();
    const Marks stopped = MarksSince(before);
    before = station->marks().size();
    ResumeButtonClick();
    const Marks resumed = MarksSince(before);

    ASSERT_LE(resumed.size(), whole.size());
    const size_t kept = whole.size() - resumed.size();
    ASSERT_GE(stopped.size(), kept);
    Marks joined(stopped.begin(), stopped.begin() + static_cast<long>(kept));
    joined.insert(joined.end(), resumed.begin(), resumed.end());
    EXPECT_EQ(joined, whole);
    EXPECT_EQ((std::array<int32_t, 3>{(Pos(SimAxis::Rotation) % 1600 + 1600) % 1600,
                                      Pos(SimAxis::Height), Pos(SimAxis::Focus)}),
              (std::array<int32_t, 3>{(end[0] + 1600) % 1600, end[1], end[2]}));
    EXPECT_TRUE(m().CurDegree == shown.degree) << m().CurDegree.LabelText();
    EXPECT_TRUE(m().CurHeight == shown.height) << m().CurHeight.LabelText();
    EXPECT_TRUE(m().CurFocus == shown.focus) << m().CurFocus.LabelText();
  }
}

TEST_F(FrameResumeTest, FrameMovesAsARunWithTheLaserHeldOffForThatRunOnly) {
  WriteRoundPath();
  Command6Click();  // from the rest position onto the path: the closed path's runs start there
  log.clear();
  Command6Click();
  std::string run_motion;
  for (const std::string& e : log)
    if (e[0] != 'L') run_motion += e;
  ASSERT_NE(Log().find("L1"), std::string::npos);

  WriteFile(kResumeFileName, "record 7\ndegree 13.5\nrecords 161\npoints 0123456789abcdef\n");
  log.clear();
  const size_t marks_before = station->marks().size();
  bool held_while_framing = true, named_framing = true, frame_pace = true;
  SetFramePassTime(3.5);
  const double marking_pace = PassTime();
  AddObserverHandle(AddYieldObserver([&](uint64_t) {
    frame_pace = frame_pace && PassTime() == 3.5;
    held_while_framing = held_while_framing && LaserHeldOff();
    const auto& running = CurrentConsoleActivity().running;
    named_framing = named_framing && !running.empty() && running.back() == Activity::Framing;
  }));
  FrameButtonClick();
  EXPECT_EQ(Log(), run_motion) << "the frame's steps are the run's, and it never fires";
  EXPECT_EQ(station->marks().size(), marks_before);
  EXPECT_TRUE(held_while_framing);
  EXPECT_TRUE(frame_pace);
  EXPECT_EQ(PassTime(), marking_pace) << "the marking pace is back after the frame";
  SetFramePassTime(std::nullopt);
  EXPECT_TRUE(named_framing);
  EXPECT_FALSE(LaserHeldOff()) << "the hold ends with the frame";
  EXPECT_EQ(ReadFile(ProgramFile(kResumeFileName)),
            "record 7\ndegree 13.5\nrecords 161\npoints 0123456789abcdef\n")
      << "a frame leaves the offer as it stands";

  // A stop ends a frame as it ends a run, and writes no offer.
  unlink(ProgramFile(kResumeFileName).c_str());
  StopAtRecord40(1);
  FrameButtonClick();
  EXPECT_EQ(Captions().back(), "Marking Interrupted - Stopped");
  EXPECT_FALSE(FileExists(ProgramFile(kResumeFileName)));
  EXPECT_FALSE(LaserHeldOff());
  EXPECT_EQ(station->marks().size(), marks_before);

  // A frame begun inside a frame (a click at one of its yields) ends the hold only with the outer.
  bool held_after_inner = true;
  bool inner_given = false;
  AddObserverHandle(AddYieldObserver([&](uint64_t) {
    if (!CurrentMarkingProgress().running) return;
    if (!inner_given) {
      inner_given = true;
      FrameButtonClick();
      held_after_inner = LaserHeldOff();
    }
  }));
  FrameButtonClick();
  EXPECT_TRUE(inner_given);
  EXPECT_TRUE(held_after_inner);
  EXPECT_FALSE(LaserHeldOff());
  EXPECT_EQ(station->marks().size(), marks_before);

  // The laser toggled on before a frame goes off at its start, and the toggle does not fire it.
  SetLaserBit(true);
  LatchPhases();
  ASSERT_TRUE(station->laser_firing());
  FrameButtonClick();
  EXPECT_EQ(station->marks().size(), marks_before);
}

TEST_F(FrameResumeTest, AnOfferThatCannotBeRemovedRefusesTheRun) {
  WriteRoundPath();
  WriteFile(std::string(kResumeFileName) + "/in-the-way", "");  // a folder: unlink fails
  log.clear();
  Command6Click();
  EXPECT_EQ(Log(), "") << "nothing moves";
  EXPECT_NE(toolkit->Caption(ControlId::Label7).find("cannot be removed"), std::string::npos)
      << toolkit->Caption(ControlId::Label7);
  EXPECT_EQ(LastMarkingRunOutcome().end, MarkingRunOutcome::End::Refused);
}

TEST_F(FrameResumeTest, ResumeIsRefusedWithoutAnOfferItCanTrust) {
  WriteRoundPath();
  StopAtRecord40(1);
  Command6Click();
  ASSERT_TRUE(FileExists(ResumePath()));
  const std::string offer = ReadFile(ResumePath());

  struct RefusalCase {
    const char* name;
    std::function<void()> arrange;
    std::string status;
  };
  const std::vector<RefusalCase> cases = {
      {"position uncertain",
       [&] {
         WriteFile("last.txt.moving", "");
         FindPositionMarker(ProgramFile("last.txt"));
       },
       kHomeFirstStatus},
      {"no offer", [&] { unlink(ResumePath().c_str()); }, kNothingToResumeStatus},
      {"another point file",
       [&] {
         WritePointFile({{1000, 0, 0}, {1000, 0, 90}});
       },
       "Cannot resume: the point file c:\\tesk3d\\abc.txt is not the one the stopped run marked"},
      {"damaged offer", [&] { WriteFile(kResumeFileName, "record forty\n"); },
       "Cannot resume: " + ResumePath() + ": line 1 'record forty' is not an item of a resume " +
           "offer"},
  };
  for (const RefusalCase& c : cases) {
    SCOPED_TRACE(c.name);
    ResetPositionMarker();
    WriteRoundPath();
    WriteFile(kResumeFileName, offer);
    c.arrange();
    log.clear();
    ResumeButtonClick();
    EXPECT_EQ(toolkit->Caption(ControlId::Label7), c.status);
    EXPECT_EQ(Log(), "") << "nothing moves";
  }

  // Homed, the offer is taken again.
  ResetPositionMarker();
  WriteRoundPath();
  WriteFile(kResumeFileName, offer);
  WriteFile("last.txt.moving", "");
  FindPositionMarker(ProgramFile("last.txt"));
  NotePositionHomed();
  ResumeButtonClick();
  EXPECT_EQ(Captions().back(), "Marking OVER");
}

}  // namespace
}  // namespace gm::test
