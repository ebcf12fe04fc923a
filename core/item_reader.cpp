// Item-by-item reading of the system's text files.
#include "core/item_reader.h"

#include <cerrno>

#include "core/file_errors.h"
#include "platform/paths.h"
#include "platform/runtime_error.h"

namespace gm {

namespace {
bool IsBlank(int c) {
  return c == ' ' || c == '\t';
}
bool IsLineEnd(int c) {
  return c == '\r' || c == '\n';
}
}  // namespace

ItemReader::ItemReader(const std::string& path) : path_(path) {
  if (FolderExists(path)) throw RuntimeError(ErrorCode::PathFileAccessError, path, "a folder");
  file_ = std::fopen(path.c_str(), "rb");
  if (!file_) throw OpenError(path, errno);
}

ItemReader::~ItemReader() {
  if (file_) std::fclose(file_);
}

bool ItemReader::Fill() {
  if (pos_ < len_) return true;
  if (eof_) return false;
  len_ = std::fread(buffer_, 1, sizeof buffer_, file_);
  pos_ = 0;
  if (len_ == 0) {
    if (std::ferror(file_))
      throw RuntimeError(ErrorCode::PathFileAccessError, path_, "read failed");
    eof_ = true;
    return false;
  }
  return true;
}

int ItemReader::Peek() {
  return Fill() ? static_cast<unsigned char>(buffer_[pos_]) : EOF;
}

int ItemReader::Get() {
  return Fill() ? static_cast<unsigned char>(buffer_[pos_++]) : EOF;
}

bool ItemReader::AtEnd() {
  return Peek() == EOF;
}

void ItemReader::SkipBlanks() {
  while (IsBlank(Peek())) ++pos_;
}

bool ItemReader::AtLineEnd() {
  return IsLineEnd(Peek());
}

void ItemReader::TakeLineEnd() {
  int c = Get();
  if (c == '\r' && Peek() == '\n') ++pos_;
  ++line_;
}

void ItemReader::TakeDelimiter() {
  SkipBlanks();
  int c = Peek();
  if (c == ',') {
    ++pos_;
  } else if (IsLineEnd(c)) {
    TakeLineEnd();
  }
}

ItemReader::Item ItemReader::Next() {
  SkipBlanks();
  int c = Peek();
  if (c == EOF) throw RuntimeError(ErrorCode::InputPastEndOfFile, path_);
  Item item;
  if (IsLineEnd(c)) {
    TakeLineEnd();
    return item;
  }
  if (c == '"') {
    ++pos_;
    item.quoted = true;
    for (c = Get(); c != EOF && c != '"'; c = Get()) {
      if (c == '\n') ++line_;
      item.text.push_back(static_cast<char>(c));
    }
    TakeDelimiter();
    return item;
  }
  // Gather up to the next comma or line end; a number ends at the first blank.
  std::string rest;
  size_t first_blank = std::string::npos;
  for (c = Peek(); c != EOF && c != ',' && !IsLineEnd(c); c = Peek()) {
    if (IsBlank(c) && first_blank == std::string::npos) {
      double v;
      if (ParseWholeNumber(rest, &v)) {
        item.text = rest;
        item.numeric = true;
        item.number = v;
        TakeDelimiter();
        return item;
      }
      first_blank = rest.size();
    }
    rest.push_back(static_cast<char>(c));
    ++pos_;
  }
  double v;
  if (first_blank == std::string::npos && ParseWholeNumber(rest, &v)) {
    item.numeric = true;
    item.number = v;
  }
  item.text = std::move(rest);
  TakeDelimiter();
  return item;
}

Loose ItemReader::NextValue() {
  Item item = Next();
  if (item.numeric) return Loose::Real(item.number);
  if (!item.quoted && item.text.empty()) return Loose();
  return Loose::Text(std::move(item.text));
}

double ItemReader::NextNumber() {
  for (;;) {
    SkipBlanks();
    if (!AtLineEnd()) break;
    TakeLineEnd();
  }
  Item item = Next();
  if (!item.numeric) throw RuntimeError(ErrorCode::TypeMismatch, path_);
  return item.number;
}

}  // namespace gm
