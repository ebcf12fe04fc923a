// DensifyPath and ConvertToPolar: abc1.txt -> abc3.txt -> abc.txt, one record at a time.
#include "pathdata/point_files.h"

#include <cmath>

#include "core/machine_state.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "pathdata/point_stream.h"
#include "pathdata/record_reader.h"

namespace gm {

namespace {

const char kPointFile[] = "Point file";

// Feeds every record of a point file to `out`.
void ReadPoints(RecordReader& in, PointSink& out) {
  CartesianPoint p;
  while (in.Next(&p.x, &p.y, &p.z)) out.Take(p);
}

}  // namespace

void DensifyPath(const std::string& abc1_path, const std::string& abc3_path,
                 const Loose& max_point_gap) {
  RecordReader in(abc1_path, kPointFile);
  PointFileSink out(abc3_path);
  Densifier densifier(max_point_gap, out, abc1_path);
  ReadPoints(in, densifier);
  densifier.Finish();
  out.Commit();
}

PolarRecord ToPolar(const CartesianPoint& p) {
  PolarRecord r;
  r.radius = RoundHalfEven(std::sqrt(p.x * p.x + p.z * p.z), 2);
  r.height = RoundHalfEven(p.y, 2);
  double a;
  if (p.x != 0) {
    // The conversion to degrees uses 3.14, not pi: 57.3248 degrees per radian.
    a = std::atan(p.z / p.x) * 180 / 3.14;
    if (p.x < 0) a = a + 180;
  } else {
    a = p.z > 0 ? 90 : 270;  // z = 0 on the axis also gives 270
  }
  if (a < 0) a = a + 360;
  if (a > 360) a = a - 360;
  r.angle = RoundHalfEven(a, 2);
  return r;
}

void ConvertToPolar(const std::string& abc3_path, const std::string& abc_path) {
  RecordReader in(abc3_path, kPointFile);
  PolarFileSink out(abc_path, abc3_path);
  ReadPoints(in, out);
  if (in.records() == 0)
    throw RuntimeError(ErrorCode::InputPastEndOfFile, abc3_path,
                       "Point file " + abc3_path + " holds no point");
  out.Commit();
}

void DensifyPath() {
  DensifyPath(MapWindowsPath(kAbc1Path), MapWindowsPath(kAbc3Path), Machine().MaxPointGap);
}

void ConvertToPolar() {
  ConvertToPolar(MapWindowsPath(kAbc3Path), MapWindowsPath(kAbcPath));
}

}  // namespace gm
