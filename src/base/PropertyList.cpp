// Reading XML property lists: a small hand-written reader of the XML they use, which turns each
// element into its value. Writing them is in PropertyListWriter.cpp.
#include "base/PropertyList.h"

#include <QDateTime>
#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace PropertyList {
namespace {

// A reader for the XML that property lists use: UTF-8, elements without meaningful attributes,
// text with the predefined entities and character references, CDATA sections, comments,
// processing instructions and a document type declaration (skipped, never resolved: no entity of
// a DTD is ever expanded and nothing outside the document is read). Hand-written because the
// general parsers spend most of their time on features property lists never use.
class Reader {
 public:
  // The reader copies nothing: it keeps pointers into the document and references to the builder
  // and the progress function, so all three must outlive it. The first read() below passes a
  // temporary Progress, which lasts because run() is called in the same expression.
  Reader(const QByteArray& document, Builder& builder, const Progress& progress)
      : begin_(document.constData()),
        p_(begin_),
        end_(begin_ + document.size()),
        builder_(builder),
        progress_(progress) {}
  // The reason the document was not read, else an empty string.
  QString run();

 private:
  // The outermost value has depth 0, so 513 nested levels are accepted and the next one fails. The
  // reader recurses for every level, which makes this the bound on its stack use.
  static constexpr int kMaxDepth = 512;

  bool atEnd() const { return p_ >= end_; }
  bool startsWith(std::string_view text) const {
    return size_t(end_ - p_) >= text.size() && std::memcmp(p_, text.data(), text.size()) == 0;
  }
  bool fail(const QString& message);
  void skipSpace() {
    while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\n' || *p_ == '\r')) ++p_;
  }
  bool skipPast(std::string_view terminator);
  bool skipMisc(bool allowDoctype);
  bool skipDoctype();
  bool readTag(std::string_view& name, bool& empty, bool& closing);
  bool expectClose(std::string_view name);
  bool readText(std::string_view name, std::string& out, bool& plain, std::string_view& slice);
  bool readValue(int depth);
  bool readDict(int depth);
  bool readArray(int depth);
  bool readScalar(std::string_view name, bool empty);
  // Whether the document is UTF-8, looked at a piece at a time (progress told after each).
  bool isUtf8();
  // Tells the progress, once a piece further on than the last time.
  void reached(const char* position);

  const char* begin_;
  const char* p_;
  const char* end_;
  Builder& builder_;
  const Progress& progress_;
  const char* reported_ = nullptr;
  QString error_;
  // One buffer for decoded text, shared by keys and values. A view into it holds only until the
  // next readText() that has to decode.
  std::string scratch_;
};

// 4 MiB, both the size of a piece in the UTF-8 check and the least distance between two progress
// reports.
constexpr qsizetype kProgressPiece = 4 << 20;

void Reader::reached(const char* position) {
  if (!progress_ || position - std::max(reported_, begin_) < kProgressPiece) return;
  reported_ = position;
  progress_(position - begin_);
}

bool Reader::isUtf8() {
  for (const char* piece = begin_; piece < end_;) {
    // If the cut would fall on the second byte of a two-byte character, pieceEnd steps back one
    // and that character opens the next piece. Three steps are enough because a UTF-8 character
    // has at most three continuation bytes.
    const char* pieceEnd = end_ - piece > kProgressPiece ? piece + kProgressPiece : end_;
    // A character is never cut: a piece ends before the continuation bytes of the last one.
    for (int back = 0; back < 3 && pieceEnd < end_ && (static_cast<unsigned char>(*pieceEnd) & 0xC0) == 0x80; ++back)
      --pieceEnd;
    if (!QByteArrayView(piece, pieceEnd - piece).isValidUtf8()) return false;
    piece = pieceEnd;
    reached(piece);
  }
  reported_ = begin_;  // the reading starts again from the beginning
  return true;
}

bool Reader::fail(const QString& message) {
  if (error_.isEmpty()) {
    const qsizetype line = std::count(begin_, std::min(p_, end_), '\n') + 1;
    error_ = QStringLiteral("line %1: %2").arg(line).arg(message);
  }
  return false;
}

bool Reader::skipPast(std::string_view terminator) {
  // When nothing is found p_ stays where it was, so the error names the line where the markup
  // opened, not the document's last line.
  const char* found = std::search(p_, end_, terminator.begin(), terminator.end());
  if (found == end_) return fail(QStringLiteral("unterminated markup"));
  p_ = found + terminator.size();
  return true;
}

// Follows quoted values in markup: true while c opens, is inside or closes one (quote holds the
// open quote's character, 0 outside).
bool quoted(char c, char& quote) {
  if (quote) {
    if (c == quote) quote = 0;
    return true;
  }
  if (c != '"' && c != '\'') return false;
  quote = c;
  return true;
}

bool Reader::skipDoctype() {
  // <!DOCTYPE name PUBLIC "..." "..." [ internal subset ]>, quotes respected.
  p_ += 9;
  // A closing angle bracket ends the declaration only outside quotes and outside the square
  // brackets of the internal subset, so the declarations inside the subset do not end it early.
  char quote = 0;
  int brackets = 0;
  for (; p_ < end_; ++p_) {
    const char c = *p_;
    if (quoted(c, quote)) continue;
    if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      --brackets;
    } else if (c == '>' && brackets <= 0) {
      ++p_;
      return true;
    }
  }
  return fail(QStringLiteral("unterminated document type declaration"));
}

// Stops at the first byte that is none of these without judging it, and returns true at the end of
// the document too. Where a document type is not allowed it is left in place, and readTag()
// refuses it because "!" cannot start a name.
bool Reader::skipMisc(bool allowDoctype) {
  for (;;) {
    skipSpace();
    if (startsWith("<?")) {
      if (!skipPast("?>")) return false;
    } else if (startsWith("<!--")) {
      if (!skipPast("-->")) return false;
    } else if (allowDoctype && startsWith("<!DOCTYPE")) {
      if (!skipDoctype()) return false;
    } else {
      return true;
    }
  }
}

// The characters of an element's name.
constexpr std::array<bool, 256> kNameCharacter = [] {
  std::array<bool, 256> table{};
  for (int c = '0'; c <= '9'; ++c) table[c] = true;
  for (int c = 'a'; c <= 'z'; ++c) table[c] = table[c - 'a' + 'A'] = true;
  table['_'] = table['-'] = table[':'] = true;
  return table;
}();

// Reads an opening, closing or empty tag and leaves p_ just after it. Attributes are passed over
// unread, except that quotes are followed so that a closing angle bracket inside a value does not
// end the tag. The name points into the document.
bool Reader::readTag(std::string_view& name, bool& empty, bool& closing) {
  if (atEnd() || *p_ != '<') return fail(QStringLiteral("expected an element"));
  ++p_;
  closing = p_ < end_ && *p_ == '/';
  if (closing) ++p_;
  const char* start = p_;
  while (p_ < end_ && kNameCharacter[static_cast<unsigned char>(*p_)]) ++p_;
  name = std::string_view(start, p_ - start);
  if (name.empty()) return fail(QStringLiteral("malformed element"));
  char quote = 0;
  for (; p_ < end_; ++p_) {
    const char c = *p_;
    if (quoted(c, quote)) continue;
    if (c == '<') {
      break;
    } else if (c == '>') {
      // A quoted value that ends in a slash does not make the element empty, because its closing
      // quote comes between.
      empty = p_[-1] == '/';
      ++p_;
      if (closing && empty) return fail(QStringLiteral("malformed closing tag"));
      return true;
    }
  }
  return fail(QStringLiteral("unterminated tag <%1>").arg(QLatin1String(name.data(), name.size())));
}

bool Reader::expectClose(std::string_view name) {
  // The result can be ignored: after a failure p_ still stands at the unterminated markup, so
  // readTag() fails too, and fail() keeps the first message.
  skipMisc(false);
  std::string_view closing;
  bool empty = false, isClosing = false;
  if (!readTag(closing, empty, isClosing)) return false;
  if (!isClosing || closing != name)
    return fail(QStringLiteral("expected </%1>").arg(QLatin1String(name.data(), name.size())));
  return true;
}

// Appends the UTF-8 of a character reference's code point.
bool appendCodePoint(std::string& out, char32_t code) {
  // Surrogate halves and numbers past 0x10FFFF would give bytes that are not UTF-8, which isUtf8()
  // could not have noticed: it saw only the digits of the reference. Zero is refused as well.
  if (code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return false;
  if (code < 0x80) {
    out += char(code);
  } else if (code < 0x800) {
    // Each continuation byte takes six bits and the first byte the rest. Code 0xE9 becomes 0xC3
    // 0xA9: 0xE9 >> 6 is 3, and 0xE9 & 0x3F is 0x29.
    out += char(0xC0 | (code >> 6));
    out += char(0x80 | (code & 0x3F));
  } else if (code < 0x10000) {
    out += char(0xE0 | (code >> 12));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  } else {
    out += char(0xF0 | (code >> 18));
    out += char(0x80 | ((code >> 12) & 0x3F));
    out += char(0x80 | ((code >> 6) & 0x3F));
    out += char(0x80 | (code & 0x3F));
  }
  return true;
}

// Reads an element's text up to its closing tag. When the text needs no decoding, slice is the
// raw text and plain is true; otherwise out holds the decoded text (entities resolved, CDATA
// taken as it stands, line ends normalised to line feeds as XML requires).
bool Reader::readText(std::string_view name, std::string& out, bool& plain, std::string_view& slice) {
  const char* start = p_;
  while (p_ < end_ && *p_ != '<' && *p_ != '&' && *p_ != '\r') ++p_;
  if (p_ + 1 < end_ && *p_ == '<' && p_[1] == '/') {
    plain = true;
    slice = std::string_view(start, p_ - start);
    return expectClose(name);
  }
  plain = false;
  out.assign(start, p_ - start);
  for (;;) {
    if (atEnd()) return fail(QStringLiteral("unterminated text"));
    const char c = *p_;
    if (c == '&') {
      // The semicolon must lie within 12 bytes, counting the ampersand. That leaves room for at
      // most 8 hexadecimal or 9 decimal digits, so the code fits in 32 bits and the cast to
      // char32_t below loses nothing.
      const char* semicolon = static_cast<const char*>(std::memchr(p_, ';', std::min<ptrdiff_t>(end_ - p_, 12)));
      if (!semicolon) return fail(QStringLiteral("malformed entity reference"));
      const std::string_view entity(p_ + 1, semicolon - p_ - 1);
      if (entity == "amp")
        out += '&';
      else if (entity == "lt")
        out += '<';
      else if (entity == "gt")
        out += '>';
      else if (entity == "quot")
        out += '"';
      else if (entity == "apos")
        out += '\'';
      else if (entity.size() > 1 && entity[0] == '#') {
        const bool hex = entity[1] == 'x';
        unsigned long code = 0;
        const char* digits = entity.data() + (hex ? 2 : 1);
        const auto parsed = std::from_chars(digits, entity.data() + entity.size(), code, hex ? 16 : 10);
        // from_chars stops at the first byte that is not a digit, so the check of the end refuses
        // "#12a". With "#x41" two characters are skipped and 41 is read in base 16, which appends
        // an A.
        if (parsed.ec != std::errc() || parsed.ptr != entity.data() + entity.size() ||
            !appendCodePoint(out, char32_t(code)))
          return fail(QStringLiteral("malformed character reference"));
      } else {
        return fail(QStringLiteral("undefined entity &%1;").arg(QLatin1String(entity.data(), entity.size())));
      }
      p_ = semicolon + 1;
    } else if (c == '\r') {
      // A carriage return with its line feed gives one line feed, and a lone one gives one too. A
      // carriage return written as a reference goes through the branch above and is kept, which
      // the writer relies on.
      out += '\n';
      ++p_;
      if (p_ < end_ && *p_ == '\n') ++p_;
    } else if (c == '<') {
      if (startsWith("<![CDATA[")) {
        const char* content = p_ + 9;
        p_ = content;
        if (!skipPast("]]>")) return false;
        out.append(content, p_ - 3 - content);
      } else if (startsWith("<!--")) {
        if (!skipPast("-->")) return false;
      } else if (p_ + 1 < end_ && p_[1] == '/') {
        return expectClose(name);
      } else {
        return fail(QStringLiteral("element inside a text value"));
      }
    } else {
      out += c;
      ++p_;
    }
  }
}

// The digits of text[at, at + count) as a number, or -1 when one is not a digit.
int digitsAt(std::string_view text, size_t at, size_t count) {
  int number = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return -1;
    number = number * 10 + (text[i] - '0');
  }
  return number;
}

// "2026-04-01T09:30:15Z", as writers put it, read without the general scanner below.
std::optional<QDateTime> parseCommonDate(std::string_view text) {
  if (text.size() != 20 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' || text[16] != ':' ||
      text[19] != 'Z')
    return std::nullopt;
  const int year = digitsAt(text, 0, 4), month = digitsAt(text, 5, 2), day = digitsAt(text, 8, 2);
  const int hour = digitsAt(text, 11, 2), minute = digitsAt(text, 14, 2), second = digitsAt(text, 17, 2);
  // A field with a non-digit is -1, so the smallest of the six shows whether one failed. Numbers
  // out of range, such as month 13, pass here and give an invalid QDateTime, which readScalar()
  // refuses.
  if (std::min({year, month, day, hour, minute, second}) < 0) return std::nullopt;
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
}

QDateTime parseDate(std::string_view text) {
  if (const std::optional<QDateTime> common = parseCommonDate(text)) return *common;
  int year = 0, month = 1, day = 1, hour = 0, minute = 0, second = 0, consumed = 0;
  const std::string copy(text);
  // The %n stores how far the scan came but is not counted in the result, hence 6 for seven
  // arguments.
  if (std::sscanf(copy.c_str(), "%4d-%2d-%2dT%2d:%2d:%2d%n", &year, &month, &day, &hour, &minute, &second, &consumed) !=
      6)
    return {};
  int millisecond = 0;
  const char* rest = copy.c_str() + consumed;
  if (*rest == '.') {
    int scale = 100;
    // The digits weigh 100, 10 and 1 milliseconds, and those after the third weigh 0: ".1234"
    // gives 100 + 20 + 3 = 123.
    for (++rest; *rest >= '0' && *rest <= '9'; ++rest, scale /= 10) millisecond += (*rest - '0') * scale;
  }
  if (std::strcmp(rest, "Z") != 0) return {};
  return QDateTime(QDate(year, month, day), QTime(hour, minute, second, millisecond), Qt::UTC);
}

// An invalid variant means malformed text. The sign is taken off first and the magnitude read as
// unsigned, so "-0x10" gives -16 and values up to the largest quint64 can be held.
QVariant parseInteger(std::string_view text) {
  const char* begin = text.data();
  const char* end = begin + text.size();
  int base = 10;
  const bool negative = begin != end && *begin == '-';
  const char* digits = negative || (begin != end && *begin == '+') ? begin + 1 : begin;
  if (end - digits > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    digits += 2;
    base = 16;
  }
  unsigned long long magnitude = 0;
  const auto result = std::from_chars(digits, end, magnitude, base);
  if (result.ec != std::errc() || result.ptr != end || digits == end) return {};
  if (!negative) {
    if (magnitude <= quint64(std::numeric_limits<qint64>::max())) return qlonglong(magnitude);
    return qulonglong(magnitude);
  }
  // The smallest qint64 has a magnitude one above the largest. 9223372036854775808 is therefore
  // let through, and the unsigned 0 - magnitude has the bits that read as -9223372036854775808
  // when signed.
  if (magnitude > quint64(std::numeric_limits<qint64>::max()) + 1) return {};
  return qlonglong(0 - magnitude);
}

QVariant parseReal(std::string_view text) {
  const QByteArray lower = QByteArray(text.data(), qsizetype(text.size())).toLower();
  if (lower == "nan") return std::numeric_limits<double>::quiet_NaN();
  if (lower == "inf" || lower == "+inf" || lower == "+infinity" || lower == "infinity")
    return std::numeric_limits<double>::infinity();
  if (lower == "-inf" || lower == "-infinity") return -std::numeric_limits<double>::infinity();
  double value = 0;
  // from_chars accepts a minus sign but not a plus, so a plus is stepped over.
  const char* begin = text.data() + (text.starts_with('+') ? 1 : 0);
  const auto result = std::from_chars(begin, text.data() + text.size(), value);
  if (result.ec != std::errc() || result.ptr != text.data() + text.size() || begin == result.ptr) return {};
  return value;
}

std::string_view trimmed(std::string_view text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  if (first == std::string_view::npos) return {};
  return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Takes over after readValue() has read the opening tag. An empty element leaves the text empty,
// which is a valid string and valid data but a malformed number or date.
bool Reader::readScalar(std::string_view name, bool empty) {
  if (name == "true" || name == "false") {
    if (!empty && !expectClose(name)) return false;
    builder_.scalar(name == "true");
    return true;
  }
  bool plain = true;
  std::string_view text;
  if (!empty && !readText(name, scratch_, plain, text)) return false;
  if (!plain) text = scratch_;
  if (name == "string") {
    builder_.string(text);
    return true;
  }
  QVariant value;
  const std::string_view bare = trimmed(text);
  if (name == "integer") {
    value = parseInteger(bare);
  } else if (name == "real") {
    value = parseReal(bare);
  } else if (name == "date") {
    const QDateTime date = parseDate(bare);
    if (date.isValid()) value = date;
  } else if (name == "data") {
    QByteArray compact(text.data(), qsizetype(text.size()));
    // The decoder is told to abort on characters outside its alphabet, so the line breaks and
    // indentation that data may be laid out with have to go first.
    compact.removeIf([](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
    auto decoded = QByteArray::fromBase64Encoding(compact, QByteArray::AbortOnBase64DecodingErrors);
    if (decoded) value = *decoded;
  } else {
    return fail(QStringLiteral("unknown element <%1>").arg(QLatin1String(name.data(), name.size())));
  }
  if (!value.isValid())
    return fail(QStringLiteral("malformed <%1> \"%2\"")
                    .arg(QLatin1String(name.data(), name.size()),
                         QString::fromUtf8(bare.data(), qsizetype(bare.size())).left(60)));
  builder_.scalar(value);
  return true;
}

bool Reader::readDict(int depth) {
  builder_.beginDict();
  for (;;) {
    if (!skipMisc(false)) return false;
    std::string_view name;
    bool empty = false, closing = false;
    if (!readTag(name, empty, closing)) return false;
    if (closing) {
      if (name != "dict") return fail(QStringLiteral("expected </dict>"));
      break;
    }
    if (name != "key") return fail(QStringLiteral("dictionary value without a key"));
    bool plain = true;
    std::string_view key;
    if (!empty && !readText(name, scratch_, plain, key)) return false;
    if (!plain) key = scratch_;
    builder_.key(key);
    if (!skipMisc(false)) return false;
    // Caught here so that the message can name the key. The key may point into scratch_, which
    // readValue() can overwrite, so it must not be used after that call.
    if (startsWith("</dict"))
      return fail(QStringLiteral("key \"%1\" has no value").arg(QString::fromUtf8(key.data(), qsizetype(key.size()))));
    if (!readValue(depth + 1)) return false;
  }
  // The reader holds no view into earlier bytes that it still needs here. After the UTF-8 check,
  // reports come from the ends of non-empty dictionaries, so a document of plain arrays gives
  // none.
  reached(p_);
  builder_.endDict();
  return true;
}

bool Reader::readArray(int depth) {
  builder_.beginArray();
  for (;;) {
    if (!skipMisc(false)) return false;
    if (startsWith("</")) {
      if (!expectClose("array")) return false;
      break;
    }
    if (!readValue(depth + 1)) return false;
  }
  builder_.endArray();
  return true;
}

// The depth is checked in this one place; readDict() and readArray() come back here with depth + 1
// for each value they hold.
bool Reader::readValue(int depth) {
  if (depth > kMaxDepth) return fail(QStringLiteral("values nested too deeply"));
  std::string_view name;
  bool empty = false, closing = false;
  if (!readTag(name, empty, closing)) return false;
  if (closing) return fail(QStringLiteral("unexpected </%1>").arg(QLatin1String(name.data(), name.size())));
  if (name == "dict") {
    if (empty) {
      builder_.beginDict();
      builder_.endDict();
      return true;
    }
    return readDict(depth);
  }
  if (name == "array") {
    if (empty) {
      builder_.beginArray();
      builder_.endArray();
      return true;
    }
    return readArray(depth);
  }
  if (name == "key") return fail(QStringLiteral("misplaced <key>"));
  return readScalar(name, empty);
}

QString Reader::run() {
  // The whole document is checked before any parsing, so the functions after this can pass its
  // bytes on as UTF-8 without looking again.
  if (!isUtf8()) return QStringLiteral("the document is not UTF-8");
  if (startsWith("\xEF\xBB\xBF")) p_ += 3;
  // The declaration is only looked into here; skipMisc() below steps over it. Without an end
  // marker the search gives end_, and the view runs to the end of the document.
  if (startsWith("<?xml")) {
    constexpr std::string_view kClose = "?>";
    const char* close = std::search(p_, end_, kClose.begin(), kClose.end());
    const std::string_view declaration(p_, close - p_);
    const auto at = declaration.find("encoding=");
    if (at != std::string_view::npos) {
      std::string_view named = declaration.substr(at + 9);
      if (!named.empty() && (named.front() == '"' || named.front() == '\'')) named.remove_prefix(1);
      const QByteArray encoding = QByteArray(named.data(), qsizetype(named.size())).toLower();
      if (!encoding.startsWith("utf-8") && !encoding.startsWith("utf8"))
        return QStringLiteral("unsupported encoding; property lists are UTF-8");
    }
  }
  bool ok = skipMisc(true);
  // The plist element is optional: a document may be a bare value. Inside the element there is
  // exactly one value, since expectClose() refuses a second.
  if (ok && startsWith("<plist")) {
    std::string_view name;
    bool empty = false, closing = false;
    ok = readTag(name, empty, closing) && skipMisc(false);
    if (ok && empty) ok = fail(QStringLiteral("no value in the document"));
    if (ok) ok = readValue(0) && expectClose("plist");
  } else if (ok) {
    ok = !atEnd() ? readValue(0) : fail(QStringLiteral("no value in the document"));
  }
  if (ok && skipMisc(false) && !atEnd()) ok = fail(QStringLiteral("content after the top-level value"));
  return ok ? QString() : error_;
}

// Builds the variants of a document: dictionaries as QVariantMap, arrays as QVariantList.
class VariantBuilder final : public Builder {
 public:
  QVariant take() { return std::move(root_); }

  void beginDict() override { open_.push_back({true, {}, {}, {}}); }
  void key(std::string_view utf8) override { open_.back().key = intern(utf8); }
  // closed() takes the container off the stack before place() looks at the top, so the container
  // lands in its parent, under the key still waiting there.
  void endDict() override { place(closed().map); }
  void beginArray() override { open_.push_back({false, {}, {}, {}}); }
  void endArray() override { place(closed().list); }
  void string(std::string_view utf8) override { place(QString::fromUtf8(utf8.data(), qsizetype(utf8.size()))); }
  void scalar(const QVariant& value) override { place(value); }

 private:
  // A container whose end has not come yet. Either the map or the list is filled, as dict says;
  // key is the last key read, waiting for its value.
  struct Open {
    bool dict;
    QVariantMap map;
    QVariantList list;
    QString key;
  };

  Open closed() {
    Open top = std::move(open_.back());
    open_.pop_back();
    return top;
  }
  // With nothing open, the value is the document's root. In a dictionary a repeated key replaces
  // the earlier value.
  void place(const QVariant& value) {
    if (open_.empty())
      root_ = value;
    else if (open_.back().dict)
      open_.back().map.insert(open_.back().key, value);
    else
      open_.back().list.append(value);
  }
  // The reference is to a map node, which stays in place when the table grows, and key() copies it
  // at once; QString copies share their characters.
  const QString& intern(std::string_view key) {
    // Documents repeat the same keys many times; one string is shared for each.
    auto it = keys_.find(std::string(key));
    if (it == keys_.end())
      it = keys_.emplace(std::string(key), QString::fromUtf8(key.data(), qsizetype(key.size()))).first;
    return it->second;
  }

  std::vector<Open> open_;
  QVariant root_;
  std::unordered_map<std::string, QString> keys_;
};

}  // namespace

ReadResult read(const QByteArray& document) {
  VariantBuilder builder;
  QString error = Reader(document, builder, {}).run();
  if (!error.isEmpty()) return {{}, std::move(error)};
  return {builder.take(), {}};
}

QString read(const QByteArray& document, Builder& builder, const Progress& progress) {
  return Reader(document, builder, progress).run();
}

}  // namespace PropertyList
