// Output files written line by line for tools outside the panel (the port traces, the simulated
// station's marks), whose lost output is said: a write that fails (a full disk, the file size
// limit, a pipe whose reader is gone) is named at once on the standard error stream and at the
// next caption of the status line, the file ends with the line "cut: write failed: REASON" where
// that can still be written (over its last whole lines when the file cannot grow), nothing more
// is written to it, and the process ends with a status that is not 0.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

namespace gm {

struct GuardPage;

class LineOutput {
 public:
  // Opens (creates or truncates) `path`, following a link only by the rule of the files the
  // program replaces (files/replace_file.h) and refusing a named pipe that has no reader
  // instead of waiting for one; raises RuntimeError (PathFileAccessError, naming the file) when
  // it cannot be opened. `what` names it in reports ("the trace"). `closing_line`,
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
    if (text.size() > capacity_ - used_) Flush();
    if (text.size() > capacity_) return WriteNow(text);
    text.copy(buffer_ + used_, text.size());
    used_ += text.size();
    if (page_ && text.back() == '\n') PublishTail();
    if (++writes_unchecked_ == kWritesPerClockRead) FlushWhenDue();
  }
  // The closing line unless the file was cut, everything buffered written, the file closed.
  // Idempotent.
  void Close();
  bool cut() const { return cut_; }
  const std::string& path() const { return path_; }
  int fd() const { return fd_; }

  // The buffer moves into `page` (the memory shared with the guard process), and after every
  // line the page says which bytes are in the file and which complete lines are not yet: a panel
  // killed with them unwritten has them written by its guard.
  void ShareTail(GuardPage* page);
  // While held, buffered lines are kept in the page instead of written (a laser hold-off lets no
  // write to a full pipe or a slow disk come before its latch); released, what was kept is
  // written and the file flushed.
  void HoldWrites() { held_ = true; }
  void ReleaseWrites();

 private:
  static constexpr int kWritesPerClockRead = 64;
  static constexpr size_t kBufferSize = 1 << 16;
  void FlushWhenDue();
  void Flush();
  bool WriteHeldBack();
  void WriteNow(std::string_view text);
  bool WriteAll(const char* bytes, size_t size);
  void Cut(int error);
  void PublishTail();

  std::string what_, path_, closing_line_;
  int fd_ = -1;
  bool cut_ = false;
  long long written_ = 0;  // bytes the file took
  std::string tail_;       // the last of them, to find a line end for the cut line
  std::unique_ptr<char[]> own_buffer_;
  char* buffer_ = nullptr;
  size_t capacity_ = kBufferSize;
  size_t used_ = 0;
  int writes_unchecked_ = 0;
  long long flushed_at_ns_ = 0;  // monotonic clock
  GuardPage* page_ = nullptr;
  bool held_ = false;
  long long deferred_ = 0;  // bytes kept in the page while held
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
