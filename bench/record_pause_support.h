// Shared by the benchmarks that time a marking run of the panel (the record pause, the display
// pace): the fast settings and the test path they mark, and how they print the figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "core/record_writer.h"

namespace gm::bench {

using Clock = std::chrono::steady_clock;

// para.txt of fast pacing (laser dwell 1, mark delay 1, rotation delay 0, axis delays 1) with
// manual control on (the paint handler then enables the focus box).
constexpr char kFastParameters[] =
    "1 Laser dwell (x 500 delay counts)\r\n"
    "1 Mark delay\r\n"
    "0 Rotation delay\r\n"
    "1 Height delay\r\n"
    "1 Focus delay\r\n"
    "-2500 Height home value (microns)\r\n"
    "3600 Focus home value (microns)\r\n"
    "0.2 Height steps per micron\r\n"
    "0.2 Focus steps per micron\r\n"
    "0 Rotation invert\r\n"
    "0 Height invert\r\n"
    "0 Focus invert\r\n"
    "8 Rotation offset steps\r\n"
    "50 Max point gap (microns)\r\n"
    "0 Laser inverted\r\n"
    "1 Manual control enabled\r\n";

// `text` as the whole file at `path`, its folders made first.
inline void WriteText(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// A closed girdle line of `records` points, about 50 microns apart as the densified path is.
inline void WritePath(const std::string& path, int records) {
  RecordWriter writer(path);
  for (int i = 0; i <= records; ++i) {
    double a = 360.0 * (i % records) / records;
    double t = a * M_PI / 180;
    writer.WriteRecordOfNumbers(std::round(3000 + 200 * std::sin(3 * t)),
                                std::round(500 + 120 * std::cos(2 * t)), a);
  }
  writer.Close();
}

inline double Micros(Clock::duration d) {
  return std::chrono::duration<double, std::micro>(d).count();
}

// One line: the count, median, p90, p99 and maximum of `v`, in microseconds.
inline void Report(const char* what, std::vector<double> v) {
  if (v.empty()) return;
  std::sort(v.begin(), v.end());
  std::printf("%-40s n=%-6zu median %7.2f us  p90 %7.2f us  p99 %7.2f us  max %7.2f us\n", what,
              v.size(), v[v.size() / 2], v[v.size() * 9 / 10], v[v.size() * 99 / 100], v.back());
}

}  // namespace gm::bench
