// The status block: its name, the shared mapping, the sequence lock and the console's requests.
#include "platform/status_block.h"

#include <fcntl.h>
#include <sched.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace gm {

namespace {

// The block of a process whose shared one could not be made (or before it is): the panel
// publishes there all the same, at the same cost, and nobody reads it.
// Zero-initialised before any code runs, so that the polls may read it from the start.
StatusBlock g_own_block;
StatusBlock& OwnBlock() {
  return g_own_block;
}

StatusBlock* g_shared = nullptr;
int g_shared_fd = -1;  // kept open (close-on-exec) for the guard process, which maps it too
std::string g_name;    // the shared block's, while this process publishes there
ConsoleStopActions g_stop_actions;
uint32_t g_request_taken = 0;

void InitialiseBlock(StatusBlock& b) {
  b.magic = kStatusBlockMagic;
  b.layout = kStatusBlockLayout;
  b.size = sizeof(StatusBlock);
}

StatusBlock* Map(int fd, int prot) {
  void* at = ::mmap(nullptr, sizeof(StatusBlock), prot, MAP_SHARED, fd, 0);
  return at == MAP_FAILED ? nullptr : static_cast<StatusBlock*>(at);
}

}  // namespace

namespace status_block_detail {
// Points at a real counter from static initialisation on, since the inline polls dereference it
// without a null check.
std::atomic<uint32_t>* stop_requests = &g_own_block.stop_requests;
uint32_t stop_requests_seen = 0;
StatusFiller filler = nullptr;

// Records the count before the action runs, so an action that polls again finds nothing new.
// Several STOPs between two looks become one action: with 3 seen and the counter at 5, there is
// one call and 5 is seen.
void NoticeStop(bool at_yield) {
  stop_requests_seen = stop_requests->load(std::memory_order_acquire);
  void (*action)() = at_yield ? g_stop_actions.at_yield : g_stop_actions.between_yields;
  if (action) action();
}

void Publish() {
  StatusWrite write;
  filler(write.record());
}
}  // namespace status_block_detail

std::string StatusBlockName(const std::string& dir) {
  struct stat st;
  if (::stat(dir.c_str(), &st) != 0) return {};
  return "/girdlemark-" + std::to_string(static_cast<unsigned long long>(st.st_dev)) + "-" +
         std::to_string(static_cast<unsigned long long>(st.st_ino));
}

bool OpenStatusBlock(const std::string& dir, std::string* reason) {
  const std::string name = StatusBlockName(dir);
  if (name.empty()) {
    *reason = "the program folder " + dir + " cannot be read: " + std::strerror(errno);
    return false;
  }
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) {
    *reason = "shm_open " + name + ": " + std::strerror(errno);
    return false;
  }
  struct stat st;
  // Only a block of this user's, of this layout's size: another one is made over.
  bool ok = ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid();
  if (ok && static_cast<size_t>(st.st_size) != sizeof(StatusBlock))
    ok = ::ftruncate(fd, 0) == 0 && ::ftruncate(fd, sizeof(StatusBlock)) == 0;
  StatusBlock* block = ok ? Map(fd, PROT_READ | PROT_WRITE) : nullptr;
  const int saved = errno;
  if (!block) {
    ::close(fd);
    *reason = "the status block " + name + " cannot be mapped: " + std::strerror(saved);
    return false;
  }
  if (g_shared_fd >= 0) ::close(g_shared_fd);
  g_shared_fd = fd;
  // A console may read while the header is set: it checks the magic last written.
  block->magic = 0;
  block->layout = kStatusBlockLayout;
  block->size = sizeof(StatusBlock);
  block->sequence.store(0, std::memory_order_relaxed);
  std::memset(static_cast<void*>(&block->record), 0, sizeof(StatusRecord));
  std::atomic_thread_fence(std::memory_order_release);
  block->magic = kStatusBlockMagic;
  // What a console asked before this panel started is not for it.
  g_request_taken = block->request_sequence.load(std::memory_order_acquire);
  block->request_taken.store(g_request_taken, std::memory_order_release);
  status_block_detail::stop_requests_seen = block->stop_requests.load(std::memory_order_acquire);
  status_block_detail::stop_requests = &block->stop_requests;
  // What a guard left about the panel before this one is history from here on.
  block->guard_word.store(0, std::memory_order_relaxed);
  block->guard_latched_unix_ms.store(0, std::memory_order_relaxed);
  g_shared = block;
  g_name = name;
  block->panel_pid.store(static_cast<int32_t>(::getpid()), std::memory_order_release);
  return true;
}

StatusBlock& PublishedBlock() {
  return g_shared ? *g_shared : OwnBlock();
}

void CloseStatusBlock() {
  if (!g_shared) return;
  g_shared->panel_pid.store(0, std::memory_order_release);
  // Gone from the name: a console still mapping it sees no panel and looks for the next one.
  if (!g_name.empty()) ::shm_unlink(g_name.c_str());
  g_name.clear();
}

int StatusBlockFd() {
  return g_shared ? g_shared_fd : -1;
}

void ResetStatusBlock() {
  if (g_shared) ::munmap(g_shared, sizeof(StatusBlock));
  g_shared = nullptr;
  if (g_shared_fd >= 0) ::close(g_shared_fd);
  g_shared_fd = -1;
  g_name.clear();
  StatusBlock& own = OwnBlock();
  own.sequence.store(0);
  own.stop_requests.store(0);
  own.request_sequence.store(0);
  own.request_taken.store(0);
  std::memset(static_cast<void*>(&own.record), 0, sizeof(StatusRecord));
  InitialiseBlock(own);
  status_block_detail::stop_requests = &own.stop_requests;
  status_block_detail::stop_requests_seen = 0;
  status_block_detail::filler = nullptr;
  g_stop_actions = {};
  g_request_taken = 0;
}

// Assumes one writer at a time: the sequence is loaded and stored, not incremented atomically.
// From 6 it goes to 7 here and to 8 in the destructor. The fence keeps the record's new bytes from
// being seen ahead of the odd value.
StatusWrite::StatusWrite() : block_(PublishedBlock()) {
  sequence_ = block_.sequence.load(std::memory_order_relaxed);
  block_.sequence.store(sequence_ + 1, std::memory_order_relaxed);
  std::atomic_thread_fence(std::memory_order_release);
}

StatusWrite::~StatusWrite() {
  block_.sequence.store(sequence_ + 2, std::memory_order_release);
}

// A copy counts only if the sequence was even and the same before and after: 6 and then 8 means a
// write came between, and the copy is repeated. A look that finds it odd uses up a try too. On
// false, `out` may hold a mixed copy.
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
  g_stop_actions = actions;
}

void DiscardConsoleStop() {
  status_block_detail::stop_requests_seen =
      status_block_detail::stop_requests->load(std::memory_order_acquire);
}

// Only the newest request is seen: with 4 taken and the counter at 6, the slot's one name is
// returned and 6 is marked taken. Testing for inequality, not for greater, keeps this working when
// the counter wraps.
std::string TakeClickRequest() {
  StatusBlock& b = PublishedBlock();
  const uint32_t asked = b.request_sequence.load(std::memory_order_acquire);
  if (asked == g_request_taken) return {};
  char name[kRequestNameChars];
  std::memcpy(name, b.request_name, sizeof name);
  // The slot is shared memory that another process writes, so the terminator is set here before a
  // string is built from it.
  name[kRequestNameChars - 1] = '\0';
  g_request_taken = asked;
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
  const std::string name = StatusBlockName(dir);
  if (name.empty()) return false;
  const int fd = ::shm_open(name.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW, 0);
  if (fd < 0) return false;
  struct stat st;
  StatusBlock* block = nullptr;
  // The size is checked before the block is read, since touching mapped pages beyond the object's
  // end raises SIGBUS.
  if (::fstat(fd, &st) == 0 && static_cast<size_t>(st.st_size) == sizeof(StatusBlock))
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

pid_t StatusBlockView::LivePanel() const {
  if (!block_) return 0;
  const pid_t pid = block_->panel_pid.load(std::memory_order_acquire);
  if (pid <= 0) return 0;
  // Signal 0 sends nothing and only tests that the process exists; EPERM means it does, but under
  // another user.
  return ::kill(pid, 0) == 0 || errno == EPERM ? pid : 0;
}

void StatusBlockView::AskStop() {
  if (block_) block_->stop_requests.fetch_add(1, std::memory_order_release);
}

// Names are cut to 31 characters, and the cleared buffer supplies the terminator. fetch_add gives
// the old count, so 1 is added: the result is the value request_taken gets if the panel takes this
// request. Without a block it is 0.
uint32_t StatusBlockView::AskClick(const std::string& name) {
  if (!block_) return 0;
  std::memset(block_->request_name, 0, kRequestNameChars);
  std::memcpy(block_->request_name, name.data(), std::min(name.size(), kRequestNameChars - 1));
  return block_->request_sequence.fetch_add(1, std::memory_order_release) + 1;
}

}  // namespace gm
