// The shared page's words and its memory file.
#include "platform/guard_page.h"

#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

namespace gm {

namespace {
constexpr int kLaserBit = 64;
}  // namespace

// Puts a whole latch pass into one 64-bit word, so that a single atomic store publishes it and no
// reader sees half a pass. Only the low 16 bits of the base survive.
uint64_t LatchWord::Pack() const {
  uint64_t word = static_cast<uint64_t>(base & 0xFFFF);
  // Bit 24 tells a motor byte of 0 from none at all (-1), which Unpack gives back.
  if (motor_byte >= 0) word |= (static_cast<uint64_t>(motor_byte & 0xFF) << 16) | (1ull << 24);
  word |= static_cast<uint64_t>(output_byte & 0xFF) << 32;
  word |= static_cast<uint64_t>(route) << 40;
  if (off_level_bit_set) word |= 1ull << 42;
  if (held_off) word |= 1ull << 43;
  return word;
}

LatchWord LatchWord::Unpack(uint64_t word) {
  LatchWord w;
  w.base = static_cast<int32_t>(word & 0xFFFF);
  w.motor_byte = (word >> 24) & 1 ? static_cast<int>((word >> 16) & 0xFF) : -1;
  w.output_byte = static_cast<int>((word >> 32) & 0xFF);
  w.route = static_cast<OutputRoute>((word >> 40) & 3);
  w.off_level_bit_set = (word >> 42) & 1;
  w.held_off = (word >> 43) & 1;
  return w;
}

int LatchWord::OutputOff() const {
  return off_level_bit_set ? (output_byte | kLaserBit) : (output_byte & ~kLaserBit);
}

// The laser is on when its bit differs from the off level: output byte 0 is active if the off
// level is a set bit, 64 is not.
bool LatchWord::LaserActive() const {
  return route != OutputRoute::None && !held_off &&
         ((output_byte & kLaserBit) != 0) != off_level_bit_set;
}

void GuardPage::SetTail(const TraceTail& tail) {
  // Fills the slot not in use, then switches the index with a release store, so a reader that
  // acquires the new index finds the tail complete.
  const uint32_t next = (tail_slot.load(std::memory_order_relaxed) + 1) & 1;
  tail_slots[next] = tail;
  tail_slot.store(next, std::memory_order_release);
}

GuardPage* CreateGuardPage(int* fd) {
  *fd = ::memfd_create("girdlemark-guard", MFD_CLOEXEC);
  if (*fd < 0) return nullptr;
  if (::ftruncate(*fd, sizeof(GuardPage)) != 0) {
    // close may change errno, which ArmGuard reads for its message.
    const int error = errno;
    ::close(*fd);
    *fd = -1;
    errno = error;
    return nullptr;
  }
  void* memory = ::mmap(nullptr, sizeof(GuardPage), PROT_READ | PROT_WRITE, MAP_SHARED, *fd, 0);
  if (memory == MAP_FAILED) {
    const int error = errno;
    ::close(*fd);
    *fd = -1;
    errno = error;
    return nullptr;
  }
  return new (memory) GuardPage();
}

GuardPage* MapGuardPage(int fd) {
  struct stat st;
  // Checked before mapping: touching a page beyond the file's end would raise SIGBUS.
  if (::fstat(fd, &st) != 0 || static_cast<size_t>(st.st_size) < sizeof(GuardPage)) return nullptr;
  void* memory = ::mmap(nullptr, sizeof(GuardPage), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  if (memory == MAP_FAILED) return nullptr;
  // Only cast, not constructed: a second construction would wipe what the creator has already
  // stored.
  auto* page = static_cast<GuardPage*>(memory);
  if (page->magic != GuardPage::kMagic) {
    ::munmap(memory, sizeof(GuardPage));
    return nullptr;
  }
  return page;
}

}  // namespace gm
