// The base addresses of the kernel's parallel ports, from /proc and sysfs.
#include "ports/parport_lookup.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>

namespace gm {

namespace {

// The character-device major of /dev/parportN (Documentation/admin-guide/devices.txt).
constexpr unsigned kPpdevMajor = 99;

// The whole decimal number at the start of `text`, after blanks; nothing without one.
std::optional<long> LeadingNumber(const std::string& text) {
  size_t at = 0;
  while (at < text.size() && std::isspace(static_cast<unsigned char>(text[at]))) ++at;
  size_t digits = at;
  // Stays at most 65535 between digits, so the next step reaches at most 65535 * 10 + 9 = 655359
  // and cannot overflow a long, however many digits follow.
  long value = 0;
  while (digits < text.size() && std::isdigit(static_cast<unsigned char>(text[digits]))) {
    value = value * 10 + (text[digits] - '0');
    if (value > 0xFFFF) return std::nullopt;  // no I/O port
    ++digits;
  }
  // Without a digit the result is nothing rather than 0, which a caller would take for a real
  // number.
  if (digits == at) return std::nullopt;
  return value;
}

// The number that is all of `text` (digits only), else nothing.
std::optional<long> WholeNumber(const std::string& text) {
  // Blanks are refused here, so the skipping in LeadingNumber never applies: "888" gives 888,
  // while " 888" and "888.1" give nothing.
  if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) {
        return std::isdigit(static_cast<unsigned char>(c));
      }))
    return std::nullopt;
  return LeadingNumber(text);
}

// N of a name "parportN", else -1.
int NumberInName(const std::string& name) {
  const std::string prefix = "parport";
  // A search for the last match that may start no later than index 0 is a test for the prefix.
  if (name.rfind(prefix, 0) != 0) return -1;
  std::optional<long> n = WholeNumber(name.substr(prefix.size()));
  return n ? static_cast<int>(*n) : -1;
}

// Takes the first number of the file, so "888\t1912" gives 888: the tab ends it. `why` is written
// only on failure.
std::optional<int32_t> ProcBase(const std::string& path, std::string* why) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *why = path + " cannot be read (" + std::strerror(errno) + ")";
    return std::nullopt;
  }
  char buffer[64];
  ssize_t got = ::read(fd, buffer, sizeof buffer - 1);
  // Saved before the close, which may overwrite errno.
  int error = errno;
  ::close(fd);
  if (got < 0) {
    *why = path + " cannot be read (" + std::strerror(error) + ")";
    return std::nullopt;
  }
  // The read adds no terminating zero, so the length comes from `got`; an empty file gives an
  // empty text and ends as "holds no port address".
  std::string text(buffer, static_cast<size_t>(got));
  std::optional<long> base = LeadingNumber(text);
  if (!base) {
    *why = path + " holds no port address";
    return std::nullopt;
  }
  return static_cast<int32_t>(*base);
}

// The PC-style driver registers each port as the platform device "parport_pc.BASE"; other
// drivers (PCI cards, USB adapters) name the device otherwise, and tell nothing here.
std::optional<int32_t> SysfsBase(const std::string& link, std::string* why) {
  char target[PATH_MAX];
  // readlink does not terminate the target either; only the first `got` characters are valid.
  ssize_t got = ::readlink(link.c_str(), target, sizeof target - 1);
  if (got < 0) {
    *why = link + " cannot be read (" + std::strerror(errno) + ")";
    return std::nullopt;
  }
  std::string name(target, static_cast<size_t>(got));
  // Keeps the last path component: "../../parport_pc.888" becomes "parport_pc.888", and a target
  // without a slash stays whole.
  name = name.substr(name.rfind('/') == std::string::npos ? 0 : name.rfind('/') + 1);
  const std::string prefix = "parport_pc.";
  std::optional<long> base;
  if (name.rfind(prefix, 0) == 0) base = WholeNumber(name.substr(prefix.size()));
  if (!base) {
    *why = link + " leads to " + name + ", not a PC-style port (parport_pc.BASE)";
    return std::nullopt;
  }
  return static_cast<int32_t>(*base);
}

// The port numbers named parportN in `folder`.
void NumbersIn(const std::string& folder, std::vector<int>* numbers) {
  DIR* dir = ::opendir(folder.c_str());
  // A folder that cannot be opened adds no numbers, so FindParports still lists what the other one
  // holds.
  if (!dir) return;
  while (const dirent* entry = ::readdir(dir)) {
    int n = NumberInName(entry->d_name);
    // Both folders fill the same list, so a port named in each is kept once; -1 drops "." and ".."
    // among others.
    if (n >= 0 && std::find(numbers->begin(), numbers->end(), n) == numbers->end())
      numbers->push_back(n);
  }
  ::closedir(dir);
}

}  // namespace

int ParportSystem::SystemPortNumber(int fd) {
  struct stat info {};
  // st_rdev means something only for device files, hence the file type is tested before the major.
  if (::fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode) || major(info.st_rdev) != kPpdevMajor)
    return -1;
  return static_cast<int>(minor(info.st_rdev));
}

std::string ParportSystem::DevicePath(int number) const {
  return device_folder + "/parport" + std::to_string(number);
}

std::optional<int32_t> ParportBase(const ParportSystem& system, int number, std::string* why) {
  const std::string name = "/parport" + std::to_string(number);
  std::string proc_why, sysfs_why;
  // /proc comes first and sysfs is read only when it fails; `why` is set only when both have
  // failed, joining the two reasons.
  if (auto base = ProcBase(system.proc_root + name + "/base-addr", &proc_why)) return base;
  if (auto base = SysfsBase(system.sysfs_root + name + "/device", &sysfs_why)) return base;
  *why = proc_why + ", and " + sysfs_why;
  return std::nullopt;
}

std::vector<FoundParport> FindParports(const ParportSystem& system) {
  std::vector<int> numbers;
  NumbersIn(system.proc_root, &numbers);
  NumbersIn(system.sysfs_root, &numbers);
  // readdir promises no order; sorting the numbers, not the names, puts parport2 before parport10.
  std::sort(numbers.begin(), numbers.end());
  std::vector<FoundParport> found;
  for (int n : numbers) {
    // The reason is dropped here: a port without a known address is still listed, with an empty
    // base.
    std::string why;
    found.push_back({n, system.DevicePath(n), ParportBase(system, n, &why)});
  }
  return found;
}

std::string PortAddressText(int32_t base) {
  // Room enough: "0x", at most eight hex digits and the terminating zero take 11 characters.
  char hex[16];
  std::snprintf(hex, sizeof hex, "0x%x", static_cast<unsigned>(base));
  return std::to_string(base) + " (" + hex + ")";
}

std::string FoundParportsText(const std::vector<FoundParport>& ports) {
  std::string text;
  for (const FoundParport& port : ports) {
    if (!text.empty()) text += ", ";
    text += port.device + " at " + (port.base ? PortAddressText(*port.base) : "an unknown address");
  }
  return text;
}

}  // namespace gm
