// The pipeline stages: point and polar file writers, the tee and the densifier.
#include "pathdata/point_stream.h"

#include <cmath>

#include "core/number_forms.h"
#include "files/runtime_error.h"
#include "pathdata/file_checks.h"
#include "pathdata/point_files.h"

namespace gm {

namespace {
std::string ValueText(const Loose& v) {
  return v.IsEmpty() ? std::string("(empty)") : v.LabelText();
}
}  // namespace

PointFileSink::PointFileSink(const std::string& path) : path_(path) {
  RequireFolderFor(path, "point file");
  try {
    writer_ = std::make_unique<RecordWriter>(path);
  } catch (const RuntimeError& e) {
    throw WithContext(e, "Cannot write point file " + path);
  }
}

void PointFileSink::Take(const CartesianPoint& p) {
  Write(p.x, p.y, p.z);
}

void PointFileSink::Finish() {
  Reporting(&RecordWriter::Finish);
}

void PointFileSink::Commit() {
  Reporting(&RecordWriter::Close);
}

void PointFileSink::Reporting(void (RecordWriter::*step)()) {
  try {
    (*writer_.*step)();
  } catch (const RuntimeError& e) {
    throw WithContext(e, "Cannot write point file " + path_);
  }
}

void PolarFileSink::Take(const CartesianPoint& p) {
  ++taken_;
  PolarRecord r = ToPolar(p);
  if (!std::isfinite(r.radius))
    throw RuntimeError(ErrorCode::Overflow, source_,
                       "Point file " + source_ + ", record " + std::to_string(taken_) +
                           ": the point (" + LabelForm(p.x) + ", " + LabelForm(p.y) + ", " +
                           LabelForm(p.z) + ") lies too far from the axis for a radius");
  Write(r.radius, r.height, r.angle);
}

Densifier::Densifier(const Loose& max_point_gap, PointSink& out, const std::string& source)
    : max_point_gap_(max_point_gap), out_(out), source_(source) {
  try {
    limit_ = max_point_gap.ToDouble();
  } catch (const RuntimeError& e) {
    throw RuntimeError(e.code(), source,
                       "MaxPointGap (parameter 14, the largest point gap) is not a number: \"" +
                           ValueText(max_point_gap) + "\"; cannot densify " + source);
  }
  divisor_is_zero_ = RoundHalfEven(limit_) == 0.0;
}

void Densifier::Take(const CartesianPoint& p) {
  if (++taken_ == 1) {
    first_ = current_ = p;
    return;
  }
  Pass(current_);
  Insert(current_, p, taken_ - 1, taken_);
  current_ = p;
}

void Densifier::Finish() {
  if (taken_ == 0)
    throw RuntimeError(ErrorCode::InputPastEndOfFile, source_,
                       "Point file " + source_ + " holds no point");
  Pass(current_);
  // The closing segment back to the start, then the start once more: the loop is closed.
  Insert(current_, first_, taken_, 1);
  Pass(first_);
}

void Densifier::Pass(const CartesianPoint& p) {
  if (++passed_on_ > kMostDensifiedPoints)
    throw RuntimeError(ErrorCode::Overflow, source_,
                       "The densified path of " + source_ + " grows beyond " +
                           std::to_string(kMostDensifiedPoints) + " points at record " +
                           std::to_string(taken_) +
                           "; check the coordinates and the largest point gap (parameter 14)");
  out_.Take(p);
}

void Densifier::Insert(const CartesianPoint& a, const CartesianPoint& b, long from, long to) {
  // The gap is the largest single-coordinate difference, not the straight-line distance.
  double gap = std::fabs(b.x - a.x);
  if (std::fabs(b.y - a.y) > gap) gap = std::fabs(b.y - a.y);
  if (std::fabs(b.z - a.z) > gap) gap = std::fabs(b.z - a.z);
  if (!(gap > limit_)) return;
  // Where the segment lies, for the reports below.
  auto where = [&] {
    return " between records " + std::to_string(from) + " and " + std::to_string(to) + " of " +
           source_;
  };
  if (divisor_is_zero_)
    throw RuntimeError(ErrorCode::DivisionByZero, source_,
                       "MaxPointGap " + ValueText(max_point_gap_) + " rounds to 0, so the gap of " +
                           LabelForm(gap) + " microns" + where() +
                           " cannot be divided; set the largest point gap (parameter 14) to 1 "
                           "or more");
  // n = gap \ MaxPointGap, the integer division of IntDiv: both rounded half to even to 32-bit
  // whole numbers (overflow when one does not fit), the quotient truncated. The divisor is not 0
  // here and the gap not negative, so the quotient always fits.
  long n;
  try {
    n = static_cast<long>(ToInt32Checked(gap) / max_point_gap_.ToInt32());
  } catch (const RuntimeError& e) {
    throw RuntimeError(e.code(), source_,
                       "The gap of " + LabelForm(gap) + " microns" + where() +
                           " is too large to divide by MaxPointGap " + ValueText(max_point_gap_));
  }
  // A count below 1 (a negative MaxPointGap) inserts nothing. The n points split the segment
  // into n + 1 equal parts before rounding; + 0.0 writes a rounded -0 as the 0 it prints as.
  // Counted as points of the densified path: those passed on, these n, the rest of the path at
  // least one more each, and the first point again.
  if (n > 0 && static_cast<double>(passed_on_) + static_cast<double>(n) + 2 > kMostDensifiedPoints)
    throw RuntimeError(ErrorCode::Overflow, source_,
                       "The gap of " + LabelForm(gap) + " microns" + where() + " asks for " +
                           std::to_string(n) + " inserted points at MaxPointGap " +
                           ValueText(max_point_gap_) + ", more than a path may hold (" +
                           std::to_string(kMostDensifiedPoints) +
                           " points); check the coordinates and the largest point gap "
                           "(parameter 14)");
  double parts = 1.0 + static_cast<double>(n);
  for (long i = 1; i <= n; ++i) {
    double step = static_cast<double>(i);
    Pass(CartesianPoint{RoundHalfEven(a.x + ((b.x - a.x) * step) / parts) + 0.0,
                        RoundHalfEven(a.y + ((b.y - a.y) * step) / parts) + 0.0,
                        RoundHalfEven(a.z + ((b.z - a.z) * step) / parts) + 0.0});
  }
}

}  // namespace gm
