// The status block: its name, the shared mapping, the sequence lock and the console's requests.
#include "status/status_block.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "files/runtime_folder.h"

namespace gm {

namespace {

void InitialiseBlock(StatusBlock& b) {
  b.magic = kStatusBlockMagic;
  b.layout = kStatusBlockLayout;
  b.size = sizeof(StatusBlock);
}

// Where this process publishes. Constant-initialised (the own block zeroed) before any code runs,
// so that the polls may read it from the start.
struct PublishingState {
  // The block of a process whose shared one could not be made (or before it is): the panel
  // publishes there all the same, at the same cost, and nobody reads it.
  StatusBlock own_block{};
  StatusBlock* shared = nullptr;
  int shared_fd = -1;  // kept open (close-on-exec) for the guard process, which maps it too
  ConsoleStopActions stop_actions;
  uint32_t request_taken = 0;

  // The shared block given up, the own one back to a fresh start.
  void Reset() {
    if (shared) ::munmap(shared, sizeof(StatusBlock));
    shared = nullptr;
    if (shared_fd >= 0) ::close(shared_fd);
    shared_fd = -1;
    own_block.sequence.store(0);
    own_block.stop_requests.store(0);
    own_block.request_sequence.store(0);
    own_block.request_taken.store(0);
    std::memset(static_cast<void*>(&own_block.record), 0, sizeof(StatusRecord));
    InitialiseBlock(own_block);
    stop_actions = {};
    request_taken = 0;
  }
};
PublishingState g_publishing;
StatusBlock& OwnBlock() {
  return g_publishing.own_block;
}
std::string g_path;  // the shared block's, while this process publishes there

StatusBlock* Map(int fd, int prot) {
  void* at = ::mmap(nullptr, sizeof(StatusBlock), prot, MAP_SHARED, fd, 0);
  return at == MAP_FAILED ? nullptr : static_cast<StatusBlock*>(at);
}

}  // namespace

namespace status_block_detail {
std::atomic<uint32_t>* stop_requests = &g_publishing.own_block.stop_requests;
uint32_t stop_requests_seen = 0;
StatusFiller filler = nullptr;

void NoticeStop(bool at_yield) {
  stop_requests_seen = stop_requests->load(std::memory_order_acquire);
  void (*action)() =
      at_yield ? g_publishing.stop_actions.at_yield : g_publishing.stop_actions.between_yields;
  if (action) action();
}

void Publish() {
  StatusWrite write;
  filler(write.record());
}
}  // namespace status_block_detail

std::string StatusBlockPath(const std::string& dir, std::string* why) {
  std::string reason;
  struct stat st;
  std::string path;
  if (::stat(dir.c_str(), &st) != 0) {
    reason = "the program folder " + dir + " cannot be read: " + std::strerror(errno);
  } else {
    const std::string folder = RuntimeFolder(&reason);
    if (!folder.empty())
      path = folder + "/girdlemark-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) +
             "-" + std::to_string(static_cast<unsigned long long>(st.st_ino)) + ".status";
    else
      reason = "no runtime folder of this user's own: " + reason;
  }
  if (why) *why = reason;
  return path;
}

bool OpenStatusBlock(const std::string& dir, std::string* reason) {
  const std::string path = StatusBlockPath(dir, reason);
  if (path.empty()) return false;
  // Only this user can make names in the runtime folder: what stands there is a block a killed
  // panel of this folder left (this one holds the folder's lock), made new so that no console
  // keeps reading the old one's record as this panel's.
  if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
    *reason = "the status block " + path +
              " left by an earlier panel cannot be removed: " + std::strerror(errno);
    return false;
  }
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
  if (fd < 0) {
    *reason = "the status block " + path + " cannot be made: " + std::strerror(errno);
    return false;
  }
  struct stat st;
  bool ok = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid() &&
            ::ftruncate(fd, sizeof(StatusBlock)) == 0;
  StatusBlock* block = ok ? Map(fd, PROT_READ | PROT_WRITE) : nullptr;
  const int saved = errno;
  if (!block) {
    ::close(fd);
    ::unlink(path.c_str());
    *reason = "the status block " + path + " cannot be mapped: " + std::strerror(saved);
    return false;
  }
  if (g_publishing.shared_fd >= 0) ::close(g_publishing.shared_fd);
  g_publishing.shared_fd = fd;
  // A console may read while the header is set: it checks the magic last written.
  block->magic = 0;
  block->layout = kStatusBlockLayout;
  block->size = sizeof(StatusBlock);
  block->sequence.store(0, std::memory_order_relaxed);
  std::memset(static_cast<void*>(&block->record), 0, sizeof(StatusRecord));
  std::atomic_thread_fence(std::memory_order_release);
  block->magic = kStatusBlockMagic;
  // What a console asked before this panel started is not for it.
  g_publishing.request_taken = block->request_sequence.load(std::memory_order_acquire);
  block->request_taken.store(g_publishing.request_taken, std::memory_order_release);
  status_block_detail::stop_requests_seen = block->stop_requests.load(std::memory_order_acquire);
  status_block_detail::stop_requests = &block->stop_requests;
  if (g_publishing.shared) ::munmap(g_publishing.shared, sizeof(StatusBlock));
  // What a guard left about the panel before this one is history from here on.
  block->guard_word.store(0, std::memory_order_relaxed);
  block->guard_latched_unix_ms.store(0, std::memory_order_relaxed);
  g_publishing.shared = block;
  g_path = path;
  block->panel_pid.store(static_cast<int32_t>(::getpid()), std::memory_order_release);
  return true;
}

StatusBlock& PublishedBlock() {
  return g_publishing.shared ? *g_publishing.shared : OwnBlock();
}

void CloseStatusBlock() {
  if (!g_publishing.shared) return;
  g_publishing.shared->panel_pid.store(0, std::memory_order_release);
  // Gone from the name: a console still mapping it sees no panel and looks for the next one.
  if (!g_path.empty()) ::unlink(g_path.c_str());
  g_path.clear();
}

int StatusBlockFd() {
  return g_publishing.shared ? g_publishing.shared_fd : -1;
}

void ResetStatusBlock() {
  g_publishing.Reset();
  g_path.clear();
  status_block_detail::stop_requests = &OwnBlock().stop_requests;
  status_block_detail::stop_requests_seen = 0;
  status_block_detail::filler = nullptr;
}

StatusWrite::StatusWrite() : block_(PublishedBlock()) {
  sequence_ = block_.sequence.load(std::memory_order_relaxed);
  block_.sequence.store(sequence_ + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
}

StatusWrite::~StatusWrite() {
  block_.sequence.store(sequence_ + 2, std::memory_order_release);
}

bool ReadStatusRecord(const StatusBlock& block, StatusRecord* out, int tries) {
  for (int i = 0; i < tries; ++i) {
    const uint32_t before = block.sequence.load(std::memory_order_acquire);
    if (before & 1) {
      ::sched_yield();
      continue;
    }
    std::memcpy(static_cast<void*>(out), &block.record, sizeof(StatusRecord));
    std::atomic_thread_fence(std::memory_order_acquire);
    if (block.sequence.load(std::memory_order_relaxed) == before) return true;
  }
  return false;
}

void SetConsoleStopActions(ConsoleStopActions actions) {
  g_publishing.stop_actions = actions;
}

void DiscardConsoleStop() {
  status_block_detail::stop_requests_seen =
      status_block_detail::stop_requests->load(std::memory_order_acquire);
}

std::string TakeClickRequest() {
  StatusBlock& b = PublishedBlock();
  const uint32_t asked = b.request_sequence.load(std::memory_order_acquire);
  if (asked == g_publishing.request_taken) return {};
  char name[kRequestNameChars];
  std::memcpy(name, b.request_name, sizeof name);
  name[kRequestNameChars - 1] = '\0';
  g_publishing.request_taken = asked;
  b.request_taken.store(asked, std::memory_order_release);
  return name;
}

void SetStatusFiller(StatusFiller filler) {
  status_block_detail::filler = filler;
}

StatusBlockView::~StatusBlockView() {
  Detach();
}

bool StatusBlockView::Attach(const std::string& dir) {
  Detach();
  refusal_.clear();
  const std::string path = StatusBlockPath(dir);
  if (path.empty()) return false;
  // Never through a link, never a pipe's open that waits.
  const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ELOOP) refusal_ = "the status block " + path + " is a symbolic link: not read";
    return false;
  }
  struct stat st;
  StatusBlock* block = nullptr;
  if (::fstat(fd, &st) != 0)
    refusal_ = "the status block " + path + " cannot be read: " + std::strerror(errno);
  else if (!S_ISREG(st.st_mode))
    refusal_ = "the status block " + path + " is not a regular file: not read";
  else if (st.st_uid != ::geteuid())
    refusal_ = "the status block " + path + " belongs to user " + std::to_string(st.st_uid) +
               ", not to this user (" + std::to_string(::geteuid()) + "): not read";
  else if (static_cast<size_t>(st.st_size) == sizeof(StatusBlock))
    block = Map(fd, PROT_READ | PROT_WRITE);
  ::close(fd);
  if (!block) return false;
  if (block->magic != kStatusBlockMagic || block->layout != kStatusBlockLayout ||
      block->size != sizeof(StatusBlock)) {
    ::munmap(block, sizeof(StatusBlock));
    return false;
  }
  block_ = block;
  return true;
}

void StatusBlockView::Detach() {
  if (block_) ::munmap(block_, sizeof(StatusBlock));
  block_ = nullptr;
}

namespace {
// The program a panel runs: girdlemark, or what GIRDLEMARK_PANEL_PROGRAM names (a benchmark that
// publishes as the panel does; the console trusts only its own user's blocks either way).
bool RunsThePanel(pid_t pid) {
  if (IsGirdlemarkProcess(pid)) return true;
  const char* other = std::getenv("GIRDLEMARK_PANEL_PROGRAM");
  if (!other || !*other) return false;
  char target[4096];
  const std::string link = "/proc/" + std::to_string(pid) + "/exe";
  const ssize_t length = ::readlink(link.c_str(), target, sizeof target - 1);
  if (length <= 0) return false;
  const std::string path(target, static_cast<size_t>(length));
  const std::string name = path.substr(path.rfind('/') + 1);
  return name == other;
}
}  // namespace

pid_t StatusBlockView::LivePanel() const {
  if (!block_) return 0;
  const pid_t pid = block_->panel_pid.load(std::memory_order_acquire);
  if (pid <= 0) return 0;
  if (::kill(pid, 0) != 0 && errno != EPERM) return 0;
  if (!RunsThePanel(pid)) {
    refusal_ = "the status block names process " + std::to_string(pid) +
               ", which is not a girdlemark: not shown";
    return 0;
  }
  refusal_.clear();
  return pid;
}

void StatusBlockView::AskStop() {
  if (block_) block_->stop_requests.fetch_add(1, std::memory_order_release);
}

uint32_t StatusBlockView::AskClick(const std::string& name) {
  if (!block_) return 0;
  std::memset(block_->request_name, 0, kRequestNameChars);
  std::memcpy(block_->request_name, name.data(), std::min(name.size(), kRequestNameChars - 1));
  return block_->request_sequence.fetch_add(1, std::memory_order_release) + 1;
}

}  // namespace gm
