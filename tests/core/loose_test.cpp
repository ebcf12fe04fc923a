// Loose numbers: kinds of results, conversions with ties to even and overflow, both text forms.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <iomanip>
#include <random>
#include <string>

#include "core/fixed_fields.h"
#include "core/loose.h"
#include "core/number_reading.h"
#include "files/runtime_error.h"

namespace gm {
namespace {

using Kind = Loose::Kind;

// Runs f and hands back the code of the RuntimeError it throws; an exception of another type
// passes through to the test framework.
ErrorCode ErrorOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const RuntimeError& e) {
    return e.code();
  }
  // Overflow below is only a filler for the return. A caller expecting Overflow still fails when
  // nothing is thrown, because this failure is already recorded.
  ADD_FAILURE() << "no error raised";
  return ErrorCode::Overflow;
}

TEST(LooseConversion, RoundsHalfToEvenAndOverflowsOutsideTheWidth) {
  struct Case {
    double value;
    int expected16;  // or 99999 for overflow
    int64_t expected32;
  };
  // Ties decide the edges of the 16-bit range: 32767.5 goes to the even 32768 and no longer fits,
  // while -32768.5 goes to the even -32768 and does.
  const Case cases[] = {
      {0.5, 0, 0},
      {1.5, 2, 2},
      {2.5, 2, 2},
      {-2.5, -2, -2},
      {-0.5, 0, 0},
      {3.5, 4, 4},
      {32767, 32767, 32767},
      {32767.5, 99999, 32768},
      {32768, 99999, 32768},
      {-32768, -32768, -32768},
      {-32768.5, -32768, -32768},
      {-32769, 99999, -32769},
      {2147483647.0, 99999, 2147483647},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    Loose v(c.value);
    // 99999 lies outside the 16-bit range, so it cannot be mistaken for a real result.
    if (c.expected16 == 99999) {
      EXPECT_EQ(ErrorOf([&] { v.ToInt16(); }), ErrorCode::Overflow);
    } else {
      EXPECT_EQ(v.ToInt16(), c.expected16);
    }
    EXPECT_EQ(v.ToInt32(), c.expected32);
  }
  EXPECT_EQ(ErrorOf([] { Loose(2147483648.0).ToInt32(); }), ErrorCode::Overflow);
  EXPECT_EQ(Loose().ToInt16(), 0);
  EXPECT_EQ(Loose::Text(" 150 ").ToInt16(), 150);
  EXPECT_EQ(ErrorOf([] { Loose::Text("abc").ToInt16(); }), ErrorCode::TypeMismatch);
}

// A whole result that outgrows its kind moves to the next wider one, from Int16 to Int32 to
// Double, instead of wrapping or raising Overflow.
TEST(LooseArithmetic, WholeOperandsStayWholeAndGrow) {
  EXPECT_EQ((Loose(32767) + 1).kind(), Kind::Int32);
  EXPECT_EQ((Loose(32767) + 1).ToInt32(), 32768);
  EXPECT_EQ((Loose(1) + 2).kind(), Kind::Int16);
  EXPECT_EQ((Loose() + Loose()).kind(), Kind::Int16);  // empty acts as a 16-bit 0
  EXPECT_EQ((Loose(2147483647) + 1).kind(), Kind::Double);
  EXPECT_EQ((Loose(8) * Loose(100)).ToInt32(), 800);
  EXPECT_EQ((Loose(1) + Loose(0.5)).kind(), Kind::Double);
  // Division and Round give a Double even when the result is whole, here 2.
  EXPECT_EQ((Loose(4) / Loose(2)).kind(), Kind::Double);
  EXPECT_EQ(Round(Loose(2)).kind(), Kind::Double);
  // 32768 has no 16-bit form, so negation has to widen as well.
  EXPECT_EQ((-Loose(-32768)).ToInt32(), 32768);
}

TEST(LooseArithmetic, EmptyActsAsZeroAndTextAsItsNumber) {
  Loose empty;
  EXPECT_TRUE(empty == 0);
  EXPECT_FALSE(empty < 0);
  EXPECT_EQ((empty + 5).ToInt32(), 5);
  // Empty equals 0 in comparisons and sums, yet its label is blank, not "0".
  EXPECT_EQ(empty.LabelText(), "");
  Loose typed = Loose::Text("12.5");
  EXPECT_EQ((Loose(100.0) + typed).ToDouble(), 112.5);
  EXPECT_EQ((typed + empty).kind(), Kind::Double);
  EXPECT_TRUE(typed > 12);
  EXPECT_EQ(ErrorOf([] { Loose r = Loose(1) + Loose::Text("x"); }), ErrorCode::TypeMismatch);
}

TEST(LooseArithmetic, DivisionsAndBitOperations) {
  EXPECT_EQ(ErrorOf([] { Loose r = Loose(5) / Loose(0); }), ErrorCode::DivisionByZero);
  // Zero over zero has a code of its own, Overflow; the empty divisor counts as 0.
  EXPECT_EQ(ErrorOf([] { Loose r = Loose(0) / Loose(); }), ErrorCode::Overflow);
  // Integer division rounds both operands half to even first, then truncates.
  EXPECT_EQ(IntDiv(Loose(250), Loose(2.5)).ToInt32(), 125);
  // -3.5 is cut toward zero to -3, not down to -4.
  EXPECT_EQ(IntDiv(Loose(-7), Loose(2)).ToInt32(), -3);
  // The divisor 0.4 is not zero until it is rounded to 0.
  EXPECT_EQ(ErrorOf([] { IntDiv(Loose(250), Loose(0.4)); }), ErrorCode::DivisionByZero);
  EXPECT_EQ(Mod(Loose(7), Loose(2.5)).ToInt32(), 1);
  // 255 And 191 clears the bit of value 64, giving 191; Or 64 sets it again.
  EXPECT_EQ(BitOr(BitAnd(Loose(255.0), 191), 64).ToInt32(), 255);
  EXPECT_EQ(BitOr(Loose(), Loose(48)).ToInt32(), 48);
  EXPECT_EQ(Abs(Loose(-3.5)).ToDouble(), 3.5);
}

TEST(LooseRound, HalfToEvenAtTheDecimalOfTheStoredValue) {
  struct Case {
    double v;
    int decimals;
    double rounded;
  };
  const Case cases[] = {
      {62.5, 0, 62},
      {63.5, 0, 64},
      {-0.5, 0, 0},
      {std::sqrt(2.0), 2, 1.41},
      // Exact ties go to the even neighbour.
      {0.125, 2, 0.12},
      {0.375, 2, 0.38},
      {-0.125, 2, -0.12},
      {2.5, 0, 2},
      // Stored just below the tie: down, though times 100 the product rounds to the tie.
      {2.675, 2, 2.67},
      {1.115, 2, 1.11},
      {-2.675, 2, -2.67},
      {1.005, 2, 1.0},
      // Stored just above it: up.
      {360.05, 1, 360.1},
      {-7.25, 30, -7.25},  // beyond the exact powers of ten
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.v) + " to " + std::to_string(c.decimals));
    EXPECT_EQ(Round(Loose(c.v), c.decimals).ToDouble(), c.rounded);
  }

  // Against the C library, which rounds the stored value's exact digits half to even: values
  // made to lie on or beside a tie at every number of decimals up to the exact powers and past.
  std::mt19937_64 random(11);
  // Doubles hold powers of ten exactly up to 10^22, so 26 decimals takes the loop past that limit.
  for (int decimals = 1; decimals <= 26; ++decimals) {
    for (int i = 0; i < 4000; ++i) {
      // A whole number plus a half, scaled down: 2.5 at one decimal becomes 0.25, an exact tie
      // between 0.2 and 0.3. Most other quotients have no exact binary form and land just beside
      // the tie.
      double tie =
          (static_cast<double>(random() % 2000000) - 1000000 + 0.5) / std::pow(10.0, decimals);
      // A third of the values stay as computed; the rest move to the adjacent double, toward zero
      // or toward 1e300, so a rounding that is off by the last bit shows up.
      double v = i % 3 == 0 ? tie : std::nextafter(tie, i % 3 == 1 ? 0.0 : 1e300);
      char digits[400];
      std::snprintf(digits, sizeof digits, "%.*f", decimals, v);
      ASSERT_EQ(RoundHalfEven(v, decimals), std::strtod(digits, nullptr))
          << std::setprecision(17) << v << " to " << decimals << " decimals";
    }
  }
}

TEST(LooseText, LabelAndPrintForms) {
  struct Case {
    Loose value;
    const char* label;
    const char* print;
  };
  // The print form puts a blank or minus in the sign position, drops the zero before the point and
  // ends in a blank. Text and empty values get none of this. Both forms keep 15 significant
  // digits, so 1e15, which needs 16, turns to an exponent.
  const Case cases[] = {
      {Loose(0.5), "0.5", " .5 "},
      {Loose(-0.5), "-0.5", "-.5 "},
      {Loose(1500), "1500", " 1500 "},
      {Loose(-200), "-200", "-200 "},
      {Loose(0), "0", " 0 "},
      {Loose(-0.0), "0", " 0 "},
      {Loose(123.4), "123.4", " 123.4 "},
      {Loose(1600.0 / 360), "4.44444444444444", " 4.44444444444444 "},
      {Loose(2.5), "2.5", " 2.5 "},
      {Loose(12.5), "12.5", " 12.5 "},
      {Loose(1e15), "1E+15", " 1E+15 "},
      {Loose(0.00001), "1E-05", " 1E-05 "},
      {Loose(-10000), "-10000", "-10000 "},
      {Loose(), "", ""},
      {Loose::Text("12.5"), "12.5", "12.5"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    EXPECT_EQ(c.value.LabelText(), c.label);
    EXPECT_EQ(c.value.PrintText(), c.print);
  }
}

TEST(LooseText, WholeNumbersAndLeadingNumbers) {
  double v = 0;
  EXPECT_TRUE(ParseWholeNumber("  -999.5 ", &v));
  EXPECT_EQ(v, -999.5);
  // The whole text must be one number, apart from blanks around it; a second number or a lone sign
  // or point is refused.
  for (const char* text : {"", "-", "abc", "1 2", "1.2.3", "."}) {
    SCOPED_TRACE(text);
    EXPECT_FALSE(ParseWholeNumber(text, &v));
  }
  // LeadingNumber instead reads as far as a number goes and ignores the rest. Without any digits
  // it gives 0 rather than an error, and the "e" of "7e" is dropped because no exponent follows.
  EXPECT_EQ(LeadingNumber(" 1.5e3x"), 1500);
  EXPECT_EQ(LeadingNumber("-.25 7"), -0.25);
  EXPECT_EQ(LeadingNumber("abc"), 0);
  EXPECT_EQ(LeadingNumber("7e"), 7);
}

TEST(FixedFields, SixteenBitFieldKeepsItsValueOnOverflow) {
  Int16Field field;
  field = 32767;
  // The sum 32768 is itself valid as an Int32; it is storing it in the field that raises Overflow,
  // before the old value is touched.
  EXPECT_EQ(ErrorOf([&] { field = field + 1; }), ErrorCode::Overflow);
  EXPECT_EQ(field.value(), 32767);
  field = Loose(2.5);
  EXPECT_EQ(field.value(), 2);
  SingleField single;
  single = Loose(0.3);
  // The field keeps only single precision, so what comes back is 0.3f widened, which differs from
  // the double 0.3.
  EXPECT_EQ(Loose(single).ToDouble(), static_cast<double>(0.3f));
  EXPECT_EQ(ErrorOf([&] { single = Loose(1e300); }), ErrorCode::Overflow);
}

}  // namespace
}  // namespace gm
