// Sawing-line entries of every shape: the entry reader must agree with the rules of the import
// spelt out field by field (the key, the first "=", the three separating spaces, each field a
// finite decimal number as a whole), over many generated items.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>

#include "core/loose.h"
#include "files/runtime_error.h"
#include "pathdata/sawing_line.h"

namespace gm::test {
namespace {

// The import's rules, each step on its own text.
SawingLineEntry ByTheRules(const std::string& s, bool ends_the_export) {
  SawingLineEntry entry;
  size_t equals = s.find('=');
  if (equals != 17 || s.compare(0, 12, "Sawing_line_") != 0) return entry;
  std::string part = s.substr(equals + 1);
  size_t a = part.find(' ', 1);
  size_t b = a == std::string::npos ? a : part.find(' ', a + 1);
  if (b == std::string::npos) {
    entry.kind = EntryKind::NoDefinedPoint;
    return entry;
  }
  size_t c = part.find(' ', b + 1);
  if (part.substr(0, a).find_first_not_of(' ') == std::string::npos || b == a + 1 ||
      (c != std::string::npos && c == b + 1)) {
    entry.kind = EntryKind::EmptyField;
    return entry;
  }
  if (c == std::string::npos && ends_the_export) {
    entry.kind = EntryKind::CutShort;
    return entry;
  }
  double values[3] = {0, 0, 0};
  std::string fields[3] = {part.substr(0, a + 1), part.substr(a, b - a + 1),
                           c == std::string::npos ? "" : part.substr(b, c - b + 1)};
  for (int i = 0; i < 3; ++i) {
    if (i == 2 && c == std::string::npos) break;
    double mm;
    // The whole field, blanks aside, is the number: a finite decimal one.
    const size_t first = fields[i].find_first_not_of(' '), last = fields[i].find_last_not_of(' ');
    const std::string number = fields[i].substr(first, last - first + 1);
    char* end = nullptr;
    mm = std::strtod(number.c_str(), &end);
    const bool decimal = number.find_first_not_of("+-.0123456789eE") == std::string::npos;
    if (!decimal || end != number.c_str() + number.size() || !std::isfinite(mm)) {
      entry.kind = EntryKind::NotANumber;
      entry.value = number;
      return entry;
    }
    values[i] = RoundHalfEven(mm * 1000);
    if (!(values[i] >= INT32_MIN && values[i] <= INT32_MAX)) {
      entry.kind = EntryKind::OutOfRange;
      entry.value = number;
      return entry;
    }
  }
  entry.kind = EntryKind::Point;
  entry.point = CartesianPoint{values[0] + 0.0, values[2] + 0.0, values[1] + 0.0};
  return entry;
}

std::string RandomItem(std::mt19937& random) {
  const char* keys[] = {"Sawing_line_00001=",
                        "Sawing_line_abc?!=",
                        "Sawing_line_0001=",
                        "Sawing_line_000001=",
                        "sawing_line_00001=",
                        "Sawing_line_00=01=",
                        "Sawing_line_00001 =",
                        "Sawing_line_00001",
                        "x=",
                        ""};
  const char* tokens[] = {"1",      "-0.25",        "3.2000",      ".5",          "1e3",
                          "2E-3",   "1e999",        "3e6",         "-",           "x",
                          "mm",     ";4",           "0.0625",      "7",           "-0.0",
                          "+1.5",   "1.",           "e5",          "=",           "12345678.9",
                          "0.0005", "-2147483.648", "2147483.647", "-2147483.649"};
  const char* gaps[] = {" ", " ", " ", "  ", "   ", ""};
  std::uniform_int_distribution<size_t> key(0, std::size(keys) - 1),
      token(0, std::size(tokens) - 1), gap(0, std::size(gaps) - 1);
  std::uniform_int_distribution<int> count(0, 6), coin(0, 3);
  // The key is mostly a good one, so that most items reach the fields.
  std::string item = coin(random) == 0 ? keys[key(random)] : keys[0];
  if (coin(random) == 0) item += " ";
  for (int i = count(random); i > 0; --i) {
    item += tokens[token(random)];
    item += gaps[gap(random)];
  }
  return item;
}

TEST(SawingLineFieldsTest, EntriesReadAsTheRulesSay) {
  std::mt19937 random(7);
  long points = 0;
  for (int i = 0; i < 200000; ++i) {
    std::string item = RandomItem(random);
    bool ends_the_export = (random() & 7) == 0;
    SawingLineEntry want = ByTheRules(item, ends_the_export),
                    got = ReadSawingLineEntry(item, ends_the_export);
    ASSERT_EQ(got.kind, want.kind) << "[" << item << "]";
    ASSERT_EQ(got.value, want.value) << "[" << item << "]";
    if (want.kind != EntryKind::Point) continue;
    ++points;
    ASSERT_EQ(got.point.x, want.point.x) << "[" << item << "]";
    ASSERT_EQ(got.point.y, want.point.y) << "[" << item << "]";
    ASSERT_EQ(got.point.z, want.point.z) << "[" << item << "]";
    ASSERT_EQ(std::signbit(got.point.x), std::signbit(want.point.x)) << "[" << item << "]";
  }
  EXPECT_GT(points, 5000);  // the generator reaches the fields often enough to tell
}

}  // namespace
}  // namespace gm::test
