// Loose-number arithmetic, conversions and text forms.
#include "core/loose.h"

#include <cctype>
#include <cfenv>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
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

// Scans a number at text[i]: sign, digits, point and digits, exponent. Returns the end index,
// or `i` when there is no number there.
size_t ScanNumber(const std::string& text, size_t i) {
  size_t start = i, n = text.size();
  if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
  size_t digits = 0;
  while (i < n && std::isdigit(static_cast<unsigned char>(text[i]))) ++i, ++digits;
  if (i < n && text[i] == '.') {
    size_t after_point = i + 1, frac = 0;
    while (after_point < n && std::isdigit(static_cast<unsigned char>(text[after_point])))
      ++after_point, ++frac;
    if (digits + frac > 0) {
      i = after_point;
      digits += frac;
    }
  }
  if (digits == 0) return start;
  if (i < n && (text[i] == 'e' || text[i] == 'E')) {
    size_t e = i + 1;
    if (e < n && (text[e] == '+' || text[e] == '-')) ++e;
    size_t exp_digits = 0;
    while (e < n && std::isdigit(static_cast<unsigned char>(text[e]))) ++e, ++exp_digits;
    if (exp_digits > 0) i = e;
  }
  return i;
}

double ToNumber(const std::string& text, size_t begin, size_t end) {
  // from_chars rounds as strtod does; it takes no '+' and leaves out-of-range values to strtod.
  size_t from = begin < end && text[begin] == '+' ? begin + 1 : begin;
  double v;
  auto result = std::from_chars(text.data() + from, text.data() + end, v);
  if (result.ec == std::errc() && result.ptr == text.data() + end) return v;
  return std::strtod(text.substr(begin, end - begin).c_str(), nullptr);
}

// The 15-digit general form of a value that is a whole number of hundredths below 1e13 (every
// coordinate and polar value of the point files), from its integer hundredths: the same text as
// the printf form gives, since such a decimal has at most 15 digits and is the nearest to v.
bool HundredthsForm(double v, std::string* text) {
  if (!(std::fabs(v) < 1e13)) return false;
  double k = std::nearbyint(v * 100);
  if (k / 100 != v || k == 0) return false;
  long long hundredths = static_cast<long long>(std::fabs(k));
  char digits[24];
  int n = 0;
  for (; hundredths > 0 || n < 3; hundredths /= 10)
    digits[n++] = static_cast<char>('0' + hundredths % 10);
  // digits[] holds the number backwards: digits[0] and [1] are the hundredths and tenths.
  char out[32];
  int length = 0;
  if (k < 0) out[length++] = '-';
  for (int i = n - 1; i >= 2; --i) out[length++] = digits[i];
  int last = digits[0] != '0' ? 0 : digits[1] != '0' ? 1 : 2;
  if (last < 2) {
    out[length++] = '.';
    for (int i = 1; i >= last; --i) out[length++] = digits[i];
  }
  text->assign(out, static_cast<size_t>(length));
  return true;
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
  double scale = std::pow(10.0, decimals);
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

bool ParseWholeNumber(const std::string& text, double* value) {
  size_t i = 0, n = text.size();
  while (i < n && IsBlank(text[i])) ++i;
  size_t end = ScanNumber(text, i);
  if (end == i) return false;
  size_t j = end;
  while (j < n && IsBlank(text[j])) ++j;
  if (j != n) return false;
  *value = ToNumber(text, i, end);
  return std::isfinite(*value);
}

double LeadingNumber(const std::string& text, bool* found) {
  size_t i = 0, n = text.size();
  while (i < n && text[i] == ' ') ++i;
  size_t end = ScanNumber(text, i);
  if (found) *found = end != i;
  if (end == i) return 0.0;
  double v = ToNumber(text, i, end);
  if (!std::isfinite(v)) Fail(ErrorCode::Overflow);
  return v;
}

std::string LabelForm(double v) {
  if (v == 0.0) return "0";  // also -0
  std::string text;
  if (HundredthsForm(v, &text)) return text;
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15G", v);
  return buffer;
}

std::string PrintForm(double v) {
  std::string digits = LabelForm(v);
  bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
  return (negative ? "-" : " ") + digits + " ";
}

}  // namespace gm
