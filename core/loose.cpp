// Loose-number arithmetic, conversions and text forms.
#include "core/loose.h"

#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "platform/runtime_error.h"

namespace gm {

namespace {

[[noreturn]] void Fail(ErrorCode code) {
  throw RuntimeError(code);
}

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

// An operand as arithmetic sees it: empty is a 16-bit 0, a text the double it reads as.
struct Operand {
  bool real;    // double arithmetic
  bool narrow;  // 16-bit (or empty)
  int64_t whole;
  double value;
};

Operand OperandOf(const Loose& x) {
  switch (x.kind()) {
    case Loose::Kind::Empty:
      return {false, true, 0, 0.0};
    case Loose::Kind::Int16:
      return {false, true, x.ToInt32(), static_cast<double>(x.ToInt32())};
    case Loose::Kind::Int32:
      return {false, false, x.ToInt32(), static_cast<double>(x.ToInt32())};
    case Loose::Kind::Double:
    case Loose::Kind::Text:
      return {true, false, 0, x.ToDouble()};
  }
  return {false, true, 0, 0.0};
}

Loose CheckedReal(double v) {
  if (!std::isfinite(v)) Fail(ErrorCode::Overflow);
  return Loose::Real(v);
}

// The kind a whole result takes: 16-bit only when both operands were 16-bit and it fits.
Loose WholeResult(int64_t v, bool both_narrow) {
  if (both_narrow && v >= INT16_MIN && v <= INT16_MAX) return Loose::Int16(static_cast<int16_t>(v));
  if (v >= INT32_MIN && v <= INT32_MAX) return Loose::Int32(static_cast<int32_t>(v));
  return Loose::Real(static_cast<double>(v));
}

template <typename WholeOp, typename RealOp>
Loose Arith(const Loose& a, const Loose& b, WholeOp whole_op, RealOp real_op) {
  Operand x = OperandOf(a), y = OperandOf(b);
  if (x.real || y.real) return CheckedReal(real_op(x.value, y.value));
  return WholeResult(whole_op(x.whole, y.whole), x.narrow && y.narrow);
}

bool Narrow(const Loose& x) {
  return x.kind() == Loose::Kind::Empty || x.kind() == Loose::Kind::Int16;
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

// The powers of ten a double holds exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                        1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                        1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kMostExactPower = 22;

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
  if (static_cast<double>(static_cast<int64_t>(whole)) != magnitude) {
    // Half to even to whole hundredths: below 2^52, adding 2^52 and taking it away again leaves
    // the nearest whole number, ties to even, in the rounding mode the program keeps (to
    // nearest).
    double k = (magnitude * 100 + 0x1p52) - 0x1p52;
    if (k / 100 != magnitude) return nullptr;
    uint64_t hundredths = static_cast<uint64_t>(static_cast<int64_t>(k));
    whole = hundredths / 100;
    fraction = static_cast<unsigned>(hundredths - whole * 100);
  }
  if (whole == 0 && fraction == 0) return nullptr;
  char* p = out;
  if (whole != 0 || leading_zero) {
    p = whole <= UINT32_MAX ? WriteDigits(static_cast<uint32_t>(whole), p) : WriteDigits(whole, p);
  }
  p[0] = '.';
  p[1] = static_cast<char>('0' + fraction / 10);
  p[2] = static_cast<char>('0' + fraction % 10);
  return p + kFractionLengths.of[fraction];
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

}  // namespace

Loose Loose::Whole(int64_t whole) {
  return WholeResult(whole, true);
}

Loose Loose::Text(std::string text) {
  Loose x;
  x.kind_ = Kind::Text;
  x.text_ = std::move(text);
  return x;
}

Loose Loose::Int16(int16_t v) {
  Loose x;
  x.kind_ = Kind::Int16;
  x.whole_ = v;
  return x;
}

Loose Loose::Int32(int32_t v) {
  Loose x;
  x.kind_ = Kind::Int32;
  x.whole_ = v;
  return x;
}

double Loose::ToDouble() const {
  switch (kind_) {
    case Kind::Empty:
      return 0.0;
    case Kind::Int16:
    case Kind::Int32:
      return whole_;
    case Kind::Double:
      return real_;
    case Kind::Text: {
      double v;
      if (!ParseWholeNumber(text_, &v)) Fail(ErrorCode::TypeMismatch);
      return v;
    }
  }
  return 0.0;
}

int16_t Loose::ToInt16() const {
  if (IsWhole()) {
    if (whole_ < INT16_MIN || whole_ > INT16_MAX) Fail(ErrorCode::Overflow);
    return static_cast<int16_t>(whole_);
  }
  return ToInt16Checked(ToDouble());
}

int32_t Loose::ToInt32() const {
  if (IsWhole()) return whole_;
  return ToInt32Checked(ToDouble());
}

std::string Loose::LabelText() const {
  switch (kind_) {
    case Kind::Empty:
      return "";
    case Kind::Int16:
    case Kind::Int32:
      return std::to_string(whole_);
    case Kind::Double:
      return LabelForm(real_);
    case Kind::Text:
      return text_;
  }
  return "";
}

std::string Loose::PrintText() const {
  switch (kind_) {
    case Kind::Empty:
      return "";
    case Kind::Int16:
    case Kind::Int32:
      return PrintForm(whole_);
    case Kind::Double:
      return PrintForm(real_);
    case Kind::Text:
      return text_;
  }
  return "";
}

Loose operator+(const Loose& a, const Loose& b) {
  return Arith(
      a, b, [](int64_t x, int64_t y) { return x + y; }, [](double x, double y) { return x + y; });
}

Loose operator-(const Loose& a, const Loose& b) {
  return Arith(
      a, b, [](int64_t x, int64_t y) { return x - y; }, [](double x, double y) { return x - y; });
}

Loose operator-(const Loose& a) {
  return Loose::Int16(0) - a;
}

Loose operator*(const Loose& a, const Loose& b) {
  return Arith(
      a, b, [](int64_t x, int64_t y) { return x * y; }, [](double x, double y) { return x * y; });
}

Loose operator/(const Loose& a, const Loose& b) {
  double x = a.ToDouble(), y = b.ToDouble();
  if (y == 0.0) Fail(x == 0.0 ? ErrorCode::Overflow : ErrorCode::DivisionByZero);
  return CheckedReal(x / y);
}

Loose IntDiv(const Loose& a, const Loose& b) {
  int64_t x = a.ToInt32(), y = b.ToInt32();
  if (y == 0) Fail(ErrorCode::DivisionByZero);
  int64_t q = x / y;
  if (q > INT32_MAX) Fail(ErrorCode::Overflow);
  return WholeResult(q, Narrow(a) && Narrow(b));
}

Loose Mod(const Loose& a, const Loose& b) {
  int64_t x = a.ToInt32(), y = b.ToInt32();
  if (y == 0) Fail(ErrorCode::DivisionByZero);
  return WholeResult(x % y, Narrow(a) && Narrow(b));
}

Loose BitAnd(const Loose& a, const Loose& b) {
  return WholeResult(a.ToInt32() & b.ToInt32(), Narrow(a) && Narrow(b));
}

Loose BitOr(const Loose& a, const Loose& b) {
  return WholeResult(a.ToInt32() | b.ToInt32(), Narrow(a) && Narrow(b));
}

Loose Abs(const Loose& a) {
  Operand x = OperandOf(a);
  if (x.real) return Loose::Real(std::fabs(x.value));
  return WholeResult(x.whole < 0 ? -x.whole : x.whole, x.narrow);
}

Loose Round(const Loose& v, int decimals) {
  return CheckedReal(RoundHalfEven(v.ToDouble(), decimals));
}

bool operator==(const Loose& a, const Loose& b) {
  return a.ToDouble() == b.ToDouble();
}
bool operator!=(const Loose& a, const Loose& b) {
  return a.ToDouble() != b.ToDouble();
}
bool operator<(const Loose& a, const Loose& b) {
  return a.ToDouble() < b.ToDouble();
}
bool operator>(const Loose& a, const Loose& b) {
  return a.ToDouble() > b.ToDouble();
}
bool operator<=(const Loose& a, const Loose& b) {
  return a.ToDouble() <= b.ToDouble();
}
bool operator>=(const Loose& a, const Loose& b) {
  return a.ToDouble() >= b.ToDouble();
}

double RoundHalfEven(double v, int decimals) {
  // nearbyint rounds in the current mode, which the program never changes from to-nearest-even.
  if (decimals == 0) return std::nearbyint(v);
  // 10^decimals: exact from the table (as pow gives it), pow itself only beyond the table.
  double scale = decimals > 0 && decimals <= kMostExactPower ? kExactPowersOfTen[decimals]
                                                             : std::pow(10.0, decimals);
  double scaled = v * scale;
  if (!std::isfinite(scaled)) return v;
  return std::nearbyint(scaled) / scale;
}

int16_t ToInt16Checked(double v) {
  double r = std::nearbyint(v);
  if (!(r >= INT16_MIN && r <= INT16_MAX)) Fail(ErrorCode::Overflow);
  return static_cast<int16_t>(r);
}

int32_t ToInt32Checked(double v) {
  double r = std::nearbyint(v);
  if (!(r >= static_cast<double>(INT32_MIN) && r <= static_cast<double>(INT32_MAX)))
    Fail(ErrorCode::Overflow);
  return static_cast<int32_t>(r);
}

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
  if (!std::isfinite(v)) Fail(ErrorCode::Overflow);
  return v;
}

std::string LabelForm(double v) {
  char text[kNumberFormRoom];
  return std::string(text, WriteLabelForm(v, text));
}

namespace {

// The print form of a value the quick paths of WritePrintForm leave: from its hundredths, or the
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

}  // namespace

namespace {

// The print form at `out`, the quick forms inline (see WritePrintForm).
[[gnu::always_inline]] inline char* PutPrintForm(double v, char* out) {
  *out = v < 0 ? '-' : ' ';
  double magnitude = std::fabs(v);
  if (magnitude < 4294967296.0) {
    // Whole numbers below 2^32 (0 and -0 among them) straight from their digits, and the
    // hundredths below 2^32 from their whole part and their two decimals (see HundredthsForm).
    uint32_t whole = static_cast<uint32_t>(static_cast<int64_t>(magnitude));
    char* p = out + 1;
    if (static_cast<double>(whole) == magnitude) {
      p = WriteShortDigits(whole, p);
      *p = ' ';
      return p + 1;
    }
    double k = (magnitude * 100 + 0x1p52) - 0x1p52;
    if (k / 100 == magnitude) {
      uint64_t hundredths = static_cast<uint64_t>(static_cast<int64_t>(k));
      whole = static_cast<uint32_t>(hundredths / 100);
      unsigned fraction = static_cast<unsigned>(hundredths - uint64_t{whole} * 100);
      if (whole != 0) p = WriteShortDigits(whole, p);
      p[0] = '.';
      p[1] = static_cast<char>('0' + fraction / 10);
      p[2] = static_cast<char>('0' + fraction % 10);
      p += kFractionLengths.of[fraction];
      *p = ' ';
      return p + 1;
    }
  }
  return WriteGeneralPrintForm(v, out);
}

}  // namespace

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
