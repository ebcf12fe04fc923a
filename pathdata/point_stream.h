// The stages of the marking-data pipeline, passing points on one at a time as they come, so a
// path of any length runs in constant memory: a point file being written, the polar conversion
// into its file, a tee to two stages, and the densifier that fills in points and closes the loop.
#pragma once

#include <memory>
#include <string>

#include "core/loose.h"
#include "core/record_writer.h"
#include "pathdata/path_records.h"

namespace gm {

class PointSink {
 public:
  virtual ~PointSink() = default;
  virtual void Take(const CartesianPoint& p) = 0;
};

// Writes each point as a record of the point file `path`, replacing it whole; reports name it. A
// failed write (a full disk) is reported at the record it happened, Finish() and Commit() report
// one of the last records. Without Commit() the old file stays.
class PointFileSink : public PointSink {
 public:
  explicit PointFileSink(const std::string& path);
  void Take(const CartesianPoint& p) override;
  // The whole file on the disk, not yet in place: the point files of one conversion are all
  // finished before the first replaces its old file.
  void Finish();
  void Commit();

 protected:
  void Write(double a, double b, double c) {
    writer_->WriteRecordOfNumbers(a, b, c);
    if (writer_->failed()) Finish();
  }

 private:
  // Runs a step of the writer, its failure reported as one of this point file.
  void Reporting(void (RecordWriter::*step)());
  std::unique_ptr<RecordWriter> writer_;
  std::string path_;
};

// Writes the polar record of each point. A point too far from the axis for its radius to be a
// number (beyond about 1e154 microns) is refused as overflow (6), naming its record of `source`.
class PolarFileSink : public PointFileSink {
 public:
  PolarFileSink(const std::string& path, const std::string& source)
      : PointFileSink(path), source_(source) {}
  void Take(const CartesianPoint& p) override;

 private:
  std::string source_;
  long taken_ = 0;
};

// Passes every point to two stages.
class TeeSink : public PointSink {
 public:
  TeeSink(PointSink& first, PointSink& second) : first_(first), second_(second) {}
  void Take(const CartesianPoint& p) override {
    first_.Take(p);
    second_.Take(p);
  }

 private:
  PointSink& first_;
  PointSink& second_;
};

// Passes on each point it takes, with the points inserted wherever neighbours are more than
// MaxPointGap apart on one coordinate; Finish() adds the closing segment and the first point
// again. Points taken are passed on unchanged, only inserted points are rounded. Reports name the
// records (counted from 1 in the order taken) of `source`.
//
// A path that would grow beyond kMostDensifiedPoints is refused (overflow, 6) before the segment
// that would take it there is written: no stone's girdle needs that many, and such a path comes
// from a coordinate or a MaxPointGap that is wrong (two points 2e9 microns apart at a gap of 1
// would ask for 2e9 points, hours of writing and some 60 GB).
class Densifier : public PointSink {
 public:
  static constexpr long kMostDensifiedPoints = 20000000;

  // MaxPointGap not a number: type mismatch (13).
  Densifier(const Loose& max_point_gap, PointSink& out, const std::string& source);
  void Take(const CartesianPoint& p) override;
  // No point taken: input past end of file (62), "<source> holds no point".
  void Finish();

 private:
  void Insert(const CartesianPoint& a, const CartesianPoint& b, long from, long to);
  void Pass(const CartesianPoint& p);
  Loose max_point_gap_;
  PointSink& out_;
  std::string source_;
  double limit_ = 0;
  bool divisor_is_zero_ = false;
  long taken_ = 0;
  long passed_on_ = 0;
  CartesianPoint first_, current_;
};

}  // namespace gm
