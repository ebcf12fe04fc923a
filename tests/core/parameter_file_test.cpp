// The parameter file's reader on its own, and LoadParameters putting each item into the field the
// item table names.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/machine_state.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "files/paths.h"
#include "files/runtime_error.h"
#include "support/para_file.h"
#include "support/station_fixture.h"

namespace gm {
namespace {

// Item n holds n.25 (exact in single precision too), item 12 the whole 12: every field gets a
// value of its own.
test::ParaValues DistinctValues() {
  test::ParaValues values;
  for (int n = 1; n <= kParameterCount; ++n)
    values.items[n - 1] = n == 12 ? "12" : std::to_string(n) + ".25";
  return values;
}

// Takes a snapshot of the machine's fields as label texts by name, through ForEachField, so a test
// can compare the state before and after a load without listing the fields itself.
std::map<std::string, std::string> FieldTexts() {
  std::map<std::string, std::string> texts;
  ForEachField(
      [&](const std::string& name, const Loose& value) { texts[name] = value.LabelText(); });
  return texts;
}

class ParameterFileTest : public test::StationTest {};

TEST_F(ParameterFileTest, ReaderHandsBackTheValuesAndWhereItStopped) {
  std::string full = test::ParaText();
  struct Case {
    const char* what;
    std::string text;
    int count;                         // values read
    std::optional<ErrorCode> failure;  // with the item and the half it arose in
    int item;
    bool at_label;
    long line;
    const char* names;  // what the report says after the file's path
  };
  auto with = [](int item, const std::string& value) {
    test::ParaValues values;
    values.items[item - 1] = value;
    return test::ParaText(values);
  };
  const ErrorCode kMismatch = ErrorCode::TypeMismatch, kPastEnd = ErrorCode::InputPastEndOfFile;
  const Case cases[] = {
      {"a full file", full, 16, std::nullopt, 0, false, 0, ""},
      {"two pairs", "1 a\r\n2 b\r\n", 2, kPastEnd, 3, false, 3,
       " item 3 (RotDelaySetting) on line 3 (the file ends before its value)"},
      {"no last label", full.substr(0, full.rfind("Manual")), 16, kPastEnd, 16, true, 16,
       " item 16 (ManualControlEnabled) on line 16 (the file ends before its label)"},
      {"item 12 text", with(12, "abc"), 11, kMismatch, 12, false, 12,
       " item 12 (FocusInvert) 'abc' on line 12"},
      {"item 12 quoted empty", with(12, "\"\","), 11, kMismatch, 12, false, 12,
       " item 12 (FocusInvert) '' on line 12"},
      {"item 12 beyond 16 bits", with(12, "32767.5"), 11, ErrorCode::Overflow, 12, false, 12,
       " item 12 (FocusInvert) '32767.5' on line 12 (outside -32768 to 32767)"},
      {"item 12 empty", with(12, ","), 16, std::nullopt, 0, false, 0, ""},
      // A value that is not a number is refused at its own item, whatever its kind; its text
      // runs on into the label, which would shift every later item by one.
      {"item 3 text", with(3, "abc"), 2, kMismatch, 3, false, 3,
       " item 3 (RotDelaySetting) 'abc' on line 3"},
      {"item 1 NaN", with(1, "NaN"), 0, kMismatch, 1, false, 1,
       " item 1 (LaserDwell) 'NaN' on line 1"},
      {"item 14 Inf", with(14, "Inf"), 13, kMismatch, 14, false, 14,
       " item 14 (MaxPointGap) 'Inf' on line 14"},
      {"item 16 beyond a double", with(16, "1e999"), 15, kMismatch, 16, false, 16,
       " item 16 (ManualControlEnabled) '1e999' on line 16"},
      {"item 2 NUL bytes", with(2, std::string("\0\0", 2)), 1, kMismatch, 2, false, 2,
       " item 2 (MarkDelay) '\\x00\\x00' on line 2"},
      {"item 5 quoted text", with(5, "\"five\","), 4, kMismatch, 5, false, 5,
       " item 5 (FocusDelay) 'five' on line 5"},
      {"item 6 unterminated quote", with(6, "\"-2500"), 5, kMismatch, 6, false, 6,
       " item 6 (HeightHomeValue) '-2500 Height home\\x0D\\x0A1800 Focus home\\x0D\\x0A2 He...' on "
       "line 6"},
      {"item 9 beyond single precision", with(9, "1e300"), 8, ErrorCode::Overflow, 9, false, 9,
       " item 9 (FocusStepsPerMicron) '1e300' on line 9 (beyond single precision)"},
      // Saved "with BOM": the three bytes are named, never shown.
      {"a byte-order mark", "\xEF\xBB\xBF" + full, 0, kMismatch, 1, false, 1,
       " item 1 (LaserDwell) '0' on line 1 (the file begins with a UTF-8 byte-order mark (the "
       "bytes EF BB BF); save it as plain text without one)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParameterValues read = ReadParameterFile(WriteFile("para.txt", c.text));
    EXPECT_EQ(read.count, c.count);
    ASSERT_EQ(read.failure.has_value(), c.failure.has_value());
    if (!c.failure) continue;
    EXPECT_EQ(read.failure->error.code(), *c.failure);
    EXPECT_EQ(read.failure->error.Report(),
              "Run-time error '" + std::to_string(static_cast<int>(*c.failure)) +
                  "': " + ErrorName(*c.failure) + ": " + ProgramFile("para.txt") + c.names);
    EXPECT_EQ(read.failure->item, c.item);
    EXPECT_STREQ(read.failure->ItemName(), kParameterItems[c.item - 1].name);
    EXPECT_EQ(read.failure->at_label, c.at_label);
    EXPECT_EQ(read.failure->line, c.line);
  }

  ParameterValues missing = ReadParameterFile(scratch + "/none.txt");
  ASSERT_TRUE(missing.failure);
  EXPECT_EQ(missing.failure->error.code(), ErrorCode::FileNotFound);
  EXPECT_EQ(missing.failure->error.subject(), scratch + "/none.txt");
  EXPECT_EQ(missing.failure->item, 0);
  EXPECT_EQ(missing.count, 0);
}

TEST_F(ParameterFileTest, ValuesAreNumbersOrEmpty) {
  test::ParaValues values = DistinctValues();
  // Index 11 is item 12, the 16-bit one, where 2.5 becomes 2. The lone comma leaves item 13 empty;
  // without it the reader would skip the blanks and take the label for the value.
  values.items[11] = "2.5";
  values.items[12] = ",";
  values.items[13] = "\"150\",";
  ParameterValues read = ReadParameterFile(WriteFile("para.txt", test::ParaText(values)));
  ASSERT_FALSE(read.failure);
  EXPECT_EQ(read.Item(12).kind(), Loose::Kind::Int16);
  EXPECT_EQ(read.Item(12).ToInt32(), 2);  // ties to even
  EXPECT_EQ(read.Item(9).kind(), Loose::Kind::Double);
  EXPECT_EQ(read.Item(9).ToDouble(), 9.25);
  EXPECT_TRUE(read.Item(13).IsEmpty());
  // A quoted text that reads as a number is that number.
  EXPECT_EQ(read.Item(14).kind(), Loose::Kind::Double);
  EXPECT_EQ(read.Item(14).ToDouble(), 150);
}

TEST_F(ParameterFileTest, LoadParametersFillsTheFieldEachItemNames) {
  WriteFile("para.txt", test::ParaText(DistinctValues()));
  LoadParameters();
  std::map<std::string, std::string> fields = FieldTexts();
  for (const ParameterItem& item : kParameterItems) {
    SCOPED_TRACE(item.name);
    // Looked up with count first, as the map's [] below would add an empty text for a name that is
    // not there.
    ASSERT_EQ(fields.count(item.name), 1u);
    EXPECT_EQ(fields[item.name], item.number == 12 ? "12" : std::to_string(item.number) + ".25");
  }
  // Item 3 is named RotDelaySetting, but its value must reach the field RotDelay as well.
  EXPECT_EQ(fields["RotDelay"], "3.25");
}

TEST_F(ParameterFileTest, FailureKeepsTheFieldsBeforeIt) {
  // Each value and its label on a line of their own: a text value leaves the count as it is.
  auto lines = [](const test::ParaValues& values, int pairs) {
    // Stops after the given number of pairs, so a file can end early at a chosen item: five pairs
    // leave item 6 without a value.
    std::string text;
    for (int n = 1; n <= pairs; ++n) text += values.items[n - 1] + "\r\nlabel\r\n";
    return text;
  };
  test::ParaValues text9 = DistinctValues();
  text9.items[8] = "abc";
  test::ParaValues text12 = DistinctValues();
  text12.items[11] = "abc";
  struct Case {
    const char* what;
    std::string text;
    ErrorCode error;
    int last_filled;
  };
  // A value counts once it is read, even without its label: 8.25 ends the second file and still
  // reaches its field, so 8 is the last one filled there.
  const Case cases[] = {
      {"ends after five pairs", lines(DistinctValues(), 5), ErrorCode::InputPastEndOfFile, 5},
      {"ends after a value", lines(DistinctValues(), 7) + "8.25\r\n", ErrorCode::InputPastEndOfFile,
       8},
      // The single-precision field refuses the text before the short end is reached.
      {"item 9 text, short later", lines(text9, 14), ErrorCode::TypeMismatch, 8},
      {"item 12 text", lines(text12, 16), ErrorCode::TypeMismatch, 11},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Without a reset the fields would still hold values loaded by the case before, and the check
    // that a filled field has changed would fail.
    ResetMachine();
    std::map<std::string, std::string> before = FieldTexts();
    WriteFile("para.txt", c.text);
    try {
      LoadParameters();
      ADD_FAILURE() << "no error";
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), c.error);
    }
    std::map<std::string, std::string> after = FieldTexts();
    for (const ParameterItem& item : kParameterItems) {
      SCOPED_TRACE(item.name);
      // Fields up to last_filled must have changed, which can be seen because the values in the
      // file differ from those after a reset. The failing item's own field and the later ones must
      // keep what they held.
      if (item.number <= c.last_filled) {
        EXPECT_NE(after[item.name], before[item.name]);
      } else {
        EXPECT_EQ(after[item.name], before[item.name]);
      }
    }
    EXPECT_EQ(after["StepsPerDegree"], before["StepsPerDegree"]);
  }
  // Checked after the loop, so it covers the four loads together: a failed load must not cause a
  // repaint.
  EXPECT_EQ(toolkit->repaints(), 0);
}

}  // namespace
}  // namespace gm
