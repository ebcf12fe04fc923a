// Shared by the record-pause benchmarks: the test path they mark and how they print the figures.
#pragma once

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "core/record_writer.h"

namespace gm::bench {

using Clock = std::chrono::steady_clock;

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
