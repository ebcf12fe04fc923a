// Record-by-record writing in the print form with CR LF line ends.
#include "core/record_writer.h"

#include <cerrno>
#include <cstring>

#include "platform/file_errors.h"

namespace gm {

RecordWriter::RecordWriter(const std::string& path) : path_(path) {
  file_ = std::fopen(path.c_str(), "wb");
  if (!file_) throw OpenError(path, errno);
  // The records are gathered in buffer_, which goes to the file in whole blocks.
  std::setvbuf(file_, nullptr, _IONBF, 0);
}

RecordWriter::~RecordWriter() {
  if (!file_) return;
  Drain();
  std::fclose(file_);
}

void RecordWriter::Drain() {
  if (used_ > 0 && std::fwrite(buffer_, 1, used_, file_) != used_ && !failed_) {
    failed_ = true;
    errno_ = errno;
  }
  used_ = 0;
}

void RecordWriter::Put(const char* text, size_t size) {
  if (used_ + size > kBufferSize) {
    Drain();
    if (size > kBufferSize) {  // a record longer than the buffer goes straight to the file
      if (std::fwrite(text, 1, size, file_) != size && !failed_) {
        failed_ = true;
        errno_ = errno;
      }
      return;
    }
  }
  std::memcpy(buffer_ + used_, text, size);
  used_ += size;
}

void RecordWriter::WriteRecord(std::initializer_list<Loose> values) {
  std::string line;
  for (const Loose& v : values) line += v.PrintText();
  line += "\r\n";
  Put(line.data(), line.size());
}

void RecordWriter::WriteRecordOfNumbers(double a, double b, double c) {
  const size_t most = 3 * kNumberFormRoom + 2;
  if (used_ + most > kBufferSize) Drain();
  char* end = WritePrintForms(a, b, c, buffer_ + used_);
  end[0] = '\r';
  end[1] = '\n';
  used_ = static_cast<size_t>(end + 2 - buffer_);
}

void RecordWriter::Close() {
  if (!file_) return;
  Drain();
  if (std::fflush(file_) != 0 && !failed_) {
    failed_ = true;
    errno_ = errno;
  }
  if (std::fclose(file_) != 0 && !failed_) {
    failed_ = true;
    errno_ = errno;
  }
  file_ = nullptr;
  if (failed_) throw WriteError(path_, errno_);
}

}  // namespace gm
