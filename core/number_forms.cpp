// The label and print forms of numbers, written straight from their digits where the value is
// a whole number or a whole number of hundredths, as most values of the point files are.
#include "core/number_forms.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

namespace gm {

namespace {

// "00" to "99": two digits at a time.
constexpr char kDigitPairs[] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The number of decimal digits of v (1 for 0).
int DigitCount(uint32_t v) {
  if (v < 10000) return v < 100 ? (v < 10 ? 1 : 2) : (v < 1000 ? 3 : 4);
  if (v < 100000000) return v < 1000000 ? (v < 100000 ? 5 : 6) : (v < 10000000 ? 7 : 8);
  return v < 1000000000 ? 9 : 10;
}
int DigitCount(uint64_t v) {
  int count = 1;
  for (; v >= 10; v /= 10) ++count;
  return count;
}

// Writes the decimal digits of `v` at `out` ("0" for 0); returns the end.
template <typename Unsigned>
char* WriteDigits(Unsigned v, char* out) {
  char* end = out + DigitCount(v);
  char* p = end;
  for (; v >= 100; v /= 100) {
    p -= 2;
    std::memcpy(p, kDigitPairs + 2 * (v % 100), 2);
  }
  if (v >= 10) {
    std::memcpy(p - 2, kDigitPairs + 2 * v, 2);
  } else {
    p[-1] = static_cast<char>('0' + v);
  }
  return end;
}

// The digits of 0 to 9999, each in four characters from the first on, and how many there are.
struct ShortNumbers {
  char digits[10000][4] = {};
  unsigned char length[10000] = {};
  constexpr ShortNumbers() {
    for (int v = 0; v < 10000; ++v) {
      int n = v >= 1000 ? 4 : v >= 100 ? 3 : v >= 10 ? 2 : 1;
      length[v] = static_cast<unsigned char>(n);
      for (int i = n - 1, rest = v; i >= 0; --i, rest /= 10)
        digits[v][i] = static_cast<char>('0' + rest % 10);
    }
  }
};
constexpr ShortNumbers kShortNumbers;

// The digits of v, quickest for the values below 10000 that most coordinates are. It may write up
// to three characters past the end it returns.
inline char* WriteShortDigits(uint32_t v, char* out) {
  if (v < 10000) {
    std::memcpy(out, kShortNumbers.digits[v], 4);
    return out + kShortNumbers.length[v];
  }
  return WriteDigits(v, out);
}

// The characters a fraction of 0 to 99 hundredths takes: none, ".5" or ".25".
struct FractionLengths {
  unsigned char of[100] = {};
  constexpr FractionLengths() {
    for (int f = 1; f < 100; ++f) of[f] = f % 10 == 0 ? 2 : 3;
  }
};
constexpr FractionLengths kFractionLengths;

// Splits `magnitude` (not negative, below 2^52 / 100) into whole units and hundredths when it is
// the double nearest to a whole number of hundredths; false when it is not. Adding 2^52 and
// taking it away again leaves the nearest whole number, ties to even, in the rounding mode the
// program keeps (to nearest).
[[gnu::always_inline]] inline bool SplitHundredths(double magnitude, uint64_t* whole,
                                                   unsigned* fraction) {
  double k = (magnitude * 100 + 0x1p52) - 0x1p52;
  if (k / 100 != magnitude) return false;
  uint64_t hundredths = static_cast<uint64_t>(static_cast<int64_t>(k));
  *whole = hundredths / 100;
  *fraction = static_cast<unsigned>(hundredths - *whole * 100);
  return true;
}

// Writes the point and the digits of a fraction of 0 to 99 hundredths, without its trailing zero
// (nothing at all for 0); returns the end. It writes three characters whatever the end.
[[gnu::always_inline]] inline char* WriteFraction(unsigned fraction, char* p) {
  p[0] = '.';
  p[1] = static_cast<char>('0' + fraction / 10);
  p[2] = static_cast<char>('0' + fraction % 10);
  return p + kFractionLengths.of[fraction];
}

// The 15-digit general form of a value that is a whole number of hundredths below 1e13 (every
// coordinate and polar value of the point files), from its integer hundredths: the same text as
// the printf form gives, since such a decimal has at most 15 digits and is the nearest to v.
// Writes the digits of |v| (no zero before the point when `leading_zero` is false) and returns
// the end, or nullptr when v is not such a value (nor when it is 0). It may write up to two
// characters past the end it returns; the caller's room (kNumberFormRoom) holds them.
char* HundredthsForm(double v, bool leading_zero, char* out) {
  double magnitude = std::fabs(v);
  if (!(magnitude < 1e13)) return nullptr;
  uint64_t whole = static_cast<uint64_t>(static_cast<int64_t>(magnitude));
  unsigned fraction = 0;
  if (static_cast<double>(static_cast<int64_t>(whole)) != magnitude &&
      !SplitHundredths(magnitude, &whole, &fraction))
    return nullptr;
  if (whole == 0 && fraction == 0) return nullptr;
  char* p = out;
  if (whole != 0 || leading_zero) {
    p = whole <= UINT32_MAX ? WriteDigits(static_cast<uint32_t>(whole), p) : WriteDigits(whole, p);
  }
  return WriteFraction(fraction, p);
}

// The label form of v at `out` (room for kNumberFormRoom characters); returns the end.
char* WriteLabelForm(double v, char* out) {
  if (v == 0.0) {  // also -0
    *out = '0';
    return out + 1;
  }
  char* digits = v < 0 ? out + 1 : out;
  char* end = HundredthsForm(v, true, digits);
  if (end) {
    if (v < 0) *out = '-';
    return end;
  }
  int length = std::snprintf(out, kNumberFormRoom, "%.15G", v);
  return out + length;
}

// The print form of a value the quick paths of PutPrintForm leave: from its hundredths, or the
// general form with its sign moved into the sign position and a zero before the point left out
// ("-0.0001" is written as "-.0001 ").
[[gnu::noinline]] char* WriteGeneralPrintForm(double v, char* out) {
  char* end = HundredthsForm(v, false, out + 1);
  if (!end) {
    char label[kNumberFormRoom];
    char* label_end = WriteLabelForm(v, label);
    const char* digits = label;
    *out = *digits == '-' ? '-' : ' ';
    if (*digits == '-') ++digits;
    if (label_end - digits > 1 && digits[0] == '0' && digits[1] == '.') ++digits;
    size_t length = static_cast<size_t>(label_end - digits);
    std::memcpy(out + 1, digits, length);
    end = out + 1 + length;
  }
  *end = ' ';
  return end + 1;
}

// The print form at `out`, the quick forms inline: whole numbers below 2^32 (0 and -0 among
// them) straight from their digits, and the hundredths below 2^32 from their whole part and
// their two decimals.
[[gnu::always_inline]] inline char* PutPrintForm(double v, char* out) {
  *out = v < 0 ? '-' : ' ';
  double magnitude = std::fabs(v);
  if (magnitude < 4294967296.0) {
    uint32_t whole = static_cast<uint32_t>(static_cast<int64_t>(magnitude));
    char* p = out + 1;
    if (static_cast<double>(whole) == magnitude) {
      p = WriteShortDigits(whole, p);
      *p = ' ';
      return p + 1;
    }
    uint64_t whole_units;
    unsigned fraction;
    if (SplitHundredths(magnitude, &whole_units, &fraction)) {
      if (whole_units != 0) p = WriteShortDigits(static_cast<uint32_t>(whole_units), p);
      p = WriteFraction(fraction, p);
      *p = ' ';
      return p + 1;
    }
  }
  return WriteGeneralPrintForm(v, out);
}

}  // namespace

std::string LabelForm(double v) {
  char text[kNumberFormRoom];
  return std::string(text, WriteLabelForm(v, text));
}

char* WritePrintForm(double v, char* out) {
  return PutPrintForm(v, out);
}

char* WritePrintForms(double a, double b, double c, char* out) {
  // Three copies of the quick forms, one for each position of a record, so that each learns the
  // kind of number (whole or hundredths) its position usually holds.
  return PutPrintForm(c, PutPrintForm(b, PutPrintForm(a, out)));
}

std::string PrintForm(double v) {
  char text[kNumberFormRoom];
  return std::string(text, WritePrintForm(v, text));
}

}  // namespace gm
