// SHA-256 (FIPS 180-4) of bytes and of files, as lower-case hex: the checksums the run journal
// keeps of the files a run used and of each row before the next.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace gm {

class Sha256 {
 public:
  Sha256();
  void Add(const void* data, size_t size);
  void Add(std::string_view bytes) { Add(bytes.data(), bytes.size()); }
  // The digest of everything added; the object is spent afterwards.
  std::array<uint8_t, 32> Finish();
  std::string FinishHex();

 private:
  void Block(const uint8_t* block);

  uint32_t state_[8];
  uint8_t buffer_[64];
  size_t used_ = 0;
  uint64_t length_ = 0;  // bytes added
};

std::string Sha256Hex(std::string_view bytes);
// The digest of the regular file at `path`; empty, with the reason in *problem, when it is not
// there or cannot be read (a named pipe or device is refused, never waited on).
std::string Sha256OfFile(const std::string& path, std::string* problem);

}  // namespace gm
