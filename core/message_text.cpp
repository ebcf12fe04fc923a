// Texts quoted in messages.
#include "core/message_text.h"

namespace gm {

std::string Shortened(std::string_view text, size_t limit) {
  if (text.size() <= limit) return std::string(text);
  return std::string(text.substr(0, limit)) + "...";
}

}  // namespace gm
