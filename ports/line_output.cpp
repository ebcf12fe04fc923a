// Output files whose lost output is said, and the record of what was lost.
#include "ports/line_output.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "files/replace_file.h"
#include "files/runtime_error.h"
#include "guard/guard_page.h"
#include "guard/monotonic_clock.h"

namespace gm {

namespace {

constexpr size_t kTailKept = 512;  // several whole lines, more than one cut line
constexpr long long kFlushIntervalNs = 500000000;

std::vector<LineOutput*>& OpenOutputs() {
  static std::vector<LineOutput*> outputs;
  return outputs;
}
bool g_output_lost = false;
std::string g_lost_to_caption;  // what the next caption of the status line names

// Opens an output file as the files the program replaces are opened: a link is followed only by
// the rule of files/replace_file.h (another user's link is refused, and so is the file it
// leads to), the file it gives is opened without following a link, and nothing is truncated
// before it is known to be a regular file. A named pipe with no reader is refused at once (the
// open does not wait for one); the writes to a pipe or a device block as they always do.
int OpenForWriting(const std::string& path) {
  const std::string file = TrustedEndOfLinks(path);
  const int fd = ::open(file.c_str(),
                        O_WRONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0666);
  if (fd < 0) {
    const int error = errno;
    struct stat st;
    if (error == ENXIO && ::lstat(file.c_str(), &st) == 0 && S_ISFIFO(st.st_mode))
      throw RuntimeError(ErrorCode::PathFileAccessError, path, "a named pipe with no reader");
    if (error == ELOOP)
      throw RuntimeError(ErrorCode::PathFileAccessError, path,
                         "symbolic link not followed: it appeared after the check");
    throw RuntimeError(ErrorCode::PathFileAccessError, path, std::strerror(error));
  }
  struct stat st;
  int error = ::fstat(fd, &st) == 0 ? 0 : errno;
  if (error == 0 && S_ISREG(st.st_mode) && ::ftruncate(fd, 0) != 0) error = errno;
  const int flags = ::fcntl(fd, F_GETFL);
  if (error == 0 && (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0)) error = errno;
  if (error != 0) {
    ::close(fd);
    throw RuntimeError(ErrorCode::PathFileAccessError, path, std::strerror(error));
  }
  return fd;
}

}  // namespace

LineOutput::LineOutput(std::string what, const std::string& path, std::string closing_line)
    : what_(std::move(what)),
      path_(path),
      closing_line_(std::move(closing_line)),
      own_buffer_(new char[kBufferSize]),
      buffer_(own_buffer_.get()) {
  fd_ = OpenForWriting(path);
  OpenOutputs().push_back(this);
}

LineOutput::~LineOutput() {
  Close();
  auto& outputs = OpenOutputs();
  outputs.erase(std::remove(outputs.begin(), outputs.end(), this), outputs.end());
}

void LineOutput::Close() {
  if (fd_ < 0) return;
  held_ = false;
  if (!cut_ && !closing_line_.empty()) Write(closing_line_ + "\n");
  Flush();
  ::close(fd_);
  fd_ = -1;
}

void LineOutput::ShareTail(GuardPage* page) {
  static_assert(GuardPage::kTraceBuffer >= kBufferSize, "the page holds the whole buffer");
  std::memcpy(page->trace_buffer, buffer_, used_);
  page_ = page;
  buffer_ = page->trace_buffer;
  capacity_ = kBufferSize;
  own_buffer_.reset();
  PublishTail();
}

void LineOutput::ReleaseWrites() {
  if (!held_) return;
  held_ = false;
  Flush();
}

void LineOutput::PublishTail() {
  TraceTail tail;
  tail.committed = written_;
  tail.committed_ends_line = tail_.empty() || tail_.back() == '\n';
  tail.deferred = deferred_;
  tail.pending_begin = 0;
  // Only whole lines: the buffer ends with a line end whenever this is called from Write.
  tail.pending_end = cut_ ? 0 : static_cast<int64_t>(used_);
  page_->SetTail(tail);
}

void LineOutput::FlushWhenDue() {
  writes_unchecked_ = 0;
  const long long now = MonotonicClockNs();
  if (now - flushed_at_ns_ < kFlushIntervalNs) return;
  flushed_at_ns_ = now;
  Flush();
}

void LineOutput::Flush() {
  if (cut_) {
    used_ = 0;
    return;
  }
  if (held_ && page_ && static_cast<size_t>(deferred_) + used_ <= GuardPage::kDeferredBuffer) {
    std::memcpy(page_->deferred_bytes + deferred_, buffer_, used_);
    deferred_ += static_cast<long long>(used_);
    used_ = 0;
    PublishTail();
    return;
  }
  if (!WriteHeldBack()) {
    if (page_) PublishTail();
    return;
  }
  if (used_ > 0) {
    // The buffer stays as it is until its bytes are in the file: a panel killed meanwhile leaves
    // them pending for the guard, which writes them at the same place.
    WriteNow(std::string_view(buffer_, used_));
    used_ = 0;
  }
  if (page_) PublishTail();
}

bool LineOutput::WriteHeldBack() {
  if (deferred_ == 0) return true;
  if (!WriteAll(page_->deferred_bytes, static_cast<size_t>(deferred_))) {
    Cut(errno);
    return false;
  }
  deferred_ = 0;
  return true;
}

void LineOutput::WriteNow(std::string_view text) {
  if (!WriteAll(text.data(), text.size())) Cut(errno);
}

bool LineOutput::WriteAll(const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd_, bytes, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // What the file took, kept for the cut line, which must begin where a line does.
    const size_t taken = static_cast<size_t>(n);
    written_ += n;
    if (taken >= kTailKept) {
      tail_.assign(bytes + taken - kTailKept, kTailKept);
    } else {
      tail_.append(bytes, taken);
      if (tail_.size() > kTailKept) tail_.erase(0, tail_.size() - kTailKept);
    }
    bytes += taken;
    size -= taken;
  }
  return true;
}

void LineOutput::Cut(int error) {
  cut_ = true;
  used_ = 0;
  deferred_ = 0;
  g_output_lost = true;
  const std::string reason = std::strerror(error);
  std::fprintf(stderr,
               "girdlemark: %s %s is cut: write failed: %s; nothing more is written to it\n",
               what_.c_str(), path_.c_str(), reason.c_str());
  std::fflush(stderr);
  const std::string said = what_ + " is cut: " + reason;
  g_lost_to_caption = g_lost_to_caption.empty() ? said : g_lost_to_caption + "; " + said;

  const std::string cut_line = "cut: write failed: " + reason + "\n";
  // After what the file took: on a line of its own.
  const bool mid_line = !tail_.empty() && tail_.back() != '\n';
  const std::string appended = (mid_line ? "\n" : "") + cut_line;
  if (WriteAll(appended.data(), appended.size())) return;
  // A regular file that cannot grow (the disk full, the size limit): the cut line takes the
  // place of its last whole lines, in room the file already has.
  struct stat st;
  if (::fstat(fd_, &st) != 0 || !S_ISREG(st.st_mode)) return;
  const long long tail_start = written_ - static_cast<long long>(tail_.size());
  long long end = -1;
  for (size_t i = tail_.size(); i-- > 0;) {
    const long long after = tail_start + static_cast<long long>(i) + 1;
    if (tail_[i] == '\n' && after + static_cast<long long>(cut_line.size()) <= written_) {
      end = after;
      break;
    }
  }
  if (end < 0 && tail_start == 0) end = 0;  // a file shorter than the line: all of it
  if (end < 0 || ::ftruncate(fd_, end) != 0) return;
  ssize_t ignored = ::pwrite(fd_, cut_line.data(), cut_line.size(), end);
  (void)ignored;  // where even this fails, the file is left as it is: the report said it
}

void CloseLineOutputs() {
  for (LineOutput* output : OpenOutputs()) output->Close();
}

bool OutputLost() {
  return g_output_lost;
}

std::string CaptionWithLostOutput(const std::string& caption) {
  if (g_lost_to_caption.empty()) return caption;
  std::string said;
  said.swap(g_lost_to_caption);
  return caption.empty() ? said : caption + " - " + said;
}

void ResetLostOutput() {
  g_output_lost = false;
  g_lost_to_caption.clear();
}

}  // namespace gm
