// Small helpers of the marking-data tests: a scratch point folder and the expected text of
// point-file lines.
#pragma once

#include <string>
#include <vector>

#include "support/station_fixture.h"

namespace gm::test {

class PathDataTest : public StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    folder = scratch + "/points";
    WriteFile(folder + "/.keep", "");
  }
  std::string In(const std::string& name) const { return folder + "/" + name; }
  // The file names in the folder, sorted, without the .keep marker.
  std::vector<std::string> FolderListing() const;
  std::string folder;
};

// Lines of a point file from whole numbers: {{7, 8, 9}} -> " 7  8  9 \r\n".
std::string Lines(const std::vector<std::vector<long>>& records);

}  // namespace gm::test
