// Loose numbers: the empty-or-number values most machine fields and intermediate results hold,
// with the arithmetic, comparison and rounding the routines rely on, and their two text forms
// (core/number_forms.h writes them; core/number_reading.h reads a text as a number).
//
// Kinds: empty, 16-bit whole, 32-bit whole, double, text. Empty acts as 0 in arithmetic and
// comparisons and converts to the empty text. Whole operands give whole results (16-bit, growing
// to 32-bit, then to double when they outgrow 32 bits); a double operand, a text operand and every
// quotient give doubles. A text takes part in arithmetic as the number it reads as (type mismatch
// when it reads as none). Conversions to 16/32-bit round half to even and raise overflow when the
// value does not fit.
#pragma once

#include <cstdint>
#include <string>

namespace gm {

class Loose {
 public:
  enum class Kind { Empty, Int16, Int32, Double, Text };

  Loose() = default;
  // A whole constant: 16-bit when it fits, else 32-bit (as Whole gives it; built in place, for
  // the constants of every comparison and sum).
  Loose(int whole)  // NOLINT(runtime/explicit)
      : kind_(whole >= INT16_MIN && whole <= INT16_MAX ? Kind::Int16 : Kind::Int32),
        whole_(whole) {}
  Loose(double real) : kind_(Kind::Double), real_(real) {}  // NOLINT(runtime/explicit)

  static Loose Real(double real) { return Loose(real); }
  static Loose Text(std::string text);
  static Loose Int16(int16_t v);
  static Loose Int32(int32_t v);

  Kind kind() const { return kind_; }
  bool IsEmpty() const { return kind_ == Kind::Empty; }
  bool IsText() const { return kind_ == Kind::Text; }
  bool IsWhole() const { return kind_ == Kind::Int16 || kind_ == Kind::Int32; }
  const std::string& text() const { return text_; }

  // The numeric value: empty is 0, a text the number it reads as (type mismatch otherwise).
  double ToDouble() const;
  // Rounded half to even; overflow when out of range.
  int16_t ToInt16() const;
  int32_t ToInt32() const;

  // The label form: up to 15 significant digits, "0.5", "-0.5", no blanks; empty gives "".
  std::string LabelText() const;
  // The file print form: " .5 ", "-.5 ", " 1500 ", "-200 "; a text unchanged; empty gives "".
  std::string PrintText() const;

 private:
  Kind kind_ = Kind::Empty;
  int32_t whole_ = 0;
  double real_ = 0;
  std::string text_;
};

Loose operator+(const Loose& a, const Loose& b);
Loose operator-(const Loose& a, const Loose& b);
Loose operator-(const Loose& a);
Loose operator*(const Loose& a, const Loose& b);
// Always a double; x / 0 raises division by zero, 0 / 0 overflow.
Loose operator/(const Loose& a, const Loose& b);
// Integer division: both operands rounded half to even to whole numbers, quotient truncated.
Loose IntDiv(const Loose& a, const Loose& b);
// Remainder after rounding both operands half to even to whole numbers.
Loose Mod(const Loose& a, const Loose& b);
// Bitwise And / Or on the operands converted to 32-bit integers.
Loose BitAnd(const Loose& a, const Loose& b);
Loose BitOr(const Loose& a, const Loose& b);
Loose Abs(const Loose& a);
// Round(v, decimals): half to even at the given decimal, of the value as stored (2.675, stored
// just below it, gives 2.67 at 2 decimals; the exact tie 0.125 gives 0.12); a double.
Loose Round(const Loose& v, int decimals = 0);

// Comparisons are numeric (empty equals 0).
bool operator==(const Loose& a, const Loose& b);
bool operator!=(const Loose& a, const Loose& b);
bool operator<(const Loose& a, const Loose& b);
bool operator>(const Loose& a, const Loose& b);
bool operator<=(const Loose& a, const Loose& b);
bool operator>=(const Loose& a, const Loose& b);

// Rounding of a double as Round does it, and its checked conversions to the fixed widths.
double RoundHalfEven(double v, int decimals = 0);
int16_t ToInt16Checked(double v);  // ties to even; overflow when it does not fit
int32_t ToInt32Checked(double v);

}  // namespace gm
