// The number forms the point files are written and read in: the fast forms for whole microns
// and hundredths must give the same text as the general 15-digit printf form, and the reader the
// same value as strtod, over random and boundary values.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

#include "core/loose.h"
#include "core/number_forms.h"
#include "core/number_reading.h"

namespace gm::test {
namespace {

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

// The print form from the printf form: the sign position, no zero before the point, a blank after.
std::string PrintfPrintForm(double v) {
  std::string digits = PrintfForm(v);
  bool negative = digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (digits.size() > 1 && digits[0] == '0' && digits[1] == '.') digits.erase(0, 1);
  return (negative ? "-" : " ") + digits + " ";
}

TEST(NumberFormsTest, PrintFormIsTheFifteenDigitFormInTheSignPosition) {
  std::mt19937_64 random(23);
  std::uniform_real_distribution<double> wide(-1e6, 1e6), huge(-1e14, 1e14);
  std::uniform_int_distribution<int> exponent(-12, 16);
  // Around the edges of the quick forms: 10000 (the short digits), 2^32 (whole and hundredths
  // from a 32-bit whole part), 1e13 (the hundredths form), and values near 0.
  std::vector<double> values = {
      0.0,           -0.0,           0.5,          -0.5,         0.05,          -0.01,
      0.1,           0.25,           9999,         10000,        -9999.99,      10000.01,
      99999999,      100000000,      4294967295.0, 4294967296.0, -4294967295.0, 4294967295.99,
      4294967296.01, 4294967295.995, 1e13 - 0.01,  1e13,         -1e13,         1e15,
      1e-5,          2.675,          1e300,        5e-324};
  for (int i = 0; i < 200000; ++i) {
    double v = wide(random);
    switch (i % 5) {
      case 0:
        values.push_back(std::nearbyint(v));
        break;
      case 1:
        values.push_back(std::nearbyint(v * 100) / 100);
        break;
      case 2:
        values.push_back(std::nearbyint(huge(random) * 100) / 100);
        break;
      case 3:
        values.push_back(std::nearbyint(v * 10) / 10 * std::pow(10.0, exponent(random)));
        break;
      default:
        values.push_back(v * std::pow(10.0, exponent(random)));
    }
  }
  char buffer[3 * kNumberFormRoom];
  for (size_t i = 0; i < values.size(); ++i) {
    double v = values[i];
    ASSERT_EQ(PrintForm(v), PrintfPrintForm(v)) << v;
    // Written into a buffer that holds other text: the end it returns closes the form.
    std::fill(buffer, buffer + sizeof buffer, '#');
    ASSERT_EQ(std::string(buffer, WritePrintForm(v, buffer)), PrintfPrintForm(v)) << v;
    // Three in a row, as a record holds them.
    double u = values[(i + 1) % values.size()], w = values[(i + 7) % values.size()];
    std::fill(buffer, buffer + sizeof buffer, '#');
    ASSERT_EQ(std::string(buffer, WritePrintForms(v, u, w, buffer)),
              PrintfPrintForm(v) + PrintfPrintForm(u) + PrintfPrintForm(w))
        << v << " " << u << " " << w;
  }
}

TEST(NumberFormsTest, ReadNumbersAsStrtodDoes) {
  std::mt19937_64 random(5);
  std::uniform_int_distribution<long long> mantissa(-99999999999LL, 99999999999LL);
  std::uniform_int_distribution<int> exponent(-30, 30), point(0, 12);
  // Also the edges of the exactly rounded quick reading: 2^53 and beyond, 19 and 20 digits,
  // powers of ten to 22 and beyond, leading zeros, long exponents.
  std::vector<std::string> texts = {"+5",
                                    "5.",
                                    ".5",
                                    "-.5",
                                    "1e400",
                                    "-1e400",
                                    "1e-400",
                                    "2.2250738585072011e-308",
                                    "0.1",
                                    "1E+3",
                                    "+1.5e-3",
                                    "-0",
                                    "-0.0e5",
                                    "9007199254740992",
                                    "9007199254740993",
                                    "9007199254740995e-3",
                                    "1234567890123456789",
                                    "12345678901234567890",
                                    "0.00000000000000000000000000123",
                                    "00000000000000000000000001.5",
                                    "1e22",
                                    "1e23",
                                    "3e-22",
                                    "3e-23",
                                    "123456789012345e7",
                                    "1e0000001",
                                    "1e-0000000000000000001",
                                    "4.35",
                                    "0.3",
                                    "3.2000",
                                    "-0.0001"};
  for (int i = 0; i < 100000; ++i) {
    std::string digits = std::to_string(mantissa(random));
    int at = point(random);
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
    ASSERT_EQ(got, expected) << text;
  }
}

}  // namespace
}  // namespace gm::test
