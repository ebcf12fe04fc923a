// The cost of one journal row (an operation's start and end: the running list beside the journal
// written, the row appended with one write and synced, the list removed) with 10^2, 10^4 and
// 10^6 rows already in the file. A row never reads or rewrites what is before it, so the time is
// the same at every length. "home" rows link to nothing; "mark" rows also look back for the
// stone and the frame of their point file (found in the row before).
// three_lengths_in_turn gives the ratio in one run (the disk's sync dominates, and a shared
// machine's load moves it from run to run):
//   bench_journal_row --benchmark_filter=three --benchmark_min_time=3
// (BENCH_JOURNAL_DIR: where the journals go, default /tmp; the 10^6 file takes some 400 MB there
// while it runs)
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "core/sha256.h"
#include "files/paths.h"
#include "marking/run_journal.h"

namespace {

std::string Folder(long rows) {
  const char* base = std::getenv("BENCH_JOURNAL_DIR");
  const std::string folder = std::string(base ? base : "/tmp") + "/girdlemark-bench-journal-" +
                             std::to_string(::getpid()) + "-" + std::to_string(rows);
  std::filesystem::create_directories(folder + "/drive_c/tesk3d");
  std::ofstream(folder + "/para.txt") << "0 Laser dwell\r\n";
  std::ofstream(folder + "/drive_c/tesk3d/abc.txt") << " 1000  0  0 \r\n 1000  0  90 \r\n";
  return folder;
}

// A journal of `rows` mark rows, chained as the panel chains them, written in one go.
void FillJournal(const std::string& folder, long rows) {
  std::string points_sum, problem;
  points_sum = gm::Sha256OfFile(folder + "/drive_c/tesk3d/abc.txt", &problem);
  std::ofstream out(folder + "/journal.csv", std::ios::binary);
  std::string line = gm::JournalHeaderLine();
  out << line;
  gm::JournalRow row;
  row.station = "bench-3";
  row.operator_name = "ana";
  row.program_version = "0.1.0";
  row.started = row.ended = "2027-01-04T20:31:07Z";
  row.utc_offset = "+01:00";
  row.operation = "mark";
  row.result = "completed";
  row.stone = "ZintarJarvo";
  row.points_sha256 = row.para_sha256 = points_sum;
  row.records = row.marks = "161";
  row.laser_on_s = "21.337";
  for (long i = 1; i <= rows; ++i) {
    row.run = i;
    row.prev_sha256 = gm::Sha256Hex(line);
    line = gm::JournalLine(row);
    out << line;
  }
  out.close();
  // On the disk before the timing: the first row's sync would otherwise write the whole file.
  const int fd = ::open((folder + "/journal.csv").c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    ::fsync(fd);
    ::close(fd);
  }
}

template <gm::JournalOperation kOperation>
void BM_JournalRow(benchmark::State& state) {
  const long rows = state.range(0);
  const std::string folder = Folder(rows);
  FillJournal(folder, rows);
  gm::ResetJournalState();
  gm::SetProgramFolder(folder);
  gm::SetDriveCFolder(folder + "/drive_c");
  const std::string point_file = kOperation == gm::JournalOperation::Mark ? gm::kAbcPath : "";
  for (auto _ : state) {
    gm::JournalRow end;
    end.result = "completed";
    end.records = "2";
    if (gm::JournalEnded(gm::JournalStarted(kOperation, "", point_file), end) == 0)
      state.SkipWithError("the row was not written");
  }
  gm::ResetJournalState();
  std::filesystem::remove_all(folder);
}

BENCHMARK(BM_JournalRow<gm::JournalOperation::Home>)
    ->Name("home_row")
    ->Arg(100)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_JournalRow<gm::JournalOperation::Mark>)
    ->Name("mark_row")
    ->Arg(100)
    ->Arg(10000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

// The three lengths in one run, a row to each in turn, so that the disk's and the machine's
// load fall on all three alike: each row finds the chain's end anew from its file's tail, as the
// first row of a new process does. Counters: the mean time of a row at each length, and the
// ratio of the longest file's to the shortest's (1: flat).
void BM_ThreeLengthsInTurn(benchmark::State& state) {
  const long lengths[3] = {100, 10000, 1000000};
  std::string folders[3];
  for (int i = 0; i < 3; ++i) {
    folders[i] = Folder(lengths[i]);
    FillJournal(folders[i], lengths[i]);
  }
  gm::ResetJournalState();
  gm::SetProgramFolder(folders[0]);
  gm::SetDriveCFolder(folders[0] + "/drive_c");
  double seconds[3] = {0, 0, 0};
  long rows = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      gm::SetJournalPath(folders[i] + "/journal.csv");
      const auto begin = std::chrono::steady_clock::now();
      gm::JournalRow end;
      end.result = "completed";
      end.records = "2";
      if (gm::JournalEnded(gm::JournalStarted(gm::JournalOperation::Mark, "", gm::kAbcPath), end) ==
          0)
        state.SkipWithError("the row was not written");
      seconds[i] += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    ++rows;
  }
  if (rows > 0) {
    state.counters["row_us_1e2"] = 1e6 * seconds[0] / double(rows);
    state.counters["row_us_1e4"] = 1e6 * seconds[1] / double(rows);
    state.counters["row_us_1e6"] = 1e6 * seconds[2] / double(rows);
    state.counters["ratio_1e6_to_1e2"] = seconds[2] / seconds[0];
  }
  gm::ResetJournalState();
  for (const std::string& folder : folders) std::filesystem::remove_all(folder);
}

BENCHMARK(BM_ThreeLengthsInTurn)->Name("three_lengths_in_turn")->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
