// The console's reading of a published record: a record whose counts, indexes or numbers no
// panel publishes (random bytes in the block, a block another program wrote) is refused whole,
// never crashes, throws or hangs the console; a sound one is mirrored.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "console/console_mirror.h"
#include "console/machine_view.h"
#include "console/station_watch.h"
#include "core/machine_state.h"
#include "marking/marking_progress.h"
#include "marking/run_settings.h"

namespace gm::test {
namespace {

// A record as a panel publishes it on the demo settings, idle, a few captions and marks in.
std::unique_ptr<StatusRecord> SoundRecord() {
  auto r = std::make_unique<StatusRecord>();
  std::memset(r.get(), 0, sizeof *r);
  r->publications = 12;
  r->flags = kStatusStation;
  r->degree = 10;
  r->height = -2500;
  r->focus = 3100;
  r->jog_speed_index = 5;
  r->jog_steps = 10;
  r->settings.StepsPerDegree = {3.2, kPublishedDouble};
  r->settings.HeightStepsPerMicron = {0.2, kPublishedDouble};
  r->settings.FocusStepsPerMicron = {0.2, kPublishedDouble};
  r->settings.MarkDelay = {2000, kPublishedInt16};
  r->settings.FocusInvert = {1, kPublishedInt16};
  r->focus_steps = 620;
  r->settings.height_travel = 20000;
  r->settings.focus_travel = 20000;
  r->record = 3;
  r->total = 340;
  r->run_started_ns = 5'000'000'000;
  r->total_passes = 1000;
  r->passes_at_record = 10;
  r->settings.pass_time_ns = 55.5;
  r->captions_total = 2;
  for (int i = 0; i < 2; ++i) {
    r->captions[i].unix_ms = 1'800'000'000'000;
    std::strcpy(r->captions[i].text, i ? "Data Conversion Over" : "Homing...");
  }
  r->marks_total = 3;
  for (int i = 0; i < 3; ++i) r->marks[i] = {100 + i, 0, 0};
  return r;
}

class ConsoleMirrorTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetMachine(); }
  void TearDown() override {
    ResetMachine();
    CurrentMarkingRunSettings() = MarkingRunSettings{};
    CurrentMarkingProgress() = MarkingProgress{};
  }

  // Everything the console does with one record at a refresh, as its window does it.
  static void Show(const StatusRecord& r) {
    uint64_t taken = 0;
    if (!MirrorRecord(r)) return;
    NewCaptions(r, &taken);
    StationWatch watch(std::make_shared<PublishedStation>(&r));
    watch.StartRun();
    watch.Follow(ReadMachineView(), (r.flags & kStatusRunOn) != 0);
  }
};

TEST_F(ConsoleMirrorTest, ASoundRecordIsMirrored) {
  auto r = SoundRecord();
  EXPECT_EQ(RecordProblem(*r), "");
  ASSERT_TRUE(MirrorRecord(*r));
  EXPECT_DOUBLE_EQ(Machine().CurHeight.ToDouble(), -2500);
  EXPECT_EQ(Machine().FocusSteps.value(), 620);
  // The settings as the panel held them, of the same kind.
  EXPECT_EQ(Machine().MarkDelay.kind(), Loose::Kind::Int16);
  EXPECT_EQ(Machine().MarkDelay.ToDouble(), 2000);
  EXPECT_TRUE(Machine().LaserDwell.IsEmpty());
  EXPECT_EQ(Machine().FocusInvert.value(), 1);
  EXPECT_EQ(CurrentMarkingRunSettings().height_travel, 20000);
  const MarkingProgress& p = CurrentMarkingProgress();
  EXPECT_EQ(p.record, 3);
  ASSERT_TRUE(p.passes_at_reached);
  EXPECT_EQ(*p.passes_at_reached, 10u);
  uint64_t taken = 0;
  const auto captions = NewCaptions(*r, &taken);
  ASSERT_EQ(captions.size(), 2u);
  EXPECT_EQ(captions[1].text, "Data Conversion Over");
}

TEST_F(ConsoleMirrorTest, ARecordNoPanelPublishesIsRefusedWhole) {
  constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
  constexpr double kInf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* what;
    std::function<void(StatusRecord&)> spoil;
  };
  const std::vector<Case> cases = {
      // Fields the console's machine state holds in narrower types.
      {"a focus scale beyond single precision",
       [](auto& r) { r.settings.FocusStepsPerMicron.value = 1e39; }},
      {"a 16-bit invert flag beyond 16 bits",
       [](auto& r) {
         r.settings.FocusInvert = {70000, kPublishedDouble};
       }},
      {"a 16-bit delay of 70000", [](auto& r) { r.settings.MarkDelay.value = 70000; }},
      {"a whole delay with a fraction", [](auto& r) { r.settings.MarkDelay.value = 2.5; }},
      {"a setting of no kind", [](auto& r) { r.settings.RotDelay.kind = 9; }},
      {"an infinite travel", [](auto& r) { r.settings.focus_travel = kInf; }},
      {"a focus step counter beyond 16 bits", [](auto& r) { r.focus_steps = 70000; }},
      {"a position that is not a number", [](auto& r) { r.height = kNaN; }},
      {"an infinite focus adjust", [](auto& r) { r.focus_adjust = -kInf; }},
      {"a degree beyond any machine's", [](auto& r) { r.degree = 1e300; }},
      {"a scale that makes every step infinite",
       [](auto& r) { r.settings.HeightStepsPerMicron.value = 1e-300; }},
      {"an unknown segment rounding", [](auto& r) { r.settings.rounding = 9; }},
      {"a negative pass time", [](auto& r) { r.settings.pass_time_ns = -1; }},
      // Counts and indexes.
      {"a record count of 2^40", [](auto& r) { r.record = r.total = int64_t{1} << 40; }},
      {"a record beyond the total", [](auto& r) { r.record = 341; }},
      {"a negative record", [](auto& r) { r.record = -1; }},
      {"more operations running than held", [](auto& r) { r.running_count = 5; }},
      {"an operation that does not exist",
       [](auto& r) {
         r.running_count = 1;
         r.running[0] = 200;
       }},
      {"passes at the record beyond the run's", [](auto& r) { r.passes_at_record = 1001; }},
      {"a run started before the clock", [](auto& r) { r.run_started_ns = INT64_MIN; }},
      // Captions.
      {"a caption's time beyond the clock", [](auto& r) { r.captions[1].unix_ms = INT64_MAX; }},
      {"a caption without its end",
       [](auto& r) { std::memset(r.captions[0].text, 'x', kCaptionChars); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = SoundRecord();
    c.spoil(*r);
    EXPECT_NE(RecordProblem(*r), "");
    ResetMachine();
    EXPECT_NO_THROW(EXPECT_FALSE(MirrorRecord(*r)));
    EXPECT_TRUE(Machine().CurHeight.IsEmpty()) << "nothing of a refused record is mirrored";
    EXPECT_NO_THROW(Show(*r));
  }
}

// The station's part of a record, which no check can bound (any count of marks, any motor
// position): followed in bounded time and without overflow.
TEST_F(ConsoleMirrorTest, TheStationOfAnyRecordIsFollowedInBoundedTime) {
  auto r = SoundRecord();
  StationWatch watch(std::make_shared<PublishedStation>(r.get()));
  r->marks_total = uint64_t{1} << 62;  // a scan from the last count taken would never end
  for (StatusMark& m : r->marks) m = {INT32_MIN, INT32_MAX, INT32_MIN};
  r->marks[5] = {INT32_MAX, INT32_MIN, INT32_MAX};
  ASSERT_TRUE(MirrorRecord(*r));
  watch.Follow(ReadMachineView(), false);
  EXPECT_EQ(watch.view().marks, r->marks_total);
  size_t points = 0;
  for (const auto& line : watch.marks().lines) points += line.size();
  EXPECT_LE(points, kMarkRingSize) << "only the marks the ring holds are taken";
  EXPECT_GT(points, 0u);
}

}  // namespace
// A console that first looks in the middle of a run (opened late, or a picture's console) shows
// the stretch marked since the run began, as far as the ring still holds it; one that saw the
// run begin takes only what came after.
TEST_F(ConsoleMirrorTest, AConsoleOpenedMidRunTakesTheRunsMarksFromItsFirst) {
  struct Case {
    const char* what;
    uint64_t first, total;
    size_t shown;
  } cases[] = {
      {"30 marks made since the run began", 20, 50, 30},
      {"the run began just now", 50, 50, 0},
      {"more than the ring holds", 0, kMarkRingSize + 1000, kMarkRingSize},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto r = SoundRecord();
    r->flags |= kStatusRunOn;
    r->settings.RotOffsetSteps = {0, kPublishedInt32};
    r->marks_total = c.total;
    r->run_first_mark = c.first;
    for (uint64_t i = c.total > kMarkRingSize ? c.total - kMarkRingSize : 0; i < c.total; ++i)
      r->marks[i % kMarkRingSize] = {100, static_cast<int32_t>(i), 0};  // a stroke up the girdle
    // Before the run the machine stood at height 1000 um with the height motor at 0 half-steps
    // (0.2 a micron); it has moved on since (the record's -2500 um).
    r->run_paired = 1;
    r->run_pair_at[0] = 0;
    r->run_pair_at[1] = 1000;
    r->run_pair_at[2] = 3100;
    ASSERT_TRUE(MirrorRecord(*r));
    StationWatch watch(std::make_shared<PublishedStation>(r.get()));
    watch.StartRun();
    watch.Follow(ReadMachineView(), true);
    size_t points = 0;
    for (const auto& line : watch.marks().lines) points += line.size();
    EXPECT_EQ(points, c.shown);
    // Each mark where it was made: paired at rest before the run, not with the moving machine.
    const uint64_t first_held =
        std::max(c.first, c.total > kMarkRingSize ? c.total - kMarkRingSize : 0);
    if (points > 0) {
      EXPECT_DOUBLE_EQ(watch.marks().lines.front().front().height,
                       1000 + static_cast<double>(first_held) / 0.2);
    }
  }
}

}  // namespace gm::test
