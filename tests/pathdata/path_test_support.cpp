// The marking-data test helpers.
#include "path_test_support.h"

#include <algorithm>
#include <filesystem>

namespace gm::test {

std::vector<std::string> PathDataTest::FolderListing() const {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    std::string name = entry.path().filename().string();
    if (name != ".keep") names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::string Lines(const std::vector<std::vector<long>>& records) {
  std::string text;
  for (const auto& record : records) {
    for (long v : record) text += (v < 0 ? "" : " ") + std::to_string(v) + " ";
    text += "\r\n";
  }
  return text;
}

}  // namespace gm::test
