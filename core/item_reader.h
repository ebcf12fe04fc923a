// Reads a text file item by item, the one way every file of the system is read.
//
// An item ends at a comma or a line end (CR LF, LF or a lone CR); blanks before it are skipped.
// An item in double quotes is text, may hold commas and ends at the closing quote. An item that
// begins like a number and reads as one up to the next blank, comma or line end is a number and
// also ends at that blank. Any other item is text up to the comma or line end, its trailing blanks
// kept. After an item, blanks and then one comma or one line end are taken as its delimiter. A
// line end met where an item starts gives an empty item.
#pragma once

#include <cstdio>
#include <string>

#include "core/loose.h"

namespace gm {

class ItemReader {
 public:
  // Opens `path` for reading: file not found (53), path not found (76) or access error (75).
  explicit ItemReader(const std::string& path);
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
  };
  // The next item; input past end of file (62) when nothing is left.
  Item Next();
  // The next item as a loose value: a number as a double, an empty item as empty, text as text.
  Loose NextValue();
  // The next item where a number is expected: line ends before it are skipped; text that is not
  // a number is a type mismatch (13); nothing left is input past end of file (62).
  double NextNumber();

  const std::string& path() const { return path_; }
  // Number of line ends passed so far, plus one: the line the next item starts on.
  long line() const { return line_; }

 private:
  int Peek();
  int Get();
  bool Fill();
  void SkipBlanks();
  bool AtLineEnd();
  void TakeLineEnd();
  void TakeDelimiter();

  std::string path_;
  std::FILE* file_ = nullptr;
  char buffer_[1 << 16];
  size_t pos_ = 0, len_ = 0;
  bool eof_ = false;
  long line_ = 1;
};

}  // namespace gm
