// A text from a file quoted in a message: cut short, so that a message naming a bad value stays
// one readable line even when the value is a whole damaged file, and with the bytes that would not
// print (NUL, control characters) spelt out.
#pragma once

#include <string>
#include <string_view>

namespace gm {

// The first `limit` characters of `text` followed by "...", or the whole text when it fits.
std::string Shortened(std::string_view text, size_t limit);
// `text` shortened to `limit` characters, every control character written as \xNN.
std::string Printable(std::string_view text, size_t limit);

}  // namespace gm
