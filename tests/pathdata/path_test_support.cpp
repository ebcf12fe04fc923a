// The marking-data test helpers.
#include "path_test_support.h"

#include <algorithm>

namespace gm::test {

// SetUp writes .keep so that the folder exists; tests compare without it.
std::vector<std::string> PathDataTest::FolderListing() const {
  std::vector<std::string> names = FolderNames(folder);
  names.erase(std::remove(names.begin(), names.end(), ".keep"), names.end());
  return names;
}

std::string Lines(const std::vector<std::vector<long>>& records) {
  std::string text;
  for (const auto& record : records) {
    // The sign takes the place of the leading space: 7 gives " 7 ", -5 gives "-5 ".
    for (long v : record) text += (v < 0 ? "" : " ") + std::to_string(v) + " ";
    text += "\r\n";
  }
  return text;
}

}  // namespace gm::test
