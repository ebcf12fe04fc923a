// Writes records to a text file: each value in its print form, the line ended by CR LF. A
// numeric value is written with a blank (or minus sign) before it and a blank after it, a text
// value unchanged, an empty value as nothing.
#pragma once

#include <cstdio>
#include <initializer_list>
#include <string>

#include "core/loose.h"

namespace gm {

class RecordWriter {
 public:
  // Creates or truncates `path`: path not found (76) or access error (75) when it cannot.
  explicit RecordWriter(const std::string& path);
  ~RecordWriter();  // closes without reporting; call Close() to learn of a failed write
  RecordWriter(const RecordWriter&) = delete;
  RecordWriter& operator=(const RecordWriter&) = delete;

  void WriteRecord(std::initializer_list<Loose> values);
  void WriteRecordOfNumbers(double a, double b, double c);
  // Flushes and closes; disk full (61) or access error (75) when the data did not reach the file.
  void Close();

  const std::string& path() const { return path_; }
  // True once a write did not reach the file (a full disk); Close() then reports it.
  bool failed() const { return failed_; }

 private:
  void Put(const char* text, size_t size);
  // Hands the buffered records to the file.
  void Drain();
  std::string path_;
  std::FILE* file_ = nullptr;
  bool failed_ = false;
  int errno_ = 0;
  // Records gather here and reach the file in blocks of the buffer's size.
  static constexpr size_t kBufferSize = 1 << 16;
  char buffer_[kBufferSize];
  size_t used_ = 0;
};

}  // namespace gm
