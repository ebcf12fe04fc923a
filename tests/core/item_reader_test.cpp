// The item reader: delimiters, numbers ending at blanks, quotes, line ends and end of file.
#include <gtest/gtest.h>

#include "core/item_reader.h"
#include "core/record_writer.h"
#include "files/runtime_error.h"
#include "support/file_faults.h"
#include "support/station_fixture.h"

namespace gm {
namespace {

class ItemReaderTest : public test::StationTest {
 protected:
  // Every item of `content` as the reader gives them: numbers as "#N", text as "[T]", quoted
  // text as "<T>" ("<T" when the file ends before the closing quote), followed by "$" when the
  // file ends in the item.
  std::vector<std::string> Items(const std::string& content,
                                 ItemReader::Mode mode = ItemReader::Mode::Numbers) {
    ItemReader reader(WriteFile("items.txt", content), mode);
    std::vector<std::string> items;
    while (!reader.AtEnd()) {
      ItemReader::Item item = reader.Next();
      std::string shown = item.numeric  ? "#" + Loose(item.number).LabelText()
                          : item.quoted ? "<" + item.text + (item.unclosed ? "" : ">")
                                        : "[" + item.text + "]";
      items.push_back(shown + (item.unterminated ? "$" : ""));
    }
    return items;
  }
};

TEST_F(ItemReaderTest, SplitsItemsAsTheFilesNeed) {
  using V = std::vector<std::string>;
  struct Case {
    const char* content;
    V items;
  };
  const Case cases[] = {
      {" 123.4 -250  1500 \r\n", V{"#123.4", "#-250", "#1500"}},
      {"10,20,30,40\r\n", V{"#10", "#20", "#30", "#40"}},
      {"10\n20\n30\n40\n", V{"#10", "#20", "#30", "#40"}},
      {"5 LaserDwell factor\r\n1.5, \"a, quoted label\"\r\n",
       V{"#5", "[LaserDwell factor]", "#1.5", "<a, quoted label>"}},
      {"Sawing_line_00001=1.2 3.4 5.6 ,7\r\n\r\nx=1\r\n",
       V{"[Sawing_line_00001=1.2 3.4 5.6 ]", "#7", "[]", "[x=1]"}},
      {"12abc 5\r\n", V{"[12abc 5]"}},
      {"-.5 .5\r", V{"#-0.5", "#0.5"}},
      {"last", V{"[last]$"}},
      {"7 ", V{"#7$"}},
      {"\"q\" x", V{"<q>", "[x]$"}},
      {"\"12.5", V{"<12.5$"}},
      {"1,", V{"#1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(Items(c.content), c.items);
  }
}

TEST_F(ItemReaderTest, TextItemsEndOnlyAtCommasAndLineEnds) {
  using V = std::vector<std::string>;
  struct Case {
    const char* content;
    V items;
  };
  const Case cases[] = {
      // A number before an entry does not end at its blank.
      {"12 Sawing_line_00001=1 2 3 4\r\n", V{"[12 Sawing_line_00001=1 2 3 4]"}},
      // Spaces before an item are skipped, a tab is not; trailing blanks stay.
      {"  a b ,\tc\t\r\n", V{"[a b ]", "[\tc\t]"}},
      // After the closing quote the rest up to the comma or line end is dropped.
      {"\"q, x\" dropped,next\r\n\"y\"\r\n", V{"<q, x>", "[next]", "<y>"}},
      {"1.5,-2\r\n\r\n", V{"[1.5]", "[-2]", "[]"}},
      // Where the file ends in an item.
      {"Sawing_line_00001=1 2 3", V{"[Sawing_line_00001=1 2 3]$"}},
      {"a,b", V{"[a]", "[b]$"}},
      {"\"open\r\nmore", V{"<open\r\nmore$"}},
      {"\"closed\" rest", V{"<closed>$"}},
      {"last,", V{"[last]"}},
      {"last\r\n", V{"[last]"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    EXPECT_EQ(Items(c.content, ItemReader::Mode::Text), c.items);
  }
}

TEST_F(ItemReaderTest, NumbersSkipLineEndsAndReportTextAndTheEnd) {
  ItemReader reader(WriteFile("n.txt", "1\r\n\r\n 2 , x\r\n"));
  EXPECT_EQ(reader.NextNumber(), 1);
  EXPECT_EQ(reader.NextNumber(), 2);
  try {
    reader.NextNumber();
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::TypeMismatch);
  }
  EXPECT_TRUE(reader.AtEnd());
  try {
    reader.Next();
    FAIL();
  } catch (const RuntimeError& e) {
    EXPECT_EQ(e.code(), ErrorCode::InputPastEndOfFile);
    EXPECT_EQ(e.subject(), reader.path());
  }
}

TEST_F(ItemReaderTest, OpenFailuresNameTheFile) {
  struct Case {
    std::string path;
    ErrorCode code;
  };
  const Case cases[] = {
      {scratch + "/missing.txt", ErrorCode::FileNotFound},
      {scratch + "/no/such/folder/file.txt", ErrorCode::PathNotFound},
      {scratch, ErrorCode::PathFileAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    try {
      ItemReader reader(c.path);
      FAIL();
    } catch (const RuntimeError& e) {
      EXPECT_EQ(e.code(), c.code);
      EXPECT_EQ(e.subject(), c.path);
    }
  }
}

TEST_F(ItemReaderTest, RefusesWhatIsNoRegularFileWithoutWaitingOnIt) {
  test::HangGuard guard;  // a named pipe with no writer would block an open for reading
  for (test::SpecialFile kind : test::kSpecialFiles) {
    const std::string path = scratch + "/special" + std::to_string(static_cast<int>(kind));
    const std::string name = test::MakeSpecialFile(path, kind);
    SCOPED_TRACE(name);
    for (ItemReader::Mode mode : {ItemReader::Mode::Numbers, ItemReader::Mode::Text}) {
      try {
        ItemReader reader(path, mode);
        ADD_FAILURE() << "opened";
      } catch (const RuntimeError& e) {
        EXPECT_EQ(e.Report(), "Run-time error '75': Path/File access error: " + path + " (" + name +
                                  ", not a regular file)");
      }
    }
  }
}

TEST_F(ItemReaderTest, WriterUsesThePrintFormAndCrLf) {
  std::string path = scratch + "/out.txt";
  RecordWriter writer(path);
  writer.WriteRecord({Loose(0.5), Loose(-200), Loose(1500), Loose()});
  writer.WriteRecord({Loose(0), Loose::Text("12.5")});
  writer.Close();
  EXPECT_EQ(ReadFile(path), " .5 -200  1500 \r\n 0 12.5\r\n");
  ItemReader back(path);
  EXPECT_EQ(back.NextNumber(), 0.5);
  EXPECT_EQ(back.NextNumber(), -200);
}

}  // namespace
}  // namespace gm
