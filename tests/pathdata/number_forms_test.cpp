// The number forms the point files are written and read in: the fast forms for whole microns
// and hundredths must give the same text as the general 15-digit printf form, and the reader the
// same value as strtod, over random and boundary values.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/loose.h"

namespace gm::test {
namespace {

// The reference the fast forms are held against. Zero is taken first because %.15G writes negative
// zero as "-0", while both zeros must read "0".
std::string PrintfForm(double v) {
  if (v == 0.0) return "0";
  char buffer[40];
  std::snprintf(buffer, sizeof buffer, "%.15G", v);
  return buffer;
}

TEST(NumberFormsTest, LabelFormIsTheFifteenDigitGeneralForm) {
  std::mt19937_64 random(11);
  std::uniform_real_distribution<double> wide(-1e6, 1e6);
  std::uniform_int_distribution<int> exponent(-12, 16);
  // Boundary values of the form: %.15G changes to an exponent below 1e-4 and from 1e15 on,
  // 9999999999999.99 uses all 15 digits, and 2.675 has one decimal more than hundredths.
  std::vector<double> values = {0.01,  -0.01,
                                0.1,   0.5,
                                1,     -1,
                                2.675, 1e-4,
                                1e-5,  0.05,
                                99.99, 1e13,
                                -1e13, 9999999999999.99,
                                1e15,  123456789012.34,
                                1e300, -1e-300,
                                5e-324};
  for (int i = 0; i < 200000; ++i) {
    double v = wide(random);
    // Whole numbers and hundredths aim at the fast forms; the other two kinds spread over many
    // powers of ten, where the general form is needed as well.
    switch (i % 4) {
      case 0:
        values.push_back(std::nearbyint(v));
        break;
      case 1:
        values.push_back(std::nearbyint(v * 100) / 100);
        break;
      case 2:
        values.push_back(std::nearbyint(v * 10) / 10 * std::pow(10.0, exponent(random)));
        break;
      default:
        values.push_back(v * std::pow(10.0, exponent(random)));
    }
  }
  for (double v : values) ASSERT_EQ(LabelForm(v), PrintfForm(v)) << v;
}

TEST(NumberFormsTest, ReadNumbersAsStrtodDoes) {
  std::mt19937_64 random(5);
  std::uniform_int_distribution<long long> mantissa(-99999999999LL, 99999999999LL);
  std::uniform_int_distribution<int> exponent(-30, 30), point(0, 12);
  // 1e400 overflows to infinity in strtod and must be refused, whereas 1e-400 underflows to a
  // finite 0 and must be read.
  std::vector<std::string> texts = {"+5",    "5.",     ".5",     "-.5",
                                    "1e400", "-1e400", "1e-400", "2.2250738585072011e-308",
                                    "0.1",   "1E+3",   "+1.5e-3"};
  for (int i = 0; i < 100000; ++i) {
    std::string digits = std::to_string(mantissa(random));
    int at = point(random);
    // Negative numbers stay without a point, since position 0 would put it before the sign. A
    // position past the end is skipped; 0 gives forms such as ".123".
    if (at < static_cast<int>(digits.size()) && digits[0] != '-') digits.insert(at, ".");
    if (i % 3 == 0) digits += "e" + std::to_string(exponent(random));
    texts.push_back(digits);
  }
  for (const std::string& text : texts) {
    double expected = std::strtod(text.c_str(), nullptr), got = 0;
    bool parsed = ParseWholeNumber(text, &got);
    if (!std::isfinite(expected)) {
      EXPECT_FALSE(parsed) << text;
      continue;
    }
    ASSERT_TRUE(parsed) << text;
    // Compared exactly, without a tolerance: a result one bit off fails.
    ASSERT_EQ(got, expected) << text;
  }
}

}  // namespace
}  // namespace gm::test
