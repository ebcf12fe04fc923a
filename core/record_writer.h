// Writes records to a text file: each value in its print form, the line ended by CR LF. A
// numeric value is written with a blank (or minus sign) before it and a blank after it, a text
// value unchanged, an empty value as nothing. The file is written whole: it replaces the old one
// only once complete (see files/replace_file.h).
#pragma once

#include <initializer_list>
#include <string>

#include "core/loose.h"
#include "files/replace_file.h"

namespace gm {

class RecordWriter {
 public:
  // Starts the new file for `path`: path not found (76) or access error (75) when it cannot.
  explicit RecordWriter(const std::string& path);
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  void WriteRecord(std::initializer_list<Loose> values);
  void WriteRecordOfNumbers(double a, double b, double c);
  // Puts the records on the disk without replacing `path` yet: disk full (61) or access error
  // (75) when they did not all reach it. For files replaced together, finished first.
  void Finish();
  // Finishes and replaces `path` with the new file. Without it the old file stays.
  void Close();

  const std::string& path() const { return file_.target(); }
  // True once a write did not reach the file (a full disk); Finish() then reports it.
  bool failed() const { return file_.failed(); }

 private:
  ReplacementFile file_;
};

}  // namespace gm
