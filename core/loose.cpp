// Loose-number kinds, conversions, arithmetic, rounding and comparisons.
#include "core/loose.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "core/number_forms.h"
#include "core/number_reading.h"
#include "core/powers_of_ten.h"
#include "files/runtime_error.h"

namespace gm {

namespace {

[[noreturn]] void Fail(ErrorCode code) {
  throw RuntimeError(code);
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

// Round half to even at a decimal beyond the exact powers of ten: from the exact decimal digits
// the C library prints (it rounds the stored value itself, ties to even).
double RoundByDigits(double v, int decimals) {
  if (!std::isfinite(v)) return v;
  int length = std::snprintf(nullptr, 0, "%.*f", decimals, v);
  std::string digits(static_cast<size_t>(length) + 1, '\0');
  std::snprintf(digits.data(), digits.size(), "%.*f", decimals, v);
  return std::strtod(digits.c_str(), nullptr);
}

bool Narrow(const Loose& x) {
  return x.kind() == Loose::Kind::Empty || x.kind() == Loose::Kind::Int16;
}

}  // namespace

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
  if (decimals > kMostExactPower) return RoundByDigits(v, decimals);
  // 10^decimals: exact from the table; pow only for the decimals below 0 that nothing uses.
  double scale = decimals > 0 ? kExactPowersOfTen[decimals] : std::pow(10.0, decimals);
  double scaled = v * scale;
  if (!std::isfinite(scaled)) return v;
  double rounded = std::nearbyint(scaled);
  // The product is rounded to a double, which can make a tie of a value beside one (2.675 is
  // stored just below 2.675, and times 100 gives 267.5 exactly). Only such a tie can round the
  // other way than the exact product: the product's rounding error, exact from fma, tells which
  // side of the tie the stored value lies on. Away from ties the rounded product rounds as the
  // exact one, since a tie k + 0.5 below 2^52 is a double itself.
  if (decimals > 0 && std::fabs(scaled - rounded) == 0.5) {
    double error = std::fma(v, scale, -scaled);
    if (error > 0) rounded = std::ceil(scaled);
    if (error < 0) rounded = std::floor(scaled);
  }
  // rounded is a whole number and scale an exact power: one correctly rounded division gives the
  // double nearest to the decimal.
  return rounded / scale;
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

}  // namespace gm
