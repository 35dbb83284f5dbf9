/*
 * Converts text to and from the bytes of a one- or two-byte Japanese encoding, by lookup in a
 * table parsed from a bundled resource. The constructor fills both directions in one pass: code to
 * text for decode and entries, text to code for encode, which keeps single characters apart from
 * sequences. After that the members are only read.
 */
#include "export/MacJapanese.h"

#include <QFile>

namespace {

bool isControl(uint byte) { return byte < 0x20 || byte == 0x7F; }
// Bytes outside these ranges, such as 0x80 or 0xA0 to 0xDF, are complete codes by themselves.
bool isLeadByte(uint byte) { return (byte >= 0x81 && byte <= 0x9F) || (byte >= 0xE0 && byte <= 0xFC); }

void appendCode(QByteArray& bytes, uint code) {
  if (code > 0xFF) bytes.append(char(code >> 8));
  bytes.append(char(code & 0xFF));
}

}  // namespace

const MacJapanese& MacJapanese::table() {
  // The static local makes the parse run on the first call only, even when threads arrive
  // together.
  static const MacJapanese instance = [] {
    QFile file(QStringLiteral(":/export/JAPANESE.TXT"));
    file.open(QIODevice::ReadOnly);
    return MacJapanese(file.readAll());
  }();
  return instance;
}

// Lines of three tab-separated columns: the code, the Unicode characters joined with "+", and a
// comment; "#" starts a comment line. The control characters, not listed, map to themselves.
MacJapanese::MacJapanese(const QByteArray& mappingTable) {
  for (const QByteArray& line : mappingTable.split('\n')) {
    if (!line.startsWith("0x")) continue;
    const QList<QByteArray> columns = line.split('\t');
    if (columns.size() < 2) continue;
    bool ok = false;
    const uint code = columns[0].toUInt(&ok, 16);
    if (!ok) continue;
    QString unicode;
    for (const QByteArray& character : columns[1].split('+'))
      unicode.append(QChar(char16_t(character.toUInt(&ok, 16))));
    toUnicode_.insert(quint16(code), unicode);
    if (unicode.size() == 1) {
      singles_[unicode[0].unicode()] = quint16(code);
      continue;
    }
    sequences_.insert(unicode, quint16(code));
    // Lets encode skip the substring lookups for a character that begins no sequence.
    sequenceStarts_.insert(unicode[0]);
    longestSequence_ = std::max(longestSequence_, unicode.size());
  }
}

QByteArray MacJapanese::encode(const QString& text, bool xmlReferences, int* replaced) const {
  QByteArray bytes;
  bytes.reserve(text.size() * 2);
  for (qsizetype at = 0; at < text.size();) {
    const QChar character = text[at];
    if (isControl(character.unicode())) {
      bytes.append(char(character.unicode()));
      ++at;
      continue;
    }
    // A sequence entry wins over its first character alone, the longest first.
    if (sequenceStarts_.contains(character)) {
      // Never reaches past the end of the text; a length that falls to 1 means no sequence
      // matched.
      qsizetype length = std::min(longestSequence_, text.size() - at);
      for (; length > 1; --length)
        if (const auto found = sequences_.constFind(text.mid(at, length)); found != sequences_.cend()) {
          appendCode(bytes, *found);
          break;
        }
      if (length > 1) {
        at += length;
        continue;
      }
    }
    // Zero can mean "absent" because NUL was already written as a control character.
    if (const quint16 code = singles_[character.unicode()]) {
      appendCode(bytes, code);
      ++at;
      continue;
    }
    // A surrogate pair is one character: D842 DFB7 gives a single reference or a single "?", and
    // both units are skipped.
    const bool pair = character.isHighSurrogate() && at + 1 < text.size() && text[at + 1].isLowSurrogate();
    if (xmlReferences) {
      const char32_t codePoint = pair ? QChar::surrogateToUcs4(character, text[at + 1]) : character.unicode();
      bytes.append("&#x" + QByteArray::number(uint(codePoint), 16).toUpper() + ';');
    } else {
      bytes.append('?');
      ++*replaced;
    }
    at += pair ? 2 : 1;
  }
  return bytes;
}

std::optional<QString> MacJapanese::decode(const QByteArray& bytes) const {
  QString text;
  for (qsizetype at = 0; at < bytes.size();) {
    // Without uchar, bytes from 0x80 up could turn negative and miss every range test.
    uint code = uchar(bytes[at++]);
    if (isControl(code)) {
      text.append(QChar(char16_t(code)));
      continue;
    }
    if (isLeadByte(code)) {
      if (at == bytes.size()) return std::nullopt;
      // 0x81 followed by 0x40 becomes 0x8140, the form of the table's keys.
      code = code << 8 | uchar(bytes[at++]);
    }
    const auto found = toUnicode_.constFind(quint16(code));
    if (found == toUnicode_.cend()) return std::nullopt;
    text.append(*found);
  }
  return text;
}

QList<std::pair<QByteArray, QString>> MacJapanese::entries() const {
  QList<std::pair<QByteArray, QString>> all;
  // Hash order, so callers cannot rely on ascending codes; control characters are absent unless
  // the table lists them.
  for (auto entry = toUnicode_.cbegin(); entry != toUnicode_.cend(); ++entry) {
    QByteArray code;
    appendCode(code, entry.key());
    all.append({code, entry.value()});
  }
  return all;
}
