// "Get Data and MARK": the conversion, then the marking run, reported on the status line; a
// failed conversion marks nothing.
#include <string>
#include <vector>

#include "core/machine_state.h"
#include "files/paths.h"
#include "panel/commands/button_clicks.h"
#include "support/marking_fixture.h"

namespace gm::test {
namespace {

class GetDataAndMarkTest : public MarkingTest {
 protected:
  void SetUp() override {
    MarkingTest::SetUp();
    m().MaxPointGap = 100000;
    // At 0.01 half-steps per micron one half-step covers 100 microns, so height and focus moves
    // stay short.
    m().HeightStepsPerMicron = 0.01;
    m().FocusStepsPerMicron = Loose(0.01);
    DrivePath(kAbcPath);  // the point folder exists
  }
};

TEST_F(GetDataAndMarkTest, ConvertsThenMarksThenHidesTheStatus) {
  // The first two values of the records, (1,0), (0,1), (-1,0) and (0,-1), lie a quarter turn
  // apart.
  WriteFile(DrivePath(kExportPath),
            "[Plane]\r\nSawing_line_00001=1 0 0.5 \r\nSawing_line_00002=0 1 0.5 \r\n"
            "Sawing_line_00003=-1 0 0.5 \r\nSawing_line_00004=0 -1 0.5 \r\n");
  Command2Click();
  const auto& captions = Captions();
  ASSERT_GE(captions.size(), 3u);
  EXPECT_EQ(captions[0], "");
  EXPECT_EQ(captions[1], "Data Conversion Over");
  EXPECT_EQ(captions[2], "Marking in Progress... Adjusting Initial Position");
  // Taken from the end, since the number of captions after the first three is left open.
  EXPECT_EQ(captions.back(), "Marking OVER");
  EXPECT_EQ(toolkit->History(ControlId::Label7).back(), "<hidden>");
  EXPECT_FALSE(station->marks().empty());
  EXPECT_FALSE(station->laser_firing());
}

TEST_F(GetDataAndMarkTest, FailedConversionShowsWhyAndMarksNothing) {
  Command2Click();  // no planning export
  // After a good conversion the third caption is the marking run's first, so stopping at two shows
  // that the run never began.
  EXPECT_EQ(Captions().size(), 2u);
  EXPECT_NE(toolkit->Caption(ControlId::Label7).find("plane1.osf"), std::string::npos)
      << toolkit->Caption(ControlId::Label7);
  // Unlike after a finished run, the label stays up with the reason on it.
  EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
  EXPECT_EQ(Log(), "");
}

}  // namespace
}  // namespace gm::test
