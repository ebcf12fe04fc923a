// Output files written line by line for tools outside the panel (the port traces, the simulated
// station's marks), whose lost output is said: a write that fails (a full disk, the file size
// limit, a pipe whose reader is gone) is named at once on the standard error stream and at the
// next caption of the status line, the file ends with the line "cut: write failed: REASON" where
// that can still be written (over its last whole lines when the file cannot grow), nothing more
// is written to it, and the process ends with a status that is not 0.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace gm {

class LineOutput {
 public:
  // Opens (creates or truncates) `path`; raises RuntimeError (PathFileAccessError, naming the
  // file) when it cannot be opened. `what` names it in reports ("the trace"). `closing_line`,
  // when not empty, ends a file that was written completely.
  LineOutput(std::string what, const std::string& path, std::string closing_line = {});
  ~LineOutput();  // Close()
  LineOutput(const LineOutput&) = delete;
  LineOutput& operator=(const LineOutput&) = delete;

  // Buffers `text` (whole lines, line ends included by the caller); dropped once the file is cut.
  // What is buffered goes to the file when the buffer is full, and about twice a second while
  // lines come, so that a failure is found soon and a reader of the file keeps up.
  void Write(std::string_view text) {
    if (cut_ || fd_ < 0) return;
    if (text.size() > sizeof buffer_ - used_) Flush();
    if (text.size() > sizeof buffer_) return WriteNow(text);
    text.copy(buffer_ + used_, text.size());
    used_ += text.size();
    if (++writes_unchecked_ == kWritesPerClockRead) FlushWhenDue();
  }
  // The closing line unless the file was cut, everything buffered written, the file closed.
  // Idempotent.
  void Close();
  bool cut() const { return cut_; }
  const std::string& path() const { return path_; }

 private:
  static constexpr int kWritesPerClockRead = 64;
  void FlushWhenDue();
  void Flush();
  void WriteNow(std::string_view text);
  bool WriteAll(const char* bytes, size_t size);
  void Cut(int error);

  std::string what_, path_, closing_line_;
  int fd_ = -1;
  bool cut_ = false;
  long long written_ = 0;  // bytes the file took
  std::string tail_;       // the last of them, to find a line end for the cut line
  size_t used_ = 0;
  int writes_unchecked_ = 0;
  long long flushed_at_ns_ = 0;  // monotonic clock
  char buffer_[1 << 16];
};

// Every open LineOutput closed as Close() does (the end of the process).
void CloseLineOutputs();
// Whether any output file was cut in this process.
bool OutputLost();
// The status line's next caption: `caption` with the outputs cut since the last caption named
// after it ("CAPTION - the trace is cut: No space left on device"); `caption` itself when none.
std::string CaptionWithLostOutput(const std::string& caption);
// Back to the state of a new process (for tests): nothing lost, nothing to say.
void ResetLostOutput();

}  // namespace gm
