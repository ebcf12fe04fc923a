// The shared page's words and its memory file.
#include "guard/guard_page.h"

#include <sys/ipc.h>
#include <sys/shm.h>

#include <cerrno>
#include <new>

#include "station/output_byte.h"

namespace gm {

uint64_t LatchWord::Pack() const {
  uint64_t word = static_cast<uint64_t>(base & 0xFFFF);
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

bool LatchWord::LaserActive() const {
  return route != OutputRoute::None && !held_off &&
         ((output_byte & kLaserBit) != 0) != off_level_bit_set;
}

void GuardPage::SetTail(const TraceTail& tail) {
  const uint32_t next = (tail_slot.load(std::memory_order_relaxed) + 1) & 1;
  tail_slots[next] = tail;
  tail_slot.store(next, std::memory_order_release);
}

GuardPage* CreateGuardPage(int* id) {
  // System V shared memory rather than a memory file: a file would count against the process's
  // file size limit (ulimit -f), which may be set well below the page's size.
  *id = ::shmget(IPC_PRIVATE, sizeof(GuardPage), IPC_CREAT | 0600);
  if (*id < 0) return nullptr;
  void* memory = ::shmat(*id, nullptr, 0);
  const int error = errno;
  // Gone with the last process that has it attached; on Linux it may still be attached to (by the
  // guard) until then.
  ::shmctl(*id, IPC_RMID, nullptr);
  if (memory == reinterpret_cast<void*>(-1)) {
    *id = -1;
    errno = error;
    return nullptr;
  }
  return new (memory) GuardPage();
}

GuardPage* MapGuardPage(int id) {
  struct shmid_ds about;
  if (::shmctl(id, IPC_STAT, &about) != 0 || about.shm_segsz < sizeof(GuardPage)) return nullptr;
  void* memory = ::shmat(id, nullptr, 0);
  if (memory == reinterpret_cast<void*>(-1)) return nullptr;
  auto* page = static_cast<GuardPage*>(memory);
  if (page->magic != GuardPage::kMagic) {
    ::shmdt(memory);
    return nullptr;
  }
  return page;
}

}  // namespace gm
