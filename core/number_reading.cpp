// The decimal number reader that ParseWholeNumber and LeadingNumber share.
#include "core/number_reading.h"

#include <charconv>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "core/powers_of_ten.h"
#include "files/runtime_error.h"

namespace gm {

namespace {

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// Takes the digits from `p` on into `digits` (which wraps when there are more than 19 of them);
// returns the end of the digits.
inline const char* TakeDigits(const char* p, const char* end, uint64_t& digits) {
  for (; p < end; ++p) {
    unsigned digit = static_cast<unsigned>(static_cast<unsigned char>(*p)) - '0';
    if (digit > 9) break;
    digits = digits * 10 + digit;
  }
  return p;
}

// The value of the number text [begin, end) as strtod reads it.
[[gnu::noinline]] double ConvertNumber(const char* begin, const char* end) {
  // from_chars rounds as strtod does; it takes no '+' and leaves out-of-range values to strtod.
  double v;
  const char* from = begin < end && *begin == '+' ? begin + 1 : begin;
  auto result = std::from_chars(from, end, v);
  if (result.ec == std::errc() && result.ptr == end) return v;
  return std::strtod(std::string(begin, end).c_str(), nullptr);
}

// Reads a number at `p`: sign, digits, point and digits, exponent. Returns its end, or `p` when
// there is no number there; `*value` gets its value as strtod reads it.
[[gnu::always_inline]] inline const char* ReadNumber(const char* p, const char* end,
                                                     double* value) {
  const char* const begin = p;
  bool negative = false;
  if (p < end && (*p == '+' || *p == '-')) negative = *p++ == '-';
  uint64_t digits = 0;
  const char* whole_end = TakeDigits(p, end, digits);
  ptrdiff_t count = whole_end - p;
  int scale = 0;
  p = whole_end;
  if (p < end && *p == '.') {
    const char* fraction_end = TakeDigits(p + 1, end, digits);
    ptrdiff_t fraction = fraction_end - (p + 1);
    if (count + fraction > 0) {
      p = fraction_end;
      count += fraction;
      scale = -static_cast<int>(fraction);
    }
  }
  if (count == 0) return begin;
  bool fits = count <= 19;  // else the digits have wrapped
  if (p < end && (*p == 'e' || *p == 'E')) {
    const char* e = p + 1;
    bool exponent_negative = false;
    if (e < end && (*e == '+' || *e == '-')) exponent_negative = *e++ == '-';
    uint64_t exponent = 0;
    const char* exponent_end = TakeDigits(e, end, exponent);
    if (exponent_end > e) {
      p = exponent_end;
      if (exponent_end - e > 6) fits = false;
      int shift = static_cast<int>(exponent % 10000000);
      scale += exponent_negative ? -shift : shift;
    }
  }
  // Digits that make a whole number below 2^53 and a power of ten of at most 22 are both exact
  // doubles, so one multiplication or division gives the correctly rounded value.
  if (fits && digits <= (uint64_t{1} << 53) && scale >= -kMostExactPower &&
      scale <= kMostExactPower) {
    double v = static_cast<double>(digits);
    v = scale < 0 ? v / kExactPowersOfTen[-scale] : v * kExactPowersOfTen[scale];
    *value = negative ? -v : v;
  } else {
    *value = ConvertNumber(begin, p);
  }
  return p;
}

}  // namespace

bool ParseWholeNumber(std::string_view text, double* value) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && IsBlank(*p)) ++p;
  double v;
  const char* number_end = ReadNumber(p, end, &v);
  if (number_end == p) return false;
  while (number_end < end && IsBlank(*number_end)) ++number_end;
  if (number_end != end) return false;
  *value = v;
  return std::isfinite(v);
}

double LeadingNumber(std::string_view text, bool* found) {
  const char* p = text.data();
  const char* const end = p + text.size();
  while (p < end && *p == ' ') ++p;
  double v = 0.0;
  bool there = ReadNumber(p, end, &v) != p;
  if (found) *found = there;
  if (!there) return 0.0;
  if (!std::isfinite(v)) throw RuntimeError(ErrorCode::Overflow);
  return v;
}

}  // namespace gm
