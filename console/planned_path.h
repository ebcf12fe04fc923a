// The planned path of the point file "c:\tesk3d\abc.txt" as the console shows it: the
// records as places on the girdle and as unrolled lines, and a line of status (the records read,
// or the problem found). The file is read again whenever it comes, goes, or its time or size
// changes, as a new conversion leaves it.
//
// The console's refreshes must not wait on a long path: a file of more than a few thousand
// records is read on a thread of its own while the path read before stays shown, and the lines
// keep only the points that move off the last one kept by a part of the path's own spread too
// small to show (a smooth path of any length is drawn as a few thousand points).
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "pathdata/girdle_geometry.h"
#include "pathdata/plot_scale.h"

namespace gm {

// What one reading of a path gives.
struct PathReading {
  std::vector<GirdlePoint> records;
  GirdleLines lines;  // thinned, for drawing
  ValueSpan height, focus;
  std::string status;
  bool problem = false;
};

// Of each coordinate's spread (360 degrees; the heights' and the focuses', never taken below the
// 20 microns a plot shows at least), the part below which a point is not kept in the lines: half
// a pixel of a plot 1000 pixels across.
constexpr double kThinningShare = 1.0 / 2048;
constexpr double kSmallestShownSpread = 20;

class PlannedPath {
 public:
  PlannedPath();  // the point file in the drive folder set now
  ~PlannedPath();
  PlannedPath(const PlannedPath&) = delete;
  PlannedPath& operator=(const PlannedPath&) = delete;

  // Reads the file again if it changed since the last look (not while another path is shown);
  // takes in a reading finished on its thread.
  void ReloadIfChanged();
  // Shows `records` (a path checked in memory) in place of the file's until ShowFile.
  void ShowInstead(const std::vector<GirdlePoint>& records, const std::string& status);
  // Back to the point file, read afresh.
  void ShowFile();
  bool showing_other() const { return other_; }
  // A long file is being read on its thread (the path shown is the one before).
  bool reading() const { return pending_.valid(); }
  // Waits for a reading on its thread to finish and takes it in (tests, tools).
  void FinishReading();

  // Degree, height, and the radius as focus (before FocusAdjust).
  const std::vector<GirdlePoint>& records() const { return shown_.records; }
  const GirdleLines& lines() const { return shown_.lines; }
  // The records' heights and focuses (before FocusAdjust); unset without records.
  const ValueSpan& height_span() const { return shown_.height; }
  const ValueSpan& focus_span() const { return shown_.focus; }
  uint64_t version() const { return version_; }  // counts the readings
  const std::string& status() const { return reading() ? reading_status_ : shown_.status; }
  bool problem() const {
    return shown_.problem;
  }  // missing, empty, or a record that is not three numbers

 private:
  void Show(PathReading reading);
  void CancelReading();

  std::string path_;
  bool looked_ = false;  // the file was looked for once: seen_ says whether it was there
  bool seen_ = false;
  std::filesystem::file_time_type time_{};
  std::uintmax_t size_ = 0;
  PathReading shown_;
  uint64_t version_ = 0;
  bool other_ = false;
  std::future<PathReading> pending_;
  std::shared_ptr<std::atomic<bool>> cancel_;
  std::string reading_status_;
};

// The path of `records` as a reading gives it: spans, thinned lines, status.
PathReading PathOf(std::vector<GirdlePoint> records);

}  // namespace gm
