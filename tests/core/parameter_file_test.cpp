// The parameter file's reader on its own, and LoadParameters putting each item into the field the
// item table names.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "core/machine_state.h"
#include "core/parameter_file.h"
#include "core/parameters.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"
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
  };
  auto with12 = [](const char* value) {
    test::ParaValues values;
    values.items[11] = value;
    return test::ParaText(values);
  };
  const Case cases[] = {
      {"a full file", full, 16, std::nullopt, 0, false, 0},
      {"two pairs", "1 a\r\n2 b\r\n", 2, ErrorCode::InputPastEndOfFile, 3, false, 3},
      {"no last label", full.substr(0, full.rfind("Manual")), 16, ErrorCode::InputPastEndOfFile, 16,
       true, 16},
      {"item 12 text", with12("one"), 11, ErrorCode::TypeMismatch, 12, false, 12},
      {"item 12 quoted empty", with12("\"\","), 11, ErrorCode::TypeMismatch, 12, false, 12},
      {"item 12 beyond 16 bits", with12("32767.5"), 11, ErrorCode::Overflow, 12, false, 12},
      {"item 12 empty", with12(","), 16, std::nullopt, 0, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ParameterValues read = ReadParameterFile(WriteFile("para.txt", c.text));
    EXPECT_EQ(read.count, c.count);
    ASSERT_EQ(read.failure.has_value(), c.failure.has_value());
    if (!c.failure) continue;
    EXPECT_EQ(read.failure->error.code(), *c.failure);
    EXPECT_EQ(read.failure->error.subject(), ProgramFile("para.txt"));
    EXPECT_EQ(read.failure->item, c.item);
    EXPECT_STREQ(read.failure->ItemName(), kParameterItems[c.item - 1].name);
    EXPECT_EQ(read.failure->at_label, c.at_label);
    EXPECT_EQ(read.failure->line, c.line);
  }

  ParameterValues missing = ReadParameterFile(scratch + "/none.txt");
  ASSERT_TRUE(missing.failure);
  EXPECT_EQ(missing.failure->error.code(), ErrorCode::FileNotFound);
  EXPECT_EQ(missing.failure->item, 0);
  EXPECT_EQ(missing.count, 0);
}

TEST_F(ParameterFileTest, ItemTwelveIsSixteenBitTheOthersAsRead) {
  test::ParaValues values = DistinctValues();
  values.items[11] = "2.5";
  values.items[13] = "\"text\",";
  ParameterValues read = ReadParameterFile(WriteFile("para.txt", test::ParaText(values)));
  ASSERT_FALSE(read.failure);
  EXPECT_EQ(read.Item(12).kind(), Loose::Kind::Int16);
  EXPECT_EQ(read.Item(12).ToInt32(), 2);  // ties to even
  EXPECT_EQ(read.Item(9).kind(), Loose::Kind::Double);
  EXPECT_EQ(read.Item(9).ToDouble(), 9.25);
  EXPECT_EQ(read.Item(14).text(), "text");
}

TEST_F(ParameterFileTest, LoadParametersFillsTheFieldEachItemNames) {
  WriteFile("para.txt", test::ParaText(DistinctValues()));
  LoadParameters();
  std::map<std::string, std::string> fields = FieldTexts();
  for (const ParameterItem& item : kParameterItems) {
    SCOPED_TRACE(item.name);
    ASSERT_EQ(fields.count(item.name), 1u);
    EXPECT_EQ(fields[item.name], item.number == 12 ? "12" : std::to_string(item.number) + ".25");
  }
  EXPECT_EQ(fields["RotDelay"], "3.25");
}

TEST_F(ParameterFileTest, FailureKeepsTheFieldsBeforeIt) {
  // Each value and its label on a line of their own: a text value leaves the count as it is.
  auto lines = [](const test::ParaValues& values, int pairs) {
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
      if (item.number <= c.last_filled) {
        EXPECT_NE(after[item.name], before[item.name]);
      } else {
        EXPECT_EQ(after[item.name], before[item.name]);
      }
    }
    EXPECT_EQ(after["StepsPerDegree"], before["StepsPerDegree"]);
  }
  EXPECT_EQ(toolkit->repaints(), 0);
}

}  // namespace
}  // namespace gm
