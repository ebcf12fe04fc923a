// The parameter file, the position file and the port file.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "core/machine_state.h"
#include "core/parameters.h"
#include "core/settings_files.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "ports/ports.h"
#include "support/file_faults.h"
#include "support/para_file.h"
#include "support/station_fixture.h"

namespace gm {
namespace {

class SettingsFilesTest : public test::StationTest {
 protected:
  ErrorCode LoadError(const std::string& para_text) {
    WriteFile("para.txt", para_text);
    try {
      LoadParameters();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.subject().rfind(ProgramFile("para.txt") + " item ", 0), 0u) << e.subject();
      return e.code();
    }
    ADD_FAILURE() << "no error";
    return ErrorCode::Overflow;
  }
};

TEST_F(SettingsFilesTest, ParametersFillTheirFieldsAndRepaint) {
  test::ParaValues values;
  values.items = {"3",   "4", "7", "5",   "6",   "-2500", "1800", "2",
                  "0.3", "1", "0", "2.5", "-12", "150",   "1",    "1"};
  WriteFile("para.txt", test::ParaText(values));
  LoadParameters();
  EXPECT_EQ(m().LaserDwell, 3);
  EXPECT_EQ(m().RotDelaySetting, 7);
  EXPECT_EQ(m().RotDelay, 7);
  EXPECT_EQ(m().FocusStepsPerMicron.value(), 0.3f);
  EXPECT_EQ(m().RotInvert, 1);
  EXPECT_EQ(m().HeightInvert, 0);
  EXPECT_EQ(m().FocusInvert.value(), 2);  // 2.5 to the even 2
  EXPECT_EQ(m().RotOffsetSteps, -12);
  EXPECT_EQ(m().MaxPointGap, 150);
  EXPECT_EQ(m().StepsPerDegree.LabelText(), "4.44444444444444");
  EXPECT_EQ(toolkit->repaints(), 1);

  // Quoted labels with commas, all values on a line each: still 32 items.
  WriteFile("para.txt",
            "1,\"a, b\"\r\n2,x\r\n9,\"q\"\r\n0,l\r\n0,l\r\n0,l\r\n0,l\r\n1,l\r\n1,l\r\n0,l\r\n"
            "0,l\r\n0,l\r\n0,l\r\n100,l\r\n0,l\r\n1,l\r\n");
  LoadParameters();
  EXPECT_EQ(m().RotDelay, 9);
  EXPECT_EQ(m().ManualControlEnabled, 1);
}

TEST_F(SettingsFilesTest, ParameterFileFailuresEndWithThePlatformsError) {
  std::string full = test::ParaText();
  std::string short_by_a_label = full.substr(0, full.rfind("1 Manual")) + "1\r\n";
  test::ParaValues text12;
  text12.items[11] = "one";
  test::ParaValues big12;
  big12.items[11] = "40000";
  EXPECT_EQ(LoadError(short_by_a_label), ErrorCode::InputPastEndOfFile);
  EXPECT_EQ(LoadError(test::ParaText(text12)), ErrorCode::TypeMismatch);
  EXPECT_EQ(LoadError(test::ParaText(big12)), ErrorCode::Overflow);
  std::filesystem::remove(ProgramFile("para.txt"));
  try {
    LoadParameters();
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Report(), "Run-time error '53': File not found: " + ProgramFile("para.txt"));
  }
}

TEST_F(SettingsFilesTest, PositionFileLayoutAndReadBack) {
  m().CurDegree = 123.4;
  m().CurHeight = -250;
  m().CurFocus = 1500;
  WritePositionFile();
  EXPECT_EQ(ReadFile(ProgramFile("last.txt")), " 123.4 -250  1500 \r\n");
  ResetMachine();
  m().FocusAdjust = Loose::Text("kept");
  ReadPositionFile();
  EXPECT_EQ(m().CurDegree.LabelText(), "123.4");
  EXPECT_EQ(m().CurHeight, -250);
  EXPECT_EQ(m().CurFocus, 1500);
  EXPECT_EQ(m().FocusAdjust.LabelText(), "kept");  // no fourth value: left as it was

  m().CurDegree = 0;
  m().CurHeight = -10000;
  m().CurFocus = -10000;
  m().FocusAdjust = Loose::Text("12.5");
  WritePositionFile();
  EXPECT_EQ(ReadFile(ProgramFile("last.txt")), " 0 -10000 -10000 12.5\r\n");
}

TEST_F(SettingsFilesTest, EmptyPositionBeforeAValueKeepsItsPlace) {
  // After an interrupted homing the focus is unknown (empty) while the adjustment is set.
  m().CurDegree = 0;
  m().CurHeight = -10000;
  m().FocusAdjust = Loose::Text("12.5");
  WritePositionFile();
  EXPECT_EQ(ReadFile(ProgramFile("last.txt")), " 0 ,-10000 ,,12.5\r\n");
  ResetMachine();
  m().CurFocus = -10000;
  ReadPositionFile();
  EXPECT_EQ(m().CurHeight, -10000);
  EXPECT_TRUE(m().CurFocus.IsEmpty());
  EXPECT_EQ(m().FocusAdjust.LabelText(), "12.5");

  ResetMachine();
  m().CurFocus = 7;
  WritePositionFile();
  EXPECT_EQ(ReadFile(ProgramFile("last.txt")), ",, 7 ,\r\n");
  ResetMachine();
  ReadPositionFile();
  EXPECT_TRUE(m().CurDegree.IsEmpty());
  EXPECT_TRUE(m().CurHeight.IsEmpty());
  EXPECT_EQ(m().CurFocus, 7);
}

TEST_F(SettingsFilesTest, PositionFileReadersAcceptCommasLinesAndShortFiles) {
  struct Case {
    const char* content;
    const char* expected;  // the four fields in label form
  };
  const Case cases[] = {
      {"10,20,30,40\r\n", "10 20 30 40"},
      {"10\r\n20\r\n30\r\n40\r\n", "10 20 30 40"},
      {" 1              2              3              4 \r\n", "1 2 3 4"},
      {" 5 \r\n", "5 -10000 -10000 "},
      {"", "0 -10000 -10000 "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    ResetMachine();
    m().CurDegree = 0;
    m().CurHeight = -10000;
    m().CurFocus = -10000;
    WriteFile("last.txt", c.content);
    ReadPositionFile();
    EXPECT_EQ(m().CurDegree.LabelText() + " " + m().CurHeight.LabelText() + " " +
                  m().CurFocus.LabelText() + " " + m().FocusAdjust.LabelText(),
              c.expected);
  }
}

TEST_F(SettingsFilesTest, DamagedPositionValuesAreSetAside) {
  struct Case {
    const char* what;
    std::string content;
    const char* expected;  // the four fields in label form
    const char* report;    // after "last.txt ", before the note of the kept copy
  };
  const Case cases[] = {
      {"text", "abc\r\n", "0 -10000 -10000 ", "line 1: value 'abc' set aside, position unknown"},
      // The text runs on to the line end, as a text item does: the line is lost with it.
      {"NaN with numbers after it", " 10 NaN 30 40 \r\n", "10 -10000 -10000 ",
       "line 1: value 'NaN' set aside, position unknown"},
      {"only that field", "10\r\nInf\r\n30\r\n40\r\n", "10 -10000 30 40",
       "line 2: value 'Inf' set aside, position unknown"},
      {"beyond a double", "1e999,-250,1500,3\r\n", "0 -250 1500 3",
       "line 1: value '1e999' set aside, position unknown"},
      {"NUL bytes", std::string("\0\0\0", 3) + ",-250\r\n", "0 -250 -10000 ",
       "line 1: value '\\x00\\x00\\x00' set aside, position unknown"},
      {"an unterminated quote", " 1 , 2 , 3 ,\"12.5\r\n", "1 2 3 ",
       "line 1: value '12.5\\x0D\\x0A' set aside, focus adjustment unknown"},
      {"two values", "x,20\r\n30,y\r\n", "0 20 30 ",
       "line 1: value 'x' set aside, position unknown; line 2: value 'y' set aside, focus "
       "adjustment unknown"},
      // A degree whose park back to 0 would overflow the half-step count.
      {"a degree beyond a park", " 4.9e8 -250 1500 \r\n", "0 -250 1500 ",
       "line 1: value '4.9e8' set aside (the degree must lie from -483183820 to 483183820), "
       "position unknown"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ResetMachine();
    m().CurDegree = 0;
    m().CurHeight = -10000;
    m().CurFocus = -10000;
    WriteFile("last.txt", c.content);
    std::filesystem::remove(ProgramFile("last.txt.damaged"));
    EXPECT_EQ(ReadPositionFile(),
              std::string("last.txt ") + c.report + " (file kept as last.txt.damaged)");
    EXPECT_EQ(m().CurDegree.LabelText() + " " + m().CurHeight.LabelText() + " " +
                  m().CurFocus.LabelText() + " " + m().FocusAdjust.LabelText(),
              c.expected);
    EXPECT_EQ(ReadFile(ProgramFile("last.txt.damaged")), c.content);
    // The next close writes numbers only, which the next start reads without a word.
    WritePositionFile();
    EXPECT_EQ(ReadPositionFile(), "");
  }

  // The copy is as private as the file: a last.txt of mode 0600 (or a link to another's file)
  // is not copied to a file anyone may read.
  const std::string last = WriteFile("last.txt", "secret:abcdefghijklmnopqrstuvwxyz0123456789\r\n");
  ::chmod(last.c_str(), 0600);
  std::filesystem::remove(ProgramFile("last.txt.damaged"));
  EXPECT_EQ(ReadPositionFile(),
            "last.txt line 1: value 'secret:abcdefghijklmnopqrstuvwxyz0123456...' set aside, "
            "position unknown (file kept as last.txt.damaged)");
  struct stat kept;
  ASSERT_EQ(::stat(ProgramFile("last.txt.damaged").c_str(), &kept), 0);
  EXPECT_EQ(kept.st_mode & 0777, 0600u);
  ::chmod(last.c_str(), 0644);

  // A value the largest park still takes back is a position.
  std::filesystem::remove(ProgramFile("last.txt.damaged"));
  WriteFile("last.txt", " -483183820 -250 1500 \r\n");
  EXPECT_EQ(ReadPositionFile(), "");
  EXPECT_EQ(m().CurDegree, -483183820);

  // Numbers, also typed as text and quoted, and empty values are no damage.
  std::filesystem::remove(ProgramFile("last.txt.damaged"));
  WriteFile("last.txt", " 1 ,\"2.5\", ,12.5\r\n");
  EXPECT_EQ(ReadPositionFile(), "");
  EXPECT_EQ(m().CurHeight.ToDouble(), 2.5);
  EXPECT_TRUE(m().CurFocus.IsEmpty());
  EXPECT_EQ(m().FocusAdjust.kind(), Loose::Kind::Double);
  EXPECT_EQ(m().FocusAdjust.ToDouble(), 12.5);
  EXPECT_FALSE(std::filesystem::exists(ProgramFile("last.txt.damaged")));
}

TEST_F(SettingsFilesTest, FailedPositionWriteKeepsThePreviousFile) {
  WriteFile("last.txt", " 90 -5 7 \r\n");
  m().CurDegree = 123.25;
  try {
    test::FileSizeLimit limit(4);  // the new line does not fit: a write error
    WritePositionFile();
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.subject(), ProgramFile("last.txt"));
  }
  EXPECT_EQ(ReadFile(ProgramFile("last.txt")), " 90 -5 7 \r\n");
  EXPECT_FALSE(std::filesystem::exists(ProgramFile("last.txt.next")));
}

TEST_F(SettingsFilesTest, PositionFileBehindALinkAndAfterAKilledWrite) {
  // last.txt is a link into another folder, where a killed run left the writer's half-made file;
  // files of other names are not the writer's, wherever they stand.
  const std::string kept = WriteFile("kept/positions.txt", " 90 -5 7 \r\n");
  std::filesystem::create_symlink(kept, ProgramFile("last.txt"));
  WriteFile("last.txt.next", " 90 -");
  WriteFile("kept/positions.txt.next", " 90 -");
  WriteFile("kept/positions.txt.new", "someone's");
  m().CurDegree = 1;
  m().CurHeight = 2;
  m().CurFocus = 3;
  WritePositionFile();
  EXPECT_EQ(std::filesystem::read_symlink(ProgramFile("last.txt")), kept);
  EXPECT_EQ(ReadFile(kept), " 1  2  3 \r\n");
  EXPECT_FALSE(std::filesystem::exists(kept + ".next"));
  EXPECT_EQ(ReadFile(kept + ".new"), "someone's");
  EXPECT_EQ(ReadFile(ProgramFile("last.txt.next")), " 90 -");  // beside the link: not made there
}

TEST_F(SettingsFilesTest, PortFileSelectsTheModeAndTheBase) {
  ReadPortFile();
  EXPECT_EQ(m().PortMode, 0);
  EXPECT_TRUE(m().PortBase.IsEmpty());

  WriteFile(MapWindowsPath(kPortFilePath), "888\r\n");
  ReadPortFile();
  EXPECT_EQ(m().PortMode, 1);
  EXPECT_EQ(m().PortBase, 888);

  for (const char* port : {"0", "32765", "\"888\"", "888.0 rest"}) {
    SCOPED_TRACE(port);
    WriteFile(MapWindowsPath(kPortFilePath), port);
    ReadPortFile();
    EXPECT_EQ(m().PortBase.ToDouble(), std::stod(port + (port[0] == '"' ? 1 : 0)));
  }
}

// A backend whose device is another port than the port file's refuses the attach; the start-up
// must end on that report, not go on to latch bytes into the wrong port.
TEST_F(SettingsFilesTest, PortFileEndsTheStartUpWhenTheBackendRefusesItsBase) {
  struct RefusingBackend : SimulatedStation {
    void AttachRegisterBlock(int32_t base) override {
      throw RuntimeError(ErrorCode::DeviceUnavailable, "/dev/parport0",
                         "not the port at " + std::to_string(base));
    }
  };
  InstallPortBackend(std::make_shared<RefusingBackend>());
  WriteFile(MapWindowsPath(kPortFilePath), "888\r\n");
  try {
    ReadPortFile();
    ADD_FAILURE() << "the refusal was swallowed";
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.Report(),
              "Run-time error '68': Device unavailable: /dev/parport0 (not the port at 888)");
  }
  InstallPortBackend(station);
}

TEST_F(SettingsFilesTest, SpecialFilesAreNotReadAndSaySo) {
  test::HangGuard guard;
  const std::string port_file = DrivePath(kPortFilePath);
  for (test::SpecialFile kind : test::kSpecialFiles) {
    std::filesystem::remove_all(port_file);
    std::filesystem::remove_all(ProgramFile("last.txt"));
    const std::string name = test::MakeSpecialFile(port_file, kind);
    test::MakeSpecialFile(ProgramFile("last.txt"), kind);
    SCOPED_TRACE(name);
    // pci.dll means what no file there means, port mode 0; the position stays unknown.
    m().PortMode = 1;
    ReadPortFile();
    EXPECT_EQ(m().PortMode, 0);
    const std::string note =
        port_file + " is " + name + ", not a regular file: port mode 0, no register block";
    EXPECT_EQ(PortFileNote(), note);
    m().CurDegree = 7;
    EXPECT_EQ(ReadPositionFile(),
              note + "; last.txt is " + name + ", not a regular file: not read, position unknown");
    EXPECT_EQ(m().CurDegree, 7);
  }
  // A regular port file again: nothing to say.
  std::filesystem::remove_all(port_file);
  WriteFile(port_file, "888\r\n");
  ReadPortFile();
  EXPECT_EQ(PortFileNote(), "");
}

TEST_F(SettingsFilesTest, PortFileWithoutAPortNamesItsFirstItem) {
  struct Case {
    const char* content;
    ErrorCode code;
    const char* names;  // after the file's path
  };
  const Case cases[] = {
      {"", ErrorCode::InputPastEndOfFile, " item 1 (PortBase) on line 1 (no address)"},
      {"\r\n888\r\n", ErrorCode::InputPastEndOfFile, " item 1 (PortBase) on line 1 (no address)"},
      {"abc\r\n", ErrorCode::TypeMismatch, " item 1 (PortBase) 'abc' on line 1"},
      {"NaN", ErrorCode::TypeMismatch, " item 1 (PortBase) 'NaN' on line 1"},
      {"1e999", ErrorCode::TypeMismatch, " item 1 (PortBase) '1e999' on line 1"},
      {"0x378", ErrorCode::TypeMismatch, " item 1 (PortBase) '0x378' on line 1"},
      {"-1", ErrorCode::Overflow,
       " item 1 (PortBase) '-1' on line 1 (not a port: a whole number from 0 to 65535)"},
      {"65536", ErrorCode::Overflow,
       " item 1 (PortBase) '65536' on line 1 (not a port: a whole number from 0 to 65535)"},
      {"32766", ErrorCode::Overflow,
       " item 1 (PortBase) '32766' on line 1 (the control register at PortBase + 2 lies beyond "
       "port 32767)"},
      {"888.5", ErrorCode::Overflow,
       " item 1 (PortBase) '888.5' on line 1 (not a port: a whole number from 0 to 65535)"},
  };
  const std::string path = MapWindowsPath(kPortFilePath);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    WriteFile(path, c.content);
    ResetMachine();
    try {
      ReadPortFile();
      FAIL();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.Report(), "Run-time error '" + std::to_string(static_cast<int>(c.code)) +
                                "': " + ErrorName(c.code) + ": " + path + c.names);
    }
    EXPECT_EQ(m().PortMode, 1);
    EXPECT_TRUE(m().PortBase.IsEmpty());
  }
}

}  // namespace
}  // namespace gm
