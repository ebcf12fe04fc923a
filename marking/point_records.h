// The polar records of the point file "c:\tesk3d\abc.txt" (radius, height, angle), read one at a
// time, and the check that a whole file is fit for a marking run before anything moves.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "pathdata/record_reader.h"

namespace gm {

struct PolarValues {
  double radius = 0;  // microns
  double height = 0;  // microns
  double angle = 0;   // degrees
};

enum class RecordRead { Record, End, Failed };

// Opens the point file at `path`; on failure null, with the reason in plain words in *problem.
std::unique_ptr<RecordReader> OpenPointFile(const std::string& path, std::string* problem);
// Reads record number `number` (counting from 1). End when only blanks and line ends are left;
// Failed when the record is cut short, holds an item that is not a finite number, or the file
// cannot be read, with the reason in plain words in *problem.
RecordRead ReadPolarRecord(RecordReader& reader, long number, PolarValues* record,
                           std::string* problem);
// Reads the whole file one record at a time (nothing kept), handing each with its number to
// `take`, which may end the reading with a problem of its own. Empty when every record was read
// and taken; else what makes the file unfit: missing, unreadable, empty, a record that is not
// three numbers, or the problem `take` gave. The number of records goes to *records when asked.
std::string ReadEveryRecord(const std::string& path,
                            const std::function<std::string(long, const PolarValues&)>& take,
                            long* records = nullptr);
// ReadEveryRecord with nothing more to check.
std::string PointFileProblem(const std::string& path, long* records = nullptr);
// "point file c:\tesk3d\abc.txt: record N " and `what`.
std::string RecordProblem(long number, const std::string& what);

}  // namespace gm
