#pragma once

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QVariant>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The compact form in which a card keeps its values: one block of bytes per card instead of a map
// of variants with a heap block for every key, value and string. It lives only in memory (the
// records file stays a property list), so it is in the machine's own byte order.
//
// A value is a tag byte and what the tag needs: nothing (false, true, no value, an invalid date),
// 8 bytes (an integer, a real, a date as milliseconds since 1970 in UTC), 4 (a float), a length
// and the characters (text, as Latin-1 when every character fits, else UTF-16; data as bytes), or
// for a dictionary and an array the size of their contents in bytes, their number of entries and
// the entries (a dictionary's each a key number and a value, sorted by the key's text as a
// QVariantMap sorts them, every key once). A value of a type the form has no tag for (no card
// should hold one) is kept aside as a variant, and the form holds its place in that list.
//
// Every value has a single form: integers are kept as signed when they fit, dates in UTC, so two
// cards are equal exactly when their bytes are (as long as neither keeps a variant aside).
namespace CompactValues {

// The keys of all cards, each text numbered once for the life of the process: a card holds its
// keys as small numbers, and all cards share one string for each. Safe on any thread.
namespace Keys {
quint32 intern(const QString& key);
// The key's number, none when no card was ever given the key.
std::optional<quint32> find(const QString& key);
const QString& text(quint32 key);
}  // namespace Keys

// Builds one value in compact form. Text is cleaned as it is taken: each character that the
// records file cannot hold (a control character other than tab, line feed and carriage return)
// becomes U+FFFD and is counted.
class Writer {
 public:
  // aside: where the values without a tag of their own go.
  explicit Writer(QList<QVariant>* aside) : aside_(aside) {}

  void beginDict();
  // The next entry's key, cleaned, and its number.
  void key(const QString& key);
  void key(quint32 key);
  void endDict();
  void beginArray();
  void endArray();
  void string(QStringView text);
  void utf8String(std::string_view text);
  void variant(const QVariant& value);

  // Characters replaced with U+FFFD since the last take().
  int replaced() const { return replaced_; }
  void addReplaced(int count) { replaced_ += count; }
  // A key cleaned as key() cleans it.
  QString cleanedKey(const QString& key);
  // The finished value; the writer starts afresh.
  QByteArray take();

 private:
  struct Entry {
    quint32 key;
    size_t start;
  };
  struct Open {
    size_t start;
    bool dict;
    quint32 count = 0;
    std::vector<Entry> entries;
  };
  void beginContainer(bool dict);
  void endContainer();
  void valueDone();
  void sortEntries(Open& dict);

  QList<QVariant>* aside_;
  std::string out_;
  std::vector<Open> open_;
  std::u16string decoded_;
  // As QString::fromUtf8() decodes: a byte order mark that opens the text is dropped.
  QStringDecoder utf8_{QStringConverter::Utf8, QStringConverter::Flag::Stateless};
  int replaced_ = 0;
};

// Reading: value points at a value's tag.
// Where the value after this one starts.
const char* skip(const char* value);
QVariant decode(const char* value, const QList<QVariant>& aside);
// Text as QString::toString() gives it for the decoded value.
QString decodeString(const char* value, const QList<QVariant>& aside);
// Each of a dictionary's values as text (as decodeString gives it) appended to `texts`, in order,
// and for each its key's number and where its text ends in `texts` appended to `ends`.
struct TextEnd {
  quint32 key;
  qsizetype end;
};
void appendTexts(const char* dict, const QList<QVariant>& aside, QString& texts, std::vector<TextEnd>& ends);
// In a dictionary: where the key's value starts, nullptr when it has none.
const char* find(const char* dict, quint32 key);
bool isDict(const char* value);

// A container's entries one after another (an array's with key 0), for a caller that goes
// through them or changes one.
struct DictEntry {
  quint32 key;
  const char* start;  // the entry's key number
  const char* value;
  const char* end;
};
std::vector<DictEntry> entries(const char* container);
// A dictionary made of these pieces of entries, in this order.
QByteArray dict(const std::vector<std::string_view>& pieces, quint32 count);
// An entry's bytes: its key's number and the value.
std::string entry(quint32 key, const QByteArray& value);

}  // namespace CompactValues
