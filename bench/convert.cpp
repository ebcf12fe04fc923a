// Benchmark of the marking-data pipeline on long planning exports: ConvertExport (import,
// densify, polar) next to merely reading the export and writing files of the same sizes in the
// same run (the ratio is the figure), and the peak memory of a conversion as the export grows
// (it streams, so the peak must stay flat).
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "core/item_reader.h"
#include "core/loose.h"
#include "files/runtime_error.h"
#include "pathdata/convert_export.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

const double kMaxPointGap = 100;  // microns; the generated points lie about 150 apart

fs::path& WorkFolder() {
  static fs::path folder = [] {
    char pattern[] = "/tmp/girdlemark-bench-XXXXXX";
    return fs::path(::mkdtemp(pattern));
  }();
  return folder;
}

// An export of `entries` sawing-line entries: a slow spiral around the girdle, 0.15 mm between
// neighbours (so densifying inserts one point into every segment), among other keys.
std::string ExportOf(long entries) {
  static std::map<long, std::string> made;
  auto found = made.find(entries);
  if (found != made.end()) return found->second;
  std::string path = (WorkFolder() / ("plane1_" + std::to_string(entries) + ".osf")).string();
  std::FILE* f = std::fopen(path.c_str(), "wb");
  std::fputs("[Stone]\r\nName=Benchmark spiral\r\nUnits=mm\r\n", f);
  const double radius = 3.2, step = 0.15 / radius;
  for (long i = 0; i < entries; ++i) {
    double t = step * static_cast<double>(i);
    std::fprintf(f, "Sawing_line_%05ld=%.4f %.4f %.4f \r\n", i % 100000, radius * std::cos(t),
                 radius * std::sin(t), 0.5 * std::sin(t / 7) + 1e-6 * static_cast<double>(i));
  }
  std::fclose(f);
  return made[entries] = path;
}

fs::path PointFolder(long entries) {
  fs::path folder = WorkFolder() / ("tesk3d_" + std::to_string(entries));
  fs::create_directories(folder);
  return folder;
}

double Seconds(Clock::time_point since) {
  return std::chrono::duration<double>(Clock::now() - since).count();
}

// The floor: read the export in large blocks and write three files of the sizes the conversion
// wrote, with no parsing and no number formatting.
double ReadAndWriteSameSizes(const std::string& export_path, const fs::path& folder) {
  auto start = Clock::now();
  static char buffer[1 << 16];
  unsigned long checksum = 0;
  std::FILE* in = std::fopen(export_path.c_str(), "rb");
  for (size_t n; (n = std::fread(buffer, 1, sizeof buffer, in)) > 0;)
    for (size_t i = 0; i < n; i += 64) checksum += static_cast<unsigned char>(buffer[i]);
  std::fclose(in);
  benchmark::DoNotOptimize(checksum);
  for (const char* name : {"abc1.txt", "abc3.txt", "abc.txt"}) {
    uintmax_t size = fs::file_size(folder / name);
    std::FILE* out = std::fopen((folder / (std::string(name) + ".copy")).string().c_str(), "wb");
    for (uintmax_t left = size; left > 0;) {
      size_t n = left < sizeof buffer ? static_cast<size_t>(left) : sizeof buffer;
      std::fwrite(buffer, 1, n, out);
      left -= n;
    }
    std::fclose(out);
  }
  return Seconds(start);
}

// A second floor: every item of the export through the item reader, and the three files written
// line by line with the same line counts and sizes, without any number read or formatted.
double ReadItemsAndWriteLines(const std::string& export_path, const fs::path& folder) {
  auto start = Clock::now();
  size_t characters = 0;
  gm::ItemReader in(export_path);
  while (!in.AtEnd()) characters += in.Next().text.size();
  benchmark::DoNotOptimize(characters);
  for (const char* name : {"abc1.txt", "abc3.txt", "abc.txt"}) {
    fs::path source = folder / name;
    uintmax_t size = fs::file_size(source), lines = 0;
    {
      std::FILE* f = std::fopen(source.string().c_str(), "rb");
      static char block[1 << 16];
      for (size_t n; (n = std::fread(block, 1, sizeof block, f)) > 0;)
        for (size_t i = 0; i < n; ++i) lines += block[i] == '\n';
      std::fclose(f);
    }
    std::string line(static_cast<size_t>(size / lines) - 2, ' ');
    line += "\r\n";
    std::FILE* out = std::fopen((folder / (std::string(name) + ".lines")).string().c_str(), "wb");
    std::setvbuf(out, nullptr, _IOFBF, 1 << 16);
    for (uintmax_t i = 0; i < lines; ++i) std::fputs(line.c_str(), out);
    std::fclose(out);
  }
  return Seconds(start);
}

void Convert(long entries) {
  gm::ConvertExport(ExportOf(entries), PointFolder(entries).string(), gm::Loose(kMaxPointGap));
}

// Wall time of ConvertExport, with the plain read/write of the same sizes timed in every
// iteration next to it.
void BM_ConvertExport(benchmark::State& state) {
  long entries = state.range(0);
  Convert(entries);  // warm the page cache and make the files whose sizes the floor copies
  double floor_total = 0, item_floor_total = 0, convert_total = 0;
  for (auto _ : state) {
    floor_total += ReadAndWriteSameSizes(ExportOf(entries), PointFolder(entries));
    item_floor_total += ReadItemsAndWriteLines(ExportOf(entries), PointFolder(entries));
    auto start = Clock::now();
    Convert(entries);
    double took = Seconds(start);
    convert_total += took;
    state.SetIterationTime(took);
  }
  double iterations = static_cast<double>(state.iterations());
  state.counters["entries"] = static_cast<double>(entries);
  state.counters["abc3_MB"] =
      static_cast<double>(fs::file_size(PointFolder(entries) / "abc3.txt")) / 1e6;
  state.counters["export_MB"] = static_cast<double>(fs::file_size(ExportOf(entries))) / 1e6;
  state.counters["read_write_floor_s"] = floor_total / iterations;
  state.counters["entries_per_s"] = benchmark::Counter(
      static_cast<double>(entries), benchmark::Counter::kIsIterationInvariantRate);
  state.counters["item_line_floor_s"] = item_floor_total / iterations;
  state.counters["convert_vs_floor"] = convert_total / floor_total;
  state.counters["convert_vs_item_line_floor"] = convert_total / item_floor_total;
}
BENCHMARK(BM_ConvertExport)
    ->Arg(1000000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// Peak resident memory of one conversion, run in a child process of its own.
void BM_ConvertPeakMemory(benchmark::State& state) {
  long entries = state.range(0);
  ExportOf(entries);
  PointFolder(entries);
  for (auto _ : state) {
    auto start = Clock::now();
    pid_t child = ::fork();
    if (child == 0) {
      int status = 0;
      try {
        Convert(entries);
      } catch (const gm::RuntimeError& e) {
        std::fprintf(stderr, "%s\n", e.what());
        status = 1;
      }
      std::fflush(nullptr);
      ::_exit(status);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(child, &status, 0, &usage);
    state.SetIterationTime(Seconds(start));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) state.SkipWithError("conversion failed");
    state.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
  }
  state.counters["entries"] = static_cast<double>(entries);
}
BENCHMARK(BM_ConvertPeakMemory)
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Iterations(1)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  std::error_code ignored;
  fs::remove_all(WorkFolder(), ignored);
  return 0;
}
