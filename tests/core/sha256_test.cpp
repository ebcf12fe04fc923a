// SHA-256 against the published test vectors, and the same digest however the bytes are split.
#include "core/sha256.h"

#include <gtest/gtest.h>

#include <string>

namespace gm::test {
namespace {

TEST(Sha256Test, KnownVectors) {
  struct Case {
    std::string bytes, digest;
  };
  // The 56-byte message is the shortest here that needs a second block: padding adds at least 9
  // bytes (0x80 and the 64-bit length), and 56 + 9 = 65 exceeds 64.
  const Case cases[] = {
      {"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
      {"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
      {"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
       "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
      {"abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlm"
       "nopqrsmnopqrstnopqrstu",
       "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
      {std::string(1000000, 'a'),
       "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
  };
  for (const Case& c : cases) {
    // No two cases share a length, so the size alone tells which one failed, without printing a
    // million bytes.
    SCOPED_TRACE(c.bytes.size());
    EXPECT_EQ(Sha256Hex(c.bytes), c.digest);
  }
}

TEST(Sha256Test, TheSameDigestHoweverTheBytesArrive) {
  // Lengths about the padding's edges (55, 56, 63, 64, 65) split at every place.
  for (size_t length : {55u, 56u, 63u, 64u, 65u, 130u}) {
    std::string bytes;
    // The period of 26 does not divide 64, so the second block starts at 'm' (64 % 26 = 12) and
    // differs from the first; blocks swapped or hashed twice would show.
    for (size_t i = 0; i < length; ++i) bytes += static_cast<char>('a' + i % 26);
    const std::string whole = Sha256Hex(bytes);
    // Both ends count: cut 0 makes the first Add empty, cut == length the second, where substr
    // still returns an empty string instead of throwing.
    for (size_t cut = 0; cut <= length; ++cut) {
      Sha256 sum;
      sum.Add(bytes.substr(0, cut));
      sum.Add(bytes.substr(cut));
      ASSERT_EQ(sum.FinishHex(), whole) << length << " cut at " << cut;
    }
  }
}

}  // namespace
}  // namespace gm::test
