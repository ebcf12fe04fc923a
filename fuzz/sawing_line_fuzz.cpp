// The sawing-line import on a fuzzed planning export. Every point it writes must come back from
// the first point file as three whole numbers of microns that fit a 32-bit coordinate, as many as
// the import counted; the checked import of the marking pipeline must agree or raise. The bytes
// are also taken as one item by the entry reader.
#include <cmath>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "pathdata/record_reader.h"
#include "pathdata/sawing_line.h"

namespace {

bool WholeCoordinate(double v) {
  return std::isfinite(v) && v == std::floor(v) && v >= INT32_MIN && v <= INT32_MAX;
}

long CheckPoints(const std::string& abc1) {
  gm::RecordReader in(abc1, "Point file");
  long records = 0;
  for (double x, y, z; in.Next(&x, &y, &z);) {
    if (!WholeCoordinate(x) || !WholeCoordinate(y) || !WholeCoordinate(z))
      gm::fuzz::Finding("the import wrote a point that is not whole microns in range");
    ++records;
  }
  return records;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string folder = gm::fuzz::Scratch();
  const std::string export_path = folder + "/plane1.osf";
  const std::string abc1 = folder + "/abc1.txt", checked = folder + "/abc1-checked.txt";
  gm::fuzz::RemoveFile(abc1);
  gm::fuzz::RemoveFile(checked);
  gm::fuzz::PutFile(export_path, data, size);

  gm::SawingLineImport report;
  long points = -1;
  if (gm::fuzz::Expect([&] { points = gm::ImportSawingLine(export_path, abc1, &report); })) {
    if (points != report.points) gm::fuzz::Finding("the import's count and report differ");
    long records = -1;
    if (!gm::fuzz::Expect([&] { records = CheckPoints(abc1); }))
      gm::fuzz::Finding("the first point file the import wrote does not read back");
    if (records != points)
      gm::fuzz::Finding("the import counted " + std::to_string(points) + " points but wrote " +
                        std::to_string(records));
    long checked_points = -1;
    bool accepted = gm::fuzz::Expect(
        [&] { checked_points = gm::ImportSawingLineChecked(export_path, checked); });
    if (accepted && (checked_points != points || report.rejected != 0))
      gm::fuzz::Finding("the checked import accepted an export the plain import did not");
    if (!accepted && points > 0 && report.rejected == 0)
      gm::fuzz::Finding("the checked import refused an export whose every entry gave a point");
  }

  const std::string item(reinterpret_cast<const char*>(data), size);
  for (bool ends_the_export : {false, true})
    gm::fuzz::Expect([&] { gm::ReadSawingLineEntry(item, ends_the_export); });
  return 0;
}
