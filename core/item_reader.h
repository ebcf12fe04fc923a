// Reads a text file item by item, the one way every file of the system is read.
//
// An item ends at a comma or a line end (CR LF, LF or a lone CR). A line end met where an item
// starts gives an empty item. Two modes:
// - Numbers (the settings and point files): blanks before an item are skipped. An item in double
//   quotes is text, may hold commas and ends at the closing quote. An item that begins like a
//   number and reads as one up to the next blank, comma or line end is a number and also ends at
//   that blank. Any other item is text up to the comma or line end, its trailing blanks kept.
//   After an item, blanks and then one comma or one line end are taken as its delimiter.
// - Text (the planning export): every item is text and ends only at a comma or a line end; only
//   spaces before it are skipped, not tabs. An item in double quotes ends at the closing quote,
//   and what follows the quote up to the comma or line end belongs to it and is dropped.
#pragma once

#include <cstdio>
#include <string>

namespace gm {

class ItemReader {
 public:
  enum class Mode { Numbers, Text };

  // Opens `path` for reading: file not found (53), path not found (76) or access error (75), also
  // for anything but a regular file (a folder, a named pipe, a device), which is never waited on.
  // With `follow_links` false a link at `path` itself is refused (the caller has followed the
  // links it trusts).
  explicit ItemReader(const std::string& path, Mode mode = Mode::Numbers, bool follow_links = true);
  ~ItemReader();
  ItemReader(const ItemReader&) = delete;
  ItemReader& operator=(const ItemReader&) = delete;

  // True when nothing is left to read.
  bool AtEnd();

  struct Item {
    std::string text;  // without quotes
    bool quoted = false;
    bool numeric = false;
    double number = 0;  // when numeric
    // No comma or line end ended the item: the file ends in it (or after it, past blanks, or past
    // the dropped rest of a quoted text item).
    bool unterminated = false;
    bool unclosed = false;  // quoted, and the file ends before the closing quote
  };
  // The next item; input past end of file (62) when nothing is left.
  Item Next();
  // The same into `item`, whose text keeps its storage from one item to the next.
  void Next(Item& item);
  // The next item where a number is expected: line ends before it are skipped; text that is not
  // a number is a type mismatch (13); nothing left is input past end of file (62).
  double NextNumber();

  const std::string& path() const { return path_; }
  // Number of line ends passed so far, plus one: the line the next item starts on.
  long line() const { return line_; }

 private:
  int Peek() { return Fill() ? static_cast<unsigned char>(buffer_[pos_]) : EOF; }
  int Get() { return Fill() ? static_cast<unsigned char>(buffer_[pos_++]) : EOF; }
  // True when a character is there to read, refilling the buffer when it is used up.
  bool Fill() { return pos_ < len_ || Refill(); }
  bool Refill();
  // Appends to `text` (or drops, when it is null) up to the next comma or line end, or blank too
  // when `blanks`, which is left unread; returns the kind of character it stopped at, 0 at the
  // end of the file.
  int Gather(bool blanks, std::string* text);
  // After the opening quote: the text up to the closing quote, which is taken; false when the
  // file ends first.
  bool TakeQuoted(std::string& text);
  // A text item that is not quoted, from its first character on.
  void UnquotedTextItem(Item& item);
  // Takes the comma or line end a text item stopped at (`stop_kind`, 0 at the end of the file).
  void EndTextItem(Item& item, int stop_kind);
  void SkipBlanks();
  bool AtLineEnd();
  void TakeLineEnd();
  // Blanks, then one comma or one line end; marks the item unterminated when the file ends first.
  void TakeDelimiter(Item& item);

  std::string path_;
  Mode mode_;
  std::FILE* file_ = nullptr;
  char buffer_[1 << 16];
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
  long line_ = 1;
};

}  // namespace gm
