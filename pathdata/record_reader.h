// Reads a file of three-number records (the point files, the station's marks file) one record at
// a time, so that a path of any length streams through in constant memory. A record that is not
// three numbers is reported with the file, the record's number and its line.
#pragma once

#include <string>

#include "core/item_reader.h"

namespace gm {

class RecordReader {
 public:
  // `what` names the file in reports ("Point file", "Marks file"). A missing file is file not
  // found (53) and a missing folder path not found (76), both in plain words.
  RecordReader(const std::string& path, const std::string& what);

  // The next record; false when only blanks and line ends are left. Fewer than three numbers is
  // input past end of file (62), an item that is not a number type mismatch (13); both name the
  // file, the record and its line.
  bool Next(double* a, double* b, double* c);

  long records() const { return records_; }          // records read so far
  long record_line() const { return record_line_; }  // line the last record began on
  const std::string& path() const { return reader_.path(); }

 private:
  // The next number; false at the end of the file, which only the first number of a record may
  // meet.
  bool ReadNumber(int index, double* value);
  ItemReader reader_;
  std::string what_;
  long records_ = 0;
  long record_line_ = 0;
};

}  // namespace gm
