// Texts quoted in messages.
#include "core/message_text.h"

namespace gm {

std::string Shortened(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit)) + "...";
}

std::string Printable(std::string_view text, size_t limit) {
  // Cutting comes first, so the limit counts source bytes: each kept one may grow to four
  // characters.
  const std::string shortened = Shortened(text, limit);
  std::string shown;
  for (char c : shortened) {
    // Unsigned, so that bytes from 0x80 up pass unchanged where char is signed; a newline becomes
    // \x0A.
    unsigned char byte = static_cast<unsigned char>(c);
    if (byte >= 0x20 && byte != 0x7F) {
      shown += c;
      continue;
    }
    const char digits[] = "0123456789ABCDEF";
    shown += "\\x";
    shown += digits[byte >> 4];
    shown += digits[byte & 0xF];
  }
  return shown;
}

}  // namespace gm
