// Damaged settings files at start-up. A position file whose values are not numbers no longer ends
// the program at the first park: each such value is set aside (unknown, as on a first start),
// the status line and the error stream name the file, the line and the value, the damaged file is
// kept beside it, and the close writes numbers only. A damaged parameter or port file ends the
// start at once with an error naming the file, the item and what it held.
#include <cstdio>
#include <memory>
#include <string>

#include "core/machine_state.h"
#include "core/settings_files.h"
#include "fault_fixture.h"
#include "files/paths.h"
#include "motion/park_home.h"
#include "startup/startup.h"
#include "support/para_file.h"
#include "toolkit/headless_toolkit.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

class DamagedSettingsTest : public FaultTest {
 protected:
  void SetUp() override {
    FaultTest::SetUp();
    InstallPanelHandlers();
    WriteFile(MapWindowsPath(kPortFilePath), "888\r\n");
  }
};

TEST_F(DamagedSettingsTest, PositionFileValuesThatAreNoNumbersAreSetAside) {
  struct Case {
    const char* what;
    std::string content;
    const char* degree;  // CurDegree as the position file left it, before the park
    const char* report;
  };
  const char* const kKept = " (file kept as last.txt.damaged)";
  const Case cases[] = {
      {"text", "abc\r\n", "0", "last.txt line 1: value 'abc' set aside, position unknown"},
      {"NaN after a good degree", " 90 NaN  1500  12.5 \r\n", "90",
       "last.txt line 1: value 'NaN' set aside, position unknown"},
      {"Inf", "Inf\r\n-250\r\n1500\r\n", "0",
       "last.txt line 1: value 'Inf' set aside, position unknown"},
      {"beyond a double", " 1e999 -250  1500 \r\n", "0",
       "last.txt line 1: value '1e999' set aside, position unknown"},
      {"NUL bytes", std::string(5, '\0'), "0",
       "last.txt line 1: value '\\x00\\x00\\x00\\x00\\x00' set aside, position unknown"},
      {"an unterminated quote", " 45 -250 1500 \"12.5", "45",
       "last.txt line 1: value '12.5' set aside, focus adjustment unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMachine();
    InstallToolkit(toolkit = std::make_shared<HeadlessToolkit>());
    InstallPanelHandlers();
    const std::string last = WriteFile("last.txt", c.content);
    std::remove(ProgramFile("last.txt.moving").c_str());  // each case a station of its own
    testing::internal::CaptureStderr();
    Main();
    const std::string errors = testing::internal::GetCapturedStderr();
    const std::string report = std::string(c.report) + kKept;
    EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Motor Parked - " + report);
    EXPECT_EQ(errors, "girdlemark: " + report + "\n");
    EXPECT_EQ(ReadFile(ProgramFile("last.txt.damaged")), c.content);
    EXPECT_EQ(m().CurDegree, 0);  // parked
    EXPECT_EQ(m().RotSteps.ToDouble(), -std::stod(c.degree) * 1600 / 360);

    // The operator's first park and the close go through; the close writes numbers only.
    ParkMotors();
    EXPECT_EQ(toolkit->Caption(ControlId::Label7), "Motor Parked");
    PanelUnload();
    const std::string written = ReadFile(last);
    EXPECT_EQ(written.find_first_not_of(" -.0123456789,\r\n"), std::string::npos) << written;
    EXPECT_EQ(ReadPositionFile(), "");
    // The numbers saved are no position found: the marker makes the next start home first. An
    // unknown focus adjustment alone leaves the position known.
    const bool position_unknown =
        std::string(c.report).find("position unknown") != std::string::npos;
    EXPECT_EQ(FileExists(ProgramFile("last.txt.moving")), position_unknown);
    EXPECT_FALSE(laser_ever_fired());
  }
}

TEST_F(DamagedSettingsTest, DamagedParameterOrPortFileEndsTheStartNamingTheItem) {
  auto para_with = [](int item, const std::string& value) {
    ParaValues values;
    values.items[item - 1] = value;
    return ParaText(values);
  };
  struct Case {
    const char* what;
    std::string file;  // relative to the program's folder
    std::string content;
    ErrorCode code;
    const char* report;  // after the error's number and name and the file's path
  };
  const std::string pci = "drive_c/windows/pci.dll";
  const ErrorCode kMismatch = ErrorCode::TypeMismatch, kOverflow = ErrorCode::Overflow;
  const Case cases[] = {
      {"NaN", "para.txt", para_with(1, "NaN"), kMismatch, " item 1 (LaserDwell) 'NaN' on line 1"},
      {"Inf", "para.txt", para_with(8, "Inf"), kMismatch,
       " item 8 (HeightStepsPerMicron) 'Inf' on line 8"},
      {"beyond a double", "para.txt", para_with(3, "1e999"), kMismatch,
       " item 3 (RotDelaySetting) '1e999' on line 3"},
      {"text in the 16-bit item", "para.txt", para_with(12, "abc"), kMismatch,
       " item 12 (FocusInvert) 'abc' on line 12"},
      {"NUL bytes", "para.txt", para_with(14, std::string(2, '\0')), kMismatch,
       " item 14 (MaxPointGap) '\\x00\\x00' on line 14"},
      {"port text", pci, "abc\r\n", kMismatch, " item 1 (PortBase) 'abc' on line 1"},
      {"port beyond 65535", pci, "70000\r\n", ErrorCode::Overflow,
       " item 1 (PortBase) '70000' on line 1 (not a port: a whole number from 0 to 65535)"},
      // A decimal comma: the scale reads as 0, and is named on its line.
      {"decimal comma", "para.txt", para_with(8, "0,2"), kOverflow,
       " item 8 (HeightStepsPerMicron) '0' on line 8 (must lie from -1000 to 1000, at least 0.001 "
       "away from 0: the half-steps of a micron of height)"},
      // One line holding two values: the items after it are named on the line they stand on.
      {"two values on one line", "para.txt", para_with(7, "1800,2"), kMismatch,
       " item 8 (HeightStepsPerMicron) 'Focus' on line 7"},
      // Values that the machine would only fail on later (at the first wait, homing, a run, a
      // park) or that would fool it (a scale of 0 steps no motor while the position moves).
      {"rotation delay beyond a homing's wait", "para.txt", para_with(3, "3000000"), kOverflow,
       " item 3 (RotDelaySetting) '3000000' on line 3 (must lie from -715827 to 715827: a homing "
       "waits three times this Delay count, whose passes must fit 32 bits)"},
      {"height delay beyond a wait", "para.txt", para_with(4, "3e6"), kOverflow,
       " item 4 (HeightDelay) '3e6' on line 4 (must lie from -2147483 to 2147483: a Delay count, "
       "whose passes (1000 a count) must fit 32 bits)"},
      {"laser dwell beyond a wait", "para.txt", para_with(1, "1e9"), kOverflow,
       " item 1 (LaserDwell) '1e9' on line 1 (must lie from -4294.966 to 4294.966: the dwell "
       "waits 500 Delay counts a unit, and Delay's passes must fit 32 bits)"},
      {"height scale 0", "para.txt", para_with(8, "0"), kOverflow,
       " item 8 (HeightStepsPerMicron) '0' on line 8 (must lie from -1000 to 1000, at least 0.001 "
       "away from 0: the half-steps of a micron of height)"},
      {"focus scale empty", "para.txt", para_with(9, ","), kOverflow,
       " item 9 (FocusStepsPerMicron) '' on line 9 (must lie from -1000 to 1000, at least 0.001 "
       "away from 0: the half-steps of a micron of focus)"},
      {"height home beyond 32 bits", "para.txt", para_with(6, "3e9"), kOverflow,
       " item 6 (HeightHomeValue) '3e9' on line 6 (must lie from -2147483647 to 2147483647: the "
       "height a homing finds is kept as a 32-bit number)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMachine();
    InstallToolkit(toolkit = std::make_shared<HeadlessToolkit>());
    InstallPanelHandlers();
    WriteFile("para.txt", ParaText());
    WriteFile(pci, "888\r\n");
    const std::string path = WriteFile(c.file, c.content);
    RuntimeError e = RaisedBy([] { Main(); });
    EXPECT_EQ(e.Report(), "Run-time error '" + std::to_string(static_cast<int>(c.code)) +
                              "': " + ErrorName(c.code) + ": " + path + c.report);
    EXPECT_FALSE(toolkit->shown());
    EXPECT_FALSE(laser_ever_fired());
  }
}

}  // namespace
}  // namespace gm::test
