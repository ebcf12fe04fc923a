// The item reader on files larger than its read buffer, in both of its modes: items, their kinds,
// whether the file ends in them and the line count must not depend on where a block of the file
// ends, checked against a character-by-character reading of the same text by the reader's rules.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "core/item_reader.h"
#include "core/loose.h"
#include "core/number_reading.h"
#include "support/station_fixture.h"

namespace gm {
namespace {

struct Read {
  std::string text;
  bool quoted = false, numeric = false;
  double number = 0;
  bool unterminated = false, unclosed = false;
  long line = 0;  // the line the next item starts on, after this one
  bool operator==(const Read& o) const {
    return text == o.text && quoted == o.quoted && numeric == o.numeric && number == o.number &&
           unterminated == o.unterminated && unclosed == o.unclosed && line == o.line;
  }
};

std::ostream& operator<<(std::ostream& out, const Read& r) {
  return out << (r.quoted ? "quoted " : "") << (r.numeric ? "number " : "")
             << (r.unterminated ? "unterminated " : "") << (r.unclosed ? "unclosed " : "") << "["
             << r.text << "] line " << r.line;
}

Read ReadOf(const ItemReader::Item& item, const ItemReader& reader) {
  return Read{item.text,         item.quoted,   item.numeric, item.number,
              item.unterminated, item.unclosed, reader.line()};
}

// The rules of core/item_reader.h, one character at a time over the whole text.
class ReferenceReader {
 public:
  ReferenceReader(const std::string& text, ItemReader::Mode mode) : text_(text), mode_(mode) {}
  bool AtEnd() const { return at_ >= text_.size(); }
  Read Next() { return mode_ == ItemReader::Mode::Text ? NextText() : NextNumbers(); }

 private:
  // Text items: spaces skipped, up to a comma or line end; after a quoted text, the rest dropped.
  Read NextText() {
    Read item;
    while (Peek() == ' ') ++at_;
    int c = Peek();
    if (IsLineEnd(c)) {
      TakeLineEnd();
    } else {
      if (c == '"') {
        ++at_;
        item.quoted = true;
        for (c = Get(); c != EOF && c != '"'; c = Get()) {
          if (c == '\n') ++line_;
          item.text.push_back(static_cast<char>(c));
        }
        item.unclosed = c == EOF;
        while (Peek() != EOF && Peek() != ',' && !IsLineEnd(Peek())) ++at_;
      } else {
        for (c = Peek(); c != EOF && c != ',' && !IsLineEnd(c); c = Peek()) {
          item.text.push_back(static_cast<char>(c));
          ++at_;
        }
      }
      if (Peek() == ',') {
        ++at_;
      } else if (IsLineEnd(Peek())) {
        TakeLineEnd();
      } else {
        item.unterminated = true;
      }
    }
    item.line = line_;
    return item;
  }

  Read NextNumbers() {
    Read item;
    SkipBlanks();
    int c = Peek();
    if (IsLineEnd(c)) {
      TakeLineEnd();
    } else if (c == '"') {
      ++at_;
      item.quoted = true;
      for (c = Get(); c != EOF && c != '"'; c = Get()) {
        if (c == '\n') ++line_;
        item.text.push_back(static_cast<char>(c));
      }
      item.unclosed = c == EOF;
      TakeDelimiter(item);
    } else {
      std::string rest;
      bool blank_seen = false;
      double v;
      for (c = Peek(); c != EOF && c != ',' && !IsLineEnd(c); c = Peek()) {
        if (IsBlank(c) && !blank_seen) {
          if (ParseWholeNumber(rest, &v)) {
            item.numeric = true;
            item.number = v;
            break;
          }
          blank_seen = true;
        }
        rest.push_back(static_cast<char>(c));
        ++at_;
      }
      if (!item.numeric && !blank_seen && ParseWholeNumber(rest, &v)) {
        item.numeric = true;
        item.number = v;
      }
      item.text = rest;
      TakeDelimiter(item);
    }
    item.line = line_;
    return item;
  }

  static bool IsBlank(int c) { return c == ' ' || c == '\t'; }
  static bool IsLineEnd(int c) { return c == '\r' || c == '\n'; }
  int Peek() const { return AtEnd() ? EOF : static_cast<unsigned char>(text_[at_]); }
  int Get() { return AtEnd() ? EOF : static_cast<unsigned char>(text_[at_++]); }
  void SkipBlanks() {
    while (IsBlank(Peek())) ++at_;
  }
  void TakeLineEnd() {
    if (Get() == '\r' && Peek() == '\n') ++at_;
    ++line_;
  }
  void TakeDelimiter(Read& item) {
    SkipBlanks();
    if (Peek() == ',')
      ++at_;
    else if (IsLineEnd(Peek()))
      TakeLineEnd();
    else if (Peek() == EOF)
      item.unterminated = true;
  }
  const std::string& text_;
  ItemReader::Mode mode_;
  size_t at_ = 0;
  long line_ = 1;
};

// A text of the kinds of items the system's files hold, mixed at random: numbers (ending at a
// blank or not), text with blanks, quoted text with commas and line ends, every kind of line end,
// blank lines and runs of blanks, and now and then an item longer than a read block.
std::string RandomText(std::mt19937& random, size_t size) {
  const char* pieces[] = {"1500",
                          "-200",
                          " .5",
                          "1.5e3",
                          "12abc",
                          "x=1",
                          "Sawing_line_00001=3.2 0.5 -1.25 ",
                          "a b c",
                          "\"q, \r\nx\"",
                          "\"open",
                          ",",
                          " ",
                          "\t",
                          "\r\n",
                          "\n",
                          "\r",
                          "\r\r\n",
                          "1 2 3",
                          "-",
                          "+",
                          "e5",
                          "7 units",
                          "  ,  ",
                          "2.5E-3\t",
                          "\"\"",
                          "9,",
                          "0"};
  std::uniform_int_distribution<size_t> pick(0, sizeof pieces / sizeof *pieces - 1);
  std::uniform_int_distribution<int> long_item(0, 400);
  std::string text;
  while (text.size() < size) {
    if (long_item(random) == 0)
      text += std::string(70000, 'L') + " tail";  // runs past a whole read block
    else
      text += pieces[pick(random)];
  }
  return text + "\r\nend";  // blanks at the very end would make the last read fail (62)
}

class ItemReaderBlocksTest : public test::StationTest {};

TEST_F(ItemReaderBlocksTest, ItemsDoNotDependOnWhereABlockEnds) {
  for (ItemReader::Mode mode : {ItemReader::Mode::Numbers, ItemReader::Mode::Text}) {
    for (unsigned seed = 1; seed <= 12; ++seed) {
      SCOPED_TRACE((mode == ItemReader::Mode::Text ? "text items, seed " : "seed ") +
                   std::to_string(seed));
      std::mt19937 random(seed);
      std::string text = RandomText(random, 300000);
      ItemReader reader(WriteFile("blocks.txt", text), mode);
      ReferenceReader expected(text, mode);
      ItemReader::Item item;  // reused, as the import reuses it
      size_t count = 0;
      while (!expected.AtEnd()) {
        ASSERT_FALSE(reader.AtEnd()) << "after " << count << " items";
        Read want = expected.Next();
        reader.Next(item);
        ASSERT_EQ(ReadOf(item, reader), want) << "item " << count;
        ++count;
      }
      EXPECT_TRUE(reader.AtEnd());
    }
  }
}

TEST_F(ItemReaderBlocksTest, NumberEndingAtABlockEndAndTheLastItemWithoutLineEnd) {
  // A number whose blank, comma or line end is the first character of the next block, and a
  // CR LF split between two blocks (one line end, not two).
  for (size_t cut : {65535u, 65536u, 65534u}) {
    std::string text(cut - 4, ' ');
    text += "1234";
    for (const char* after : {" 5\r\n6", ",7\r\n8", "\r\n9", "\n\n10"}) {
      std::string content = text + after;
      ItemReader reader(WriteFile("cut.txt", content));
      ReferenceReader expected(content, ItemReader::Mode::Numbers);
      while (!expected.AtEnd()) {
        Read want = expected.Next();
        ItemReader::Item item = reader.Next();
        EXPECT_EQ(ReadOf(item, reader), want) << "cut " << cut << " after " << after;
      }
      EXPECT_TRUE(reader.AtEnd());
    }
  }
}

}  // namespace
}  // namespace gm
