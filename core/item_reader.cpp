// Item-by-item reading of the system's text files.
#include "core/item_reader.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/number_reading.h"
#include "files/file_errors.h"
#include "files/runtime_error.h"
#include "ports/realtime_check.h"

namespace gm {

namespace {
// Cuts a file into items from a buffer that Refill loads again only when pos_ has reached len_.
// Next chooses the route: quoted items go through TakeQuoted, plain text through UnquotedTextItem,
// and the rest are tried as numbers and otherwise kept as text. An item lying whole in the buffer
// is cut out directly, while one that reaches the buffer's end is collected across refills by
// Gather. Pointers into the buffer go stale at a refill, so they must not be used after a call
// that may cause one.
bool IsBlank(int c) {
  return c == ' ' || c == '\t';
}
bool IsLineEnd(int c) {
  return c == '\r' || c == '\n';
}

// Classes of the characters that end an item or part of one.
enum : unsigned char { kBlank = 1, kComma = 2, kLineEnd = 4 };
// Characters not listed keep class 0, which matches no stop. The classes are separate bits, so
// FindStop can test for several with one AND.
struct CharClasses {
  unsigned char of[256] = {};
  constexpr CharClasses() {
    of[static_cast<unsigned char>(' ')] = kBlank;
    of[static_cast<unsigned char>('\t')] = kBlank;
    of[static_cast<unsigned char>(',')] = kComma;
    of[static_cast<unsigned char>('\r')] = kLineEnd;
    of[static_cast<unsigned char>('\n')] = kLineEnd;
  }
};
constexpr CharClasses kClasses;

// The first comma or line end from `p` on, or blank too when `blanks`; `end` when there is none.
const char* FindStop(const char* p, const char* end, bool blanks) {
#if defined(__SSE2__)
  // Sixteen characters at a time.
  const __m128i comma = _mm_set1_epi8(','), cr = _mm_set1_epi8('\r'), lf = _mm_set1_epi8('\n');
  const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8('\t');
  // Runs only while sixteen bytes remain, so the load never reads past `end`; the loop below
  // handles the tail.
  for (; end - p >= 16; p += 16) {
    __m128i chunk = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i hit = _mm_or_si128(_mm_cmpeq_epi8(chunk, comma),
                               _mm_or_si128(_mm_cmpeq_epi8(chunk, cr), _mm_cmpeq_epi8(chunk, lf)));
    if (blanks)
      hit =
          _mm_or_si128(hit, _mm_or_si128(_mm_cmpeq_epi8(chunk, space), _mm_cmpeq_epi8(chunk, tab)));
    // Bit k of the mask stands for byte k, so the lowest set bit is the first stop. In "12,5"
    // followed by a line feed, bits 2 and 4 are set and the result is p + 2, the comma.
    unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit));
    if (mask != 0) return p + __builtin_ctz(mask);
  }
#endif
  const int stops = kComma | kLineEnd | (blanks ? kBlank : 0);
  while (p < end && (kClasses.of[static_cast<unsigned char>(*p)] & stops) == 0) ++p;
  return p;
}
}  // namespace

ItemReader::ItemReader(const std::string& path, Mode mode, bool follow_links)
    : path_(path), mode_(mode) {
  int fd = OpenRegularFileForReading(path, follow_links);
  file_ = ::fdopen(fd, "rb");
  if (!file_) {
    int error = errno;
    ::close(fd);
    throw OpenError(path, error);
  }
}

ItemReader::~ItemReader() {
  if (file_) std::fclose(file_);
}

bool ItemReader::Refill() {
  if (eof_) return false;
  len_ = std::fread(buffer_, 1, sizeof buffer_, file_);
  pos_ = 0;
  if (len_ == 0) {
    // A read of nothing means either an error or the end of the file; only the end is remembered
    // in eof_, after which the file is not read again.
    if (std::ferror(file_))
      throw RuntimeError(ErrorCode::PathFileAccessError, path_,
                         std::string("read failed: ") + std::strerror(errno));
    eof_ = true;
    return false;
  }
  return true;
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
  // Peek may refill, so a CR at the very end of one buffer and the LF starting the next still
  // count as one line end.
  if (c == '\r' && Peek() == '\n') ++pos_;
  ++line_;
}

void ItemReader::TakeDelimiter(Item& item) {
  SkipBlanks();
  // Any other character stays unread and begins the next item: in "12 34" the blank alone
  // separates 12 from 34.
  int c = Peek();
  if (c == ',') {
    ++pos_;
  } else if (IsLineEnd(c)) {
    TakeLineEnd();
  } else if (c == EOF) {
    item.unterminated = true;
  }
}

int ItemReader::Gather(bool blanks, std::string* text) {
  while (Fill()) {
    const char* begin = buffer_ + pos_;
    const char* stop = FindStop(begin, buffer_ + len_, blanks);
    if (text) text->append(begin, static_cast<size_t>(stop - begin));
    pos_ += static_cast<size_t>(stop - begin);
    // Short of len_ means a stop was found. At len_ the buffer held none, and the loop goes on
    // with the next load.
    if (pos_ < len_) return kClasses.of[static_cast<unsigned char>(*stop)];
  }
  return 0;
}

bool ItemReader::TakeQuoted(std::string& text) {
  // Line feeds inside count as line ends.
  while (Fill()) {
    const char* begin = buffer_ + pos_;
    size_t left = len_ - pos_;
    // The first quote closes the item; a doubled quote is not an escape.
    const char* quote = static_cast<const char*>(std::memchr(begin, '"', left));
    size_t taken = quote ? static_cast<size_t>(quote - begin) : left;
    line_ += std::count(begin, begin + taken, '\n');
    text.append(begin, taken);
    pos_ += taken;
    if (quote) {
      ++pos_;
      return true;
    }
  }
  return false;
}

ItemReader::Item ItemReader::Next() {
  Item item;
  Next(item);
  return item;
}

// Skips no blanks, unlike TakeDelimiter, because a text item has already run right up to its comma
// or line end.
void ItemReader::EndTextItem(Item& item, int stop_kind) {
  if (stop_kind == kComma) {
    ++pos_;
  } else if (stop_kind == kLineEnd) {
    TakeLineEnd();
  } else {
    item.unterminated = true;
  }
}

void ItemReader::UnquotedTextItem(Item& item) {
  // Most items lie whole in the buffer and are taken from it at once.
  const char* begin = buffer_ + pos_;
  const char* const limit = buffer_ + len_;
  const char* stop = FindStop(begin, limit, false);
  if (stop < limit) {
    item.text.assign(begin, stop);
    pos_ = static_cast<size_t>(stop - buffer_);
    EndTextItem(item, kClasses.of[static_cast<unsigned char>(*stop)]);
  } else {
    // pos_ still stands at the item's first character and Next has emptied the text, so Gather
    // collects the item from its start.
    EndTextItem(item, Gather(false, &item.text));
  }
}

void ItemReader::Next(Item& item) {
  // A long file is read without a Delay or a yield: each item passes the check point, which
  // beats the guard's heartbeat and takes a signal or a STOP at once.
  RealtimeCheck();
  if (mode_ == Mode::Text) {
    while (Peek() == ' ') ++pos_;
  } else {
    SkipBlanks();
  }
  int c = Peek();
  if (c == EOF) throw RuntimeError(ErrorCode::InputPastEndOfFile, path_);
  item.text.clear();
  item.quoted = false;
  item.numeric = false;
  item.number = 0;
  item.unterminated = false;
  item.unclosed = false;
  if (IsLineEnd(c)) {
    TakeLineEnd();
    return;
  }
  if (c == '"') {
    ++pos_;
    item.quoted = true;
    item.unclosed = !TakeQuoted(item.text);
    if (mode_ == Mode::Numbers) {
      TakeDelimiter(item);
    } else {
      // What follows the closing quote up to the comma or line end belongs to it, dropped.
      EndTextItem(item, item.unclosed ? 0 : Gather(false, nullptr));
    }
    return;
  }
  if (mode_ == Mode::Text) {
    UnquotedTextItem(item);
    return;
  }
  // Up to the next comma or line end; a number ends at the first blank. Most items lie whole in
  // the buffer and are taken from it at once; one that runs past its end is gathered in parts.
  double v;
  const char* begin = buffer_ + pos_;
  const char* const limit = buffer_ + len_;
  const char* stop = FindStop(begin, limit, true);
  if (stop < limit && !IsBlank(*stop)) {
    item.text.assign(begin, stop);
    pos_ = static_cast<size_t>(stop - buffer_);
    if (ParseWholeNumber(item.text, &v)) {
      item.numeric = true;
      item.number = v;
    }
    TakeDelimiter(item);
    return;
  }
  if (stop < limit) {
    std::string_view before_blank(begin, static_cast<size_t>(stop - begin));
    if (ParseWholeNumber(before_blank, &v)) {
      item.text.assign(before_blank);
      item.numeric = true;
      item.number = v;
      pos_ = static_cast<size_t>(stop - buffer_);
      TakeDelimiter(item);
      return;
    }
    const char* end = FindStop(stop, limit, false);
    if (end < limit) {
      item.text.assign(begin, end);
      pos_ = static_cast<size_t>(end - buffer_);
      TakeDelimiter(item);
      return;
    }
  }
  int stop_kind = Gather(true, &item.text);
  if (stop_kind == kBlank) {
    if (ParseWholeNumber(item.text, &v)) {
      item.numeric = true;
      item.number = v;
      TakeDelimiter(item);
      return;
    }
    Gather(false, &item.text);
  } else if (ParseWholeNumber(item.text, &v)) {
    item.numeric = true;
    item.number = v;
  }
  TakeDelimiter(item);
}

double ItemReader::NextNumber() {
  for (;;) {
    SkipBlanks();
    // The end of the file is not a line end, so it leaves the loop and Next raises the error.
    if (!AtLineEnd()) break;
    TakeLineEnd();
  }
  Item item = Next();
  // The item is already consumed when this is thrown. A number in quotes counts as text here.
  if (!item.numeric) throw RuntimeError(ErrorCode::TypeMismatch, path_);
  return item.number;
}

}  // namespace gm
