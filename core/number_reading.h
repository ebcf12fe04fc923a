// Reading numbers from text: a whole text as one decimal number, or the number a text begins
// with. Both read as strtod does (sign, digits, fraction, exponent), the usual short numbers of
// the system's files on a quick path of their own.
#pragma once

#include <string_view>

namespace gm {

// Parses the whole of `text` (blanks around it allowed) as a decimal number with optional
// sign, fraction and exponent. Returns false when it is not a number as a whole.
bool ParseWholeNumber(std::string_view text, double* value);
// The leading number of a text after blanks: reading stops at the first character that cannot
// continue a number; a text with no number gives 0. `found` tells whether there was one.
double LeadingNumber(std::string_view text, bool* found = nullptr);

}  // namespace gm
