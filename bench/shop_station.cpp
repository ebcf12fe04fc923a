// A station for the shop's benchmark (bench/shop_fleet.mjs): no panel, only its status block and
// journal.csv, written at a marking run's rate: runs of N records, each record a publication,
// an idle pause between runs, and at each run's end one journal row (version 2) appended whole.
//   bench_shop_station DIR [--runs R] [--records N] [--record-ms MS] [--idle-ms MS]
//                          [--burst K]   (K rows more at the end, all at once)
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "console/console_state.h"
#include "status/status_block.h"

namespace {

int64_t MonoNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

void Publish(bool running, long record, long total, uint32_t* changes) {
  gm::StatusWrite w;
  gm::StatusRecord& r = w.record();
  r.publications++;
  r.published_ns = MonoNs();
  const bool was = r.running_count > 0;
  r.flags = running ? static_cast<uint32_t>(gm::kStatusRunOn) : 0u;
  r.running_count = running ? 1 : 0;
  r.running[0] = static_cast<uint8_t>(1 + static_cast<int>(gm::Activity::Marking));
  if (was != running) r.activity_changes = ++*changes;
  if (running && record == 0) r.run_started_ns = r.published_ns;
  r.record = record;
  r.total = total;
}

bool AppendRow(int fd, long id) {
  const std::string row = "2," + std::to_string(id) +
                          ",bench,,0.1.0,2027-01-04T20:00:00Z,2027-01-04T20:00:05Z,+00:00,mark,"
                          "completed,,BENCH-" +
                          std::to_string(id % 7) + ",,,,,0,0,0,1,0,0,,,100,100,1.0,,\r\n";
  return write(fd, row.data(), row.size()) == static_cast<ssize_t>(row.size());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: bench_shop_station DIR [--runs R] [--records N] ...\n");
    return 2;
  }
  const std::string dir = argv[1];
  long runs = 5, records = 40, record_ms = 50, idle_ms = 500, burst = 0;
  for (int i = 2; i + 1 < argc; i += 2) {
    const long v = std::atol(argv[i + 1]);
    if (!std::strcmp(argv[i], "--runs"))
      runs = v;
    else if (!std::strcmp(argv[i], "--records"))
      records = v;
    else if (!std::strcmp(argv[i], "--record-ms"))
      record_ms = v;
    else if (!std::strcmp(argv[i], "--idle-ms"))
      idle_ms = v;
    else if (!std::strcmp(argv[i], "--burst"))
      burst = v;
  }
  std::string reason;
  if (!gm::OpenStatusBlock(dir, &reason)) {
    std::fprintf(stderr, "bench_shop_station: %s\n", reason.c_str());
    return 1;
  }
  const std::string journal = dir + "/journal.csv";
  const int fd = open(journal.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0644);
  const std::string header =
      "format,run_id,station,operator,program_version,start_utc,end_utc,utc_offset,operation,"
      "result,result_detail,stone,export_path,export_sha256,points_sha256,para_sha256,laser_dwell,"
      "mark_delay,rotation_delay,pass_time,segment_rounding,laser_inverted,resumes_run,framed_run,"
      "records,marks,laser_on_s,largest_deviation_um,prev_sha256\r\n";
  if (fd < 0 || write(fd, header.data(), header.size()) != static_cast<ssize_t>(header.size())) {
    std::fprintf(stderr, "bench_shop_station: %s cannot be written\n", journal.c_str());
    return 1;
  }
  uint32_t changes = 0;
  long id = 0;
  Publish(false, 0, 0, &changes);
  std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
  for (long run = 0; run < runs; ++run) {
    for (long k = 0; k <= records; ++k) {
      Publish(true, k, records, &changes);
      std::this_thread::sleep_for(std::chrono::milliseconds(record_ms));
    }
    Publish(false, records, records, &changes);
    AppendRow(fd, ++id);
    std::this_thread::sleep_for(std::chrono::milliseconds(idle_ms));
  }
  for (long k = 0; k < burst; ++k) AppendRow(fd, ++id);
  close(fd);
  std::printf("rows %ld\n", id);
  std::fflush(stdout);
  // Stays, idle, until it is ended: its bridge keeps a live panel to report.
  for (;;) std::this_thread::sleep_for(std::chrono::seconds(60));
}
