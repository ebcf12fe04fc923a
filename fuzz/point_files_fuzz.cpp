// The point-file readers on a fuzzed file: DensifyPath reads it as the first point file,
// ConvertToPolar as the second, and the marking run's check and record reader as the polar file.
// What the two conversions write must itself be fit: the densified file converts (unless a radius
// is beyond the number range), and the polar file it gives passes the marking run's check with as
// many records as it holds lines.
#include <cstdio>
#include <memory>
#include <string>

#include "core/loose.h"
#include "fuzz_support.h"
#include "marking/point_records.h"
#include "pathdata/point_files.h"

namespace {

// DensifyPath refuses a path of more than 20 million points, but one just within that bound takes
// many seconds to write (a coordinate of 2e9 microns with the shipped gap of 100 asks for 2e7
// points). The largest point gap here keeps every file of a few kilobytes below about 2e5
// inserted points, so that the fuzzer reaches the rest of the readers instead of waiting there.
const double kMaxPointGap = 1e7;

long Lines(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return -1;
  long lines = 0;
  for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) lines += c == '\n';
  std::fclose(f);
  return lines;
}

// The marking run's record reader over the whole file, as the run reads it.
void ReadAllRecords(const std::string& path, size_t size) {
  std::string problem;
  std::unique_ptr<gm::RecordReader> reader = gm::OpenPointFile(path, &problem);
  if (!reader) {
    if (problem.empty()) gm::fuzz::Finding("a point file not opened, and no reason given");
    return;
  }
  gm::PolarValues record;
  for (long number = 1;; ++number) {
    if (static_cast<size_t>(number) > size + 1) gm::fuzz::Finding("the record reader never ends");
    gm::RecordRead read = gm::ReadPolarRecord(*reader, number, &record, &problem);
    if (read == gm::RecordRead::End) return;
    if (read == gm::RecordRead::Failed) {
      if (problem.empty()) gm::fuzz::Finding("a record failed, and no reason given");
      return;
    }
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = gm::fuzz::Scratch();
  const std::string input = folder + "/input.txt";
  const std::string abc3 = folder + "/abc3.txt", abc = folder + "/abc.txt";
  const std::string direct = folder + "/abc-direct.txt";
  for (const std::string* path : {&abc3, &abc, &direct}) gm::fuzz::RemoveFile(*path);
  gm::fuzz::PutFile(input, data, size);

  if (gm::fuzz::Expect([&] { gm::DensifyPath(input, abc3, gm::Loose::Real(kMaxPointGap)); })) {
    // A point too far from the axis for its radius to be a number is refused (overflow); every
    // other densified file converts.
    bool converted = false;
    try {
      gm::ConvertToPolar(abc3, abc);
      converted = true;
    } catch (const gm::RuntimeError& e) {
      if (e.code() != gm::ErrorCode::Overflow)
        gm::fuzz::Finding("the densified point file does not convert: " + e.Report());
    }
    if (converted) {
      std::string problem = gm::PointFileProblem(abc);
      if (!problem.empty()) gm::fuzz::Finding("the converted polar file is unfit: " + problem);
      if (Lines(abc) != Lines(abc3)) gm::fuzz::Finding("the polar file lost records");
    }
  }
  gm::fuzz::Expect([&] { gm::ConvertToPolar(input, direct); });
  gm::fuzz::Expect([&] { gm::PointFileProblem(input); });
  gm::fuzz::Expect([&] { ReadAllRecords(input, size); });
  return 0;
}
