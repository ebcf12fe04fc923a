// The planned path of the point file "c:\tesk3d\abc.txt" as the console shows it: the
// records as places on the girdle and as unrolled lines, and a line of status (the records read,
// or the problem found). The file is read again whenever it comes, goes, or its time or size
// changes, as a new conversion leaves it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "pathdata/girdle_geometry.h"

namespace gm {

class PlannedPath {
 public:
  PlannedPath();  // the point file in the drive folder set now

  // Reads the file again if it changed since the last look (not while another path is shown).
  void ReloadIfChanged();
  // Shows `records` (a path checked in memory) in place of the file's until ShowFile.
  void ShowInstead(const std::vector<GirdlePoint>& records, const std::string& status);
  // Back to the point file, read afresh.
  void ShowFile();
  bool showing_other() const { return other_; }

  // Degree, height, and the radius as focus (before FocusAdjust).
  const std::vector<GirdlePoint>& records() const { return records_; }
  const GirdleLines& lines() const { return lines_; }
  uint64_t version() const { return version_; }  // counts the readings
  const std::string& status() const { return status_; }
  bool problem() const {
    return problem_;
  }  // missing, empty, or a record that is not three numbers

 private:
  void Read();

  std::string path_;
  bool looked_ = false;  // the file was looked for once: seen_ says whether it was there
  bool seen_ = false;
  std::filesystem::file_time_type time_{};
  std::uintmax_t size_ = 0;
  std::vector<GirdlePoint> records_;
  GirdleLines lines_;
  uint64_t version_ = 0;
  std::string status_;
  bool problem_ = false;
  bool other_ = false;
};

}  // namespace gm
