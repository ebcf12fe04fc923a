// The planted fault of the virtual-machine check: preloaded into girdlemark in the guest, it
// flips control bit 0 (nStrobe) of every control write on its way to the kernel, through ppdev
// (PPWCONTROL) and through /dev/port (a write at the register block's control register, 890).
// girdlemark's own trace still says what it meant to write, so the check must fail at the first
// control write. Never built into the programs.
#include <dlfcn.h>
#include <sys/ioctl.h>
#include <sys/types.h>
// after sys/ioctl.h, whose _IOW it uses
#include <linux/ppdev.h>

#include <cstdarg>
#include <cstring>

namespace {
constexpr off_t kControlRegister = 890;
constexpr unsigned char kFlippedBit = 0x01;
}  // namespace

extern "C" {

int ioctl(int fd, unsigned long request, ...) noexcept {
  va_list args;
  va_start(args, request);
  void* arg = va_arg(args, void*);
  va_end(args);
  using Real = int (*)(int, unsigned long, void*);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "ioctl"));
  if (request == PPWCONTROL && arg != nullptr) {
    unsigned char flipped = *static_cast<unsigned char*>(arg) ^ kFlippedBit;
    return real(fd, request, &flipped);
  }
  return real(fd, request, arg);
}

ssize_t pwrite64(int fd, const void* buffer, size_t count, off_t offset) {
  using Real = ssize_t (*)(int, const void*, size_t, off_t);
  static Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "pwrite64"));
  if (offset <= kControlRegister && kControlRegister < offset + static_cast<off_t>(count) &&
      count <= 16) {
    unsigned char bytes[16];
    std::memcpy(bytes, buffer, count);
    bytes[kControlRegister - offset] ^= kFlippedBit;
    return real(fd, bytes, count, offset);
  }
  return real(fd, buffer, count, offset);
}

ssize_t pwrite(int fd, const void* buffer, size_t count, off_t offset) {
  return pwrite64(fd, buffer, count, offset);
}

}  // extern "C"
