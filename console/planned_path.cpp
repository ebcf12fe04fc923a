// Reading and watching the point file for the console.
#include "console/planned_path.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <system_error>
#include <utility>

#include "files/paths.h"
#include "files/runtime_error.h"
#include "pathdata/record_reader.h"

namespace gm {

namespace {

// A file up to this size (some ten thousand records) is read at once, in a few milliseconds.
constexpr std::uintmax_t kReadAtOnceBytes = 256 * 1024;

// Reads the point file; ends early, with what it has, once `cancel` is set.
PathReading ReadFile(const std::string& path, const std::atomic<bool>* cancel) {
  std::vector<GirdlePoint> records;
  std::string status;
  bool problem = false;
  try {
    RecordReader file(path, "Point file");
    PolarRecord r;
    while (file.Next(&r.radius, &r.height, &r.angle)) {
      records.push_back(AsGirdlePoint(r));
      if (cancel && (records.size() & 0xfff) == 0 && cancel->load(std::memory_order_relaxed))
        return {};
    }
  } catch (const RuntimeError& e) {
    status = "record " + std::to_string(records.size() + 1) + ": " + e.Report();
    problem = true;
  }
  PathReading reading = PathOf(std::move(records));
  if (problem) {
    reading.status = status;
    reading.problem = true;
  }
  return reading;
}

}  // namespace

PathReading PathOf(std::vector<GirdlePoint> records) {
  PathReading out;
  for (const GirdlePoint& g : records) {
    out.height.Take(g.height);
    out.focus.Take(g.focus);
  }
  const double degree_hair = 360 * kThinningShare;
  auto hair = [](const ValueSpan& span) {
    return std::max(span.set ? span.hi - span.lo : 0, kSmallestShownSpread) * kThinningShare;
  };
  const double height_hair = hair(out.height), focus_hair = hair(out.focus);
  const GirdlePoint* kept = nullptr;
  for (size_t i = 0; i < records.size(); ++i) {
    const GirdlePoint& g = records[i];
    // The first and the last record always; between them a record a hair from the last kept
    // one adds nothing a plot can show.
    if (kept && i + 1 < records.size() && std::fabs(g.degree - kept->degree) <= degree_hair &&
        std::fabs(g.height - kept->height) <= height_hair &&
        std::fabs(g.focus - kept->focus) <= focus_hair)
      continue;
    out.lines.Add(g);
    kept = &g;
  }
  out.status = std::to_string(records.size()) + " records";
  if (records.empty()) {
    out.status = "no records";
    out.problem = true;
  }
  out.records = std::move(records);
  return out;
}

PlannedPath::PlannedPath() : path_(MapWindowsPath(kAbcPath)) {}

PlannedPath::~PlannedPath() {
  CancelReading();
}

void PlannedPath::CancelReading() {
  if (!pending_.valid()) return;
  cancel_->store(true);
  pending_.wait();
  pending_ = {};
}

void PlannedPath::Show(PathReading reading) {
  const uint64_t generation = shown_.lines.generation;
  shown_ = std::move(reading);
  // The lines drawn before are gone: a drawing that follows them must start again.
  shown_.lines.generation = generation + 1;
  ++version_;
}

void PlannedPath::FinishReading() {
  if (!pending_.valid()) return;
  Show(pending_.get());
}

void PlannedPath::ReloadIfChanged() {
  if (other_) return;
  if (pending_.valid() && pending_.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
    Show(pending_.get());
  std::error_code error;
  auto time = std::filesystem::last_write_time(path_, error);
  bool exists = !error;
  std::uintmax_t size = exists ? std::filesystem::file_size(path_, error) : 0;
  if (error) size = 0;
  if (looked_ && exists == seen_ && (!exists || (time == time_ && size == size_))) return;
  looked_ = true;
  seen_ = exists;
  time_ = time;
  size_ = size;
  CancelReading();  // the file it was reading is gone
  if (!exists) {
    PathReading none;
    none.status = std::string(kAbcPath) + " not found";
    none.problem = true;
    Show(std::move(none));
    return;
  }
  if (size <= kReadAtOnceBytes) {
    Show(ReadFile(path_, nullptr));
    return;
  }
  cancel_ = std::make_shared<std::atomic<bool>>(false);
  reading_status_ = "reading " + std::to_string(size / 1024) + " KiB";
  pending_ = std::async(std::launch::async, [path = path_, cancel = cancel_] {
    // Behind the window's thread when the processors are busy: a STOP is clicked there.
    setpriority(PRIO_PROCESS, static_cast<id_t>(gettid()), 10);
    return ReadFile(path, cancel.get());
  });
}

void PlannedPath::ShowInstead(const std::vector<GirdlePoint>& records, const std::string& status) {
  CancelReading();
  other_ = true;
  PathReading reading = PathOf(records);
  reading.status = status;
  reading.problem = reading.records.empty();
  Show(std::move(reading));
}

void PlannedPath::ShowFile() {
  if (!other_) return;
  other_ = false;
  // records_ still holds the other path, so the file must be read even when its time and size are
  // as last seen.
  looked_ = false;
  ReloadIfChanged();
}

}  // namespace gm
