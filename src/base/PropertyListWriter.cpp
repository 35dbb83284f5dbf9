// Writing XML property lists, whole or streamed to a device in pieces, and the clean-up of text
// that the format cannot hold; reading them is in PropertyList.cpp.
#include <QDateTime>
#include <QIODevice>
#include <QStringEncoder>
#include <QStringList>
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>
#include <string_view>

#include "base/PropertyList.h"

namespace PropertyList {
namespace {

// Where a value sits in the document, kept as a chain on the stack and spelled out only for an
// error message, so that writing a large store builds no path strings.
struct Place {
  const Place* parent;
  QStringView key;
  qsizetype index;

  // Spells the path from the outermost step inwards: key "a", index 2 and key "b" give a[2].b. An
  // index has a null key, while the root has an empty key that is not null, so it adds nothing.
  QString text() const {
    QString own = key.isNull() ? QStringLiteral("[%1]").arg(index) : key.toString();
    if (!parent) return own;
    const QString above = parent->text();
    if (above.isEmpty()) return own;
    return key.isNull() ? above + own : above + u'.' + own;
  }
};

class Writer {
 public:
  // With a device, the document is streamed to it in pieces; without, it is kept whole.
  explicit Writer(QIODevice* device = nullptr) : device_(device) {}
  WriteResult run(const QVariant& value);
  // An array as the root, its elements asked for one at a time.
  WriteResult runArray(qsizetype count, const std::function<QVariant(qsizetype)>& element);

 private:
  // 1 MiB, a threshold and not a limit: value() checks it before a value starts, so one long
  // string can make a piece larger.
  static constexpr size_t kPieceSize = 1 << 20;

  void flush();
  void begin();
  WriteResult end();
  void value(const QVariant& value, int depth, const Place& place);
  void indent(int depth) { out_.append(size_t(depth), '\t'); }
  void text(QStringView text, const Place& place);
  void element(std::string_view open, std::string_view content, std::string_view close) {
    out_.append(open).append(content).append(close) += '\n';
  }
  void fail(const QString& message) {
    if (error_.isEmpty()) error_ = message;
  }

  QIODevice* device_;
  std::string out_;
  QStringEncoder encoder_{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
  QString error_;
};

void Writer::flush() {
  // Without a device the document stays in out_ and grows there. After an error nothing more is
  // sent, and a write that takes fewer bytes than it was given counts as an error.
  if (!device_ || !error_.isEmpty()) return;
  if (device_->write(out_.data(), qint64(out_.size())) != qint64(out_.size()))
    fail(QStringLiteral("cannot write: %1").arg(device_->errorString()));
  out_.clear();
}

// The bytes that text cannot hold as they are: markup characters and control characters other
// than tab and line feed (carriage returns are written as references so they survive reading).
constexpr std::array<bool, 256> kNeedsEscape = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 0x20; ++c) table[c] = c != '\t' && c != '\n';
  table['&'] = table['<'] = table['>'] = true;
  return table;
}();

bool needsEscape(char c) { return kNeedsEscape[static_cast<unsigned char>(c)]; }

void Writer::text(QStringView text, const Place& place) {
  // Encode straight into the document, then escape in place in the rare case that the text holds
  // markup characters, carriage returns or control characters.
  const size_t start = out_.size();
  // requiredSpace() is an upper bound, so the string is grown to that and then cut back to what
  // the encoder wrote. start is an offset and not a pointer because resizing may move the buffer.
  out_.resize(start + size_t(encoder_.requiredSpace(text.size())));
  char* end = encoder_.appendToBuffer(out_.data() + start, text);
  out_.resize(size_t(end - out_.data()));
  const auto special = std::find_if(out_.begin() + std::ptrdiff_t(start), out_.end(), needsEscape);
  if (special == out_.end()) return;
  // The tail from the first special character on is copied out and put back byte by byte; what
  // stands before it is already right. For "a&b" the a stays and raw is "&b".
  const std::string raw(special, out_.end());
  out_.erase(special, out_.end());
  for (const char c : raw) {
    switch (c) {
      case '&':
        out_ += "&amp;";
        break;
      case '<':
        out_ += "&lt;";
        break;
      case '>':
        out_ += "&gt;";
        break;
      case '\r':
        out_ += "&#13;";
        break;
      default:
        // Where char is signed, the bytes of a multi-byte character are negative, and c >= 0 keeps
        // them from being taken for control characters.
        if (c >= 0 && c < 0x20 && c != '\t' && c != '\n')
          return fail(QStringLiteral("control character U+%1 in the text at %2")
                          .arg(int(c), 4, 16, QLatin1Char('0'))
                          .arg(place.text()));
        out_ += c;
    }
  }
}

template <typename Number>
std::string_view numberText(char (&buffer)[64], Number number) {
  // to_chars writes no terminating zero, so the length comes from result.ptr. The 64 bytes are
  // more than a 64-bit integer or the shortest exact text of a double needs, which is why the
  // error code is not looked at.
  const auto result = std::to_chars(buffer, buffer + sizeof buffer, number);
  return std::string_view(buffer, size_t(result.ptr - buffer));
}

std::string_view realText(char (&buffer)[64], double number) {
  if (std::isnan(number)) return "nan";
  if (std::isinf(number)) return number > 0 ? "inf" : "-inf";
  return numberText(buffer, number);
}

void Writer::value(const QVariant& v, int depth, const Place& place) {
  // Flushing happens here, before a value starts, and not in text(), which works with an offset
  // into out_ that clearing would break.
  if (out_.size() >= kPieceSize) flush();
  if (!error_.isEmpty()) return;
  char buffer[64];
  indent(depth);
  switch (v.metaType().id()) {
    case QMetaType::QString:
      out_ += "<string>";
      text(v.toString(), place);
      out_ += "</string>\n";
      return;
    case QMetaType::Bool:
      out_ += v.toBool() ? "<true/>\n" : "<false/>\n";
      return;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
      return element("<integer>", numberText(buffer, v.toLongLong()), "</integer>");
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar:
      return element("<integer>", numberText(buffer, v.toULongLong()), "</integer>");
    case QMetaType::Float:
      if (!std::isfinite(v.toFloat())) return element("<real>", realText(buffer, v.toFloat()), "</real>");
      // The float goes to to_chars as a float: 0.1f is written as 0.1, where its value as a double
      // would give 0.10000000149011612.
      return element("<real>", numberText(buffer, v.toFloat()), "</real>");
    case QMetaType::Double:
      return element("<real>", realText(buffer, v.toDouble()), "</real>");
    case QMetaType::QDateTime: {
      // Fractions of a second are dropped, not rounded: 09:30:15.750 UTC is written as 09:30:15Z.
      const QDateTime date = v.toDateTime().toUTC();
      if (!date.isValid()) return fail(QStringLiteral("invalid date at %1").arg(place.text()));
      const QDate day = date.date();
      const QTime time = date.time();
      const int length = std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02dT%02d:%02d:%02dZ", day.year(), day.month(),
                                       day.day(), time.hour(), time.minute(), time.second());
      return element("<date>", std::string_view(buffer, size_t(length)), "</date>");
    }
    case QMetaType::QByteArray:
      return element("<data>", v.toByteArray().toBase64().toStdString(), "</data>");
    case QMetaType::QStringList:
    case QMetaType::QVariantList: {
      const QVariantList list = v.toList();
      if (list.isEmpty()) {
        out_ += "<array/>\n";
        return;
      }
      out_ += "<array>\n";
      // The Place is a temporary that lasts until the call returns, which is as long as the
      // elements below need their parent pointer.
      for (qsizetype i = 0; i < list.size(); ++i) value(list[i], depth + 1, Place{&place, {}, i});
      indent(depth);
      out_ += "</array>\n";
      return;
    }
    case QMetaType::QVariantMap: {
      const QVariantMap map = v.toMap();
      if (map.isEmpty()) {
        out_ += "<dict/>\n";
        return;
      }
      out_ += "<dict>\n";
      // QMap goes through its keys in ascending order, so the order of insertion has no effect on
      // the document.
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        // The key's own text is written with the same place as its value, so an error in the key
        // names this entry too.
        const Place inner{&place, it.key(), 0};
        indent(depth + 1);
        out_ += "<key>";
        text(it.key(), inner);
        out_ += "</key>\n";
        value(it.value(), depth + 1, inner);
      }
      indent(depth);
      out_ += "</dict>\n";
      return;
    }
    default:
      fail(QStringLiteral("a value of type %1 cannot be stored (at %2)")
               .arg(QLatin1String(v.metaType().name() ? v.metaType().name() : "none"),
                    place.text().isEmpty() ? QStringLiteral("top level") : place.text()));
  }
}

void Writer::begin() {
  out_.reserve(device_ ? kPieceSize + (kPieceSize >> 2) : 1 << 16);
  out_ +=
      ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
       "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" "
       "\"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
       "<plist version=\"1.0\">\n");
}

WriteResult Writer::end() {
  out_ += "</plist>\n";
  // The flush comes before the error check, so that a refused last piece is reported. With a
  // device the returned document is empty, since the bytes have gone out.
  flush();
  if (!error_.isEmpty()) return {{}, error_};
  return {QByteArray(out_.data(), qsizetype(out_.size())), {}};
}

WriteResult Writer::run(const QVariant& root) {
  begin();
  value(root, 0, Place{nullptr, u"", 0});
  return end();
}

WriteResult Writer::runArray(qsizetype count, const std::function<QVariant(qsizetype)>& element) {
  begin();
  // As value() writes a QVariantList at the top level.
  const Place root{nullptr, u"", 0};
  if (count == 0) {
    out_ += "<array/>\n";
    return end();
  }
  out_ += "<array>\n";
  // No further element is asked for after the first error, and each variant is gone before the
  // next is made. Depth 1 gives the indentation that value() would use.
  for (qsizetype i = 0; i < count && error_.isEmpty(); ++i) value(element(i), 1, Place{&root, {}, i});
  out_ += "</array>\n";
  return end();
}

}  // namespace

WriteResult write(const QVariant& value) { return Writer().run(value); }

QString write(const QVariant& value, QIODevice& device) { return Writer(&device).run(value).error; }

QString writeArray(qsizetype count, const std::function<QVariant(qsizetype)>& element, QIODevice& device) {
  return Writer(&device).runArray(count, element).error;
}

namespace {

bool holdable(QChar c) { return c.unicode() >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r'; }

QString holdableString(const QString& text, int* replaced) {
  // A text that needs no change comes back sharing its data. The replacement below is one code
  // unit for one, so the length stays the same.
  if (std::all_of(text.cbegin(), text.cend(), holdable)) return text;
  QString cleaned = text;
  for (QChar& c : cleaned)
    if (!holdable(c)) {
      c = QChar::ReplacementCharacter;
      ++*replaced;
    }
  return cleaned;
}

}  // namespace

// replaced must point to a number, which is added to at every depth and not reset, so one counter
// can serve several calls.
QVariant withHoldableText(const QVariant& value, int* replaced) {
  switch (value.metaType().id()) {
    case QMetaType::QString:
      return holdableString(value.toString(), replaced);
    case QMetaType::QVariantList: {
      // Comparing the count before and after shows whether anything below changed; if not, the
      // original value is returned and the working copy dropped.
      const int before = *replaced;
      QVariantList list = value.toList();
      for (QVariant& entry : list) entry = withHoldableText(entry, replaced);
      return *replaced == before ? value : QVariant(list);
    }
    case QMetaType::QVariantMap: {
      const int before = *replaced;
      const QVariantMap map = value.toMap();
      // Built anew because the keys can change as well, and a map's keys cannot be edited in
      // place.
      QVariantMap cleaned;
      for (auto it = map.cbegin(); it != map.cend(); ++it)
        cleaned.insert(holdableString(it.key(), replaced), withHoldableText(it.value(), replaced));
      return *replaced == before ? value : QVariant(cleaned);
    }
    default:
      return value;
  }
}

}  // namespace PropertyList
