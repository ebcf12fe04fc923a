// Reading and watching the point file for the console.
#include "console/planned_path.h"

#include <system_error>

#include "pathdata/record_reader.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"

namespace gm {

PlannedPath::PlannedPath() : path_(MapWindowsPath(kAbcPath)) {}

void PlannedPath::ReloadIfChanged() {
  if (other_) return;
  std::error_code error;
  auto time = std::filesystem::last_write_time(path_, error);
  bool exists = !error;
  std::uintmax_t size = exists ? std::filesystem::file_size(path_, error) : 0;
  if (error) size = 0;
  // The first look always passes, since looked_ is still false. A file that stays missing compares
  // by existence alone, because its time and size mean nothing then.
  if (looked_ && exists == seen_ && (!exists || (time == time_ && size == size_))) return;
  looked_ = true;
  seen_ = exists;
  time_ = time;
  size_ = size;
  records_.clear();
  lines_.Clear();
  problem_ = false;
  // The count rises for a vanished file too, since its records have just been cleared.
  ++version_;
  if (!exists) {
    status_ = std::string(kAbcPath) + " not found";
    problem_ = true;
    return;
  }
  Read();
  for (const GirdlePoint& p : records_) lines_.Add(p);
}

void PlannedPath::ShowInstead(const std::vector<GirdlePoint>& records, const std::string& status) {
  other_ = true;
  records_ = records;
  lines_.Clear();
  for (const GirdlePoint& p : records_) lines_.Add(p);
  status_ = status;
  problem_ = records_.empty();
  ++version_;
}

void PlannedPath::ShowFile() {
  if (!other_) return;
  other_ = false;
  // records_ still holds the other path, so the file must be read even when its time and size are
  // as last seen.
  looked_ = false;
  ReloadIfChanged();
}

void PlannedPath::Read() {
  try {
    RecordReader file(path_, "Point file");
    PolarRecord r;
    while (file.Next(&r.radius, &r.height, &r.angle)) records_.push_back(AsGirdlePoint(r));
    status_ = std::to_string(records_.size()) + " records";
    if (records_.empty()) {
      status_ = "no records";
      problem_ = true;
    }
  } catch (const RuntimeError& e) {
    // Records read before the failure stay in records_ and are still drawn. With four good records
    // and a bad fifth, the status starts "record 5: "; a failure on opening counts as record 1.
    status_ = "record " + std::to_string(records_.size() + 1) + ": " + e.Report();
    problem_ = true;
  }
}

}  // namespace gm
