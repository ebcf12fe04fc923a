// "Get Data and MARK" on a planning export that is no export: random bytes, one huge line with
// no line end, a huge sawing-line entry, ten megabytes of items that are no entries, an entry
// behind a number on its line, an export cut short in its last entry. Each gives a report naming
// the export (and the line of a refused entry) on the status line; nothing is marked, the laser
// never fires, and the point files of the last good import stay as they were.
#include <random>
#include <string>

#include "core/machine_state.h"
#include "fault_fixture.h"
#include "files/paths.h"
#include "panel/commands/button_clicks.h"
#include "toolkit/toolkit.h"

namespace gm::test {
namespace {

std::string RandomBytes(size_t size) {
  std::mt19937 random(20240611);
  std::string bytes(size, '\0');
  for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
  return bytes;
}

std::string NonEntries(size_t size) {
  std::string text;
  for (long i = 0; text.size() < size; ++i)
    text += "Girdle_point_" + std::to_string(i) + "=1.5 2.5 3.5 ,Sawing_line=0 0 0 \r\n";
  return text;
}

struct ExportCase {
  const char* name;
  std::string content;
  const char* says;  // what the report on the status line holds
};

TEST_F(FaultTest, ExportThatIsNoExportReportsAndMarksNothing) {
  const std::string good = " 500  0  53.16 \r\n 500  0  126.84 \r\n";
  const std::string abc = WriteFile(DrivePath(kAbcPath), good);
  const ExportCase cases[] = {
      {"random bytes", RandomBytes(1 << 20), "No sawing-line entry"},
      {"one huge line", std::string(20 << 20, 'x'), "No sawing-line entry"},
      {"one huge entry", "Sawing_line_00001=" + std::string(20 << 20, '7') + " 1 2 ",
       "line 1: sawing-line entry \"Sawing_line_00001=7777"},
      {"ten megabytes of non-entries", NonEntries(10 << 20), "No sawing-line entry"},
      {"a number before the only entry", "12 Sawing_line_00001=1 2 3 4\r\n",
       "No sawing-line entry"},
      {"cut short in its last entry", "Sawing_line_00001=1 2 3 \r\nSawing_line_00002=1 2 3",
       "line 2: sawing-line entry \"Sawing_line_00002=1 2 3\" is cut short"},
  };
  for (const ExportCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(DrivePath(kExportPath), c.content);
    Command2Click();
    const std::string report = toolkit->Caption(ControlId::Label7);
    EXPECT_TRUE(toolkit->Visible(ControlId::Label7));
    EXPECT_NE(report.find("plane1.osf"), std::string::npos) << report.substr(0, 300);
    EXPECT_NE(report.find(c.says), std::string::npos) << report.substr(0, 300);
    EXPECT_LT(report.size(), 1000u) << "the report quotes the export at length";
    EXPECT_EQ(report.find("Marking"), std::string::npos) << report.substr(0, 300);
    EXPECT_TRUE(station->marks().empty());
    EXPECT_FALSE(laser_ever_fired());
    EXPECT_EQ(ReadFile(abc), good);
  }
}

}  // namespace
}  // namespace gm::test
