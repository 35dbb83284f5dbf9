/*
 * Packs variant trees into one flat run of bytes and reads them back. Each value starts with a tag
 * byte, and a container also carries its byte size and entry count, so a reader can step over it
 * without looking inside. Dictionary keys are written as numbers from one table shared by all
 * threads, which means the bytes can only be read in the process that wrote them. Writer appends
 * values in order and fills in a container's header when it ends; the free functions walk the
 * finished bytes with plain pointers. Values of a type without a tag go into a separate list that
 * must be kept with the bytes.
 */
#include "records/CompactValues.h"

#include <QDateTime>
#include <QHash>
#include <algorithm>
#include <array>
#include <atomic>
#include <bit>
#include <cstring>
#include <limits>
#include <map>
#include <mutex>

namespace CompactValues {
namespace {

// The position in this list is the byte that is stored, so reordering it changes the meaning of
// bytes already written. A new tag needs a case in skip and decode as well.
enum class Tag : char {
  Invalid,
  False,
  True,
  Int,
  UInt,
  Double,
  Float,
  Date,
  InvalidDate,
  Latin1,
  Utf16,
  Data,
  Array,
  Dict,
  Aside,
};

// A container's tag, the size of its entries in bytes and their number.
constexpr size_t kHeader = 1 + 4 + 4;

// Copies the bytes in the machine's own order. Values lie at any address in the packed text, which
// is why get uses memcpy instead of a cast pointer.
template <typename T>
void put(std::string& out, T value) {
  out.append(reinterpret_cast<const char*>(&value), sizeof value);
}

template <typename T>
T get(const char* at) {
  T value;
  std::memcpy(&value, at, sizeof value);
  return value;
}

// Seven bits to a byte, lowest first, with the top bit set on every byte but the last: 300 becomes
// 0xAC 0x02, and anything below 128 takes one byte.
void putNumber(std::string& out, quint64 number) {
  for (; number >= 0x80; number >>= 7) out += char(number | 0x80);
  out += char(number);
}

quint64 getNumber(const char*& at) {
  quint64 number = 0;
  for (int shift = 0;; shift += 7) {
    const auto byte = static_cast<unsigned char>(*at++);
    number |= quint64(byte & 0x7F) << shift;
    if (!(byte & 0x80)) return number;
  }
}

struct Header {
  quint32 size;
  quint32 count;
};

Header header(const char* container) { return {get<quint32>(container + 1), get<quint32>(container + 5)}; }

bool holdable(char16_t c) { return c >= 0x20 || c == u'\t' || c == u'\n' || c == u'\r'; }

QString cleaned(QStringView text, int* replaced) {
  QString clean = text.toString();
  for (QChar& c : clean)
    if (!holdable(c.unicode())) {
      c = QChar::ReplacementCharacter;
      ++*replaced;
    }
  return clean;
}

// Numbers for keys, in chunks that never move, so that a key's text is read without a lock.
// Chunk c holds 1024 * 2^c numbers, each chunk twice the one before, so that every number a
// quint32 holds has a place in a few chunks.
constexpr int kFirstChunkBits = 10;
constexpr int kChunks = 33 - kFirstChunkBits;

struct KeyPlace {
  int chunk;
  size_t offset;
};

// Adding 1024 makes the highest set bit name the chunk and the bits below it the offset. Number 0
// becomes 1024, chunk 0 offset 0; number 5000 becomes 6024, which lies between 4096 and 8191, so
// chunk 2 offset 1928. The largest quint32 lands in chunk 22, the last one.
KeyPlace placeOf(quint32 number) {
  const quint64 shifted = quint64(number) + (quint64(1) << kFirstChunkBits);
  const int chunk = int(std::bit_width(shifted)) - 1 - kFirstChunkBits;
  return {chunk, size_t(shifted - (quint64(1) << (chunk + kFirstChunkBits)))};
}

struct KeyTable {
  std::mutex mutex;
  QHash<QString, quint32> numbers;
  std::atomic<QString*> chunks[kChunks] = {};
};

KeyTable& keyTable() {
  static KeyTable* const table = new KeyTable;  // never destroyed: records outlive static destruction
  return *table;
}

}  // namespace

namespace Keys {

// Gives a key its number, the same one every time. Numbers count up from 0 without gaps because
// the table's size is the next free one, and this holds only as long as no key is ever removed.
quint32 intern(const QString& key) {
  KeyTable& table = keyTable();
  const std::lock_guard lock(table.mutex);
  if (const auto found = table.numbers.constFind(key); found != table.numbers.cend()) return *found;
  const auto number = quint32(table.numbers.size());
  const KeyPlace place = placeOf(number);
  QString* chunk = table.chunks[place.chunk].load(std::memory_order_relaxed);
  if (!chunk) {
    chunk = new QString[size_t(1) << (place.chunk + kFirstChunkBits)];
    // The release store pairs with the acquire load in text(), so a thread that sees the pointer
    // also sees the constructed strings behind it.
    table.chunks[place.chunk].store(chunk, std::memory_order_release);
  }
  chunk[place.offset] = key;
  table.numbers.insert(key, number);
  return number;
}

namespace {

// The keys this thread looked up last, by where their characters are: the record keys of the code
// are literals, the same characters at the same place every time. A place may hold other text
// later, so a key found here is checked against its number's text.
struct RecentKey {
  const QChar* characters = nullptr;
  quint32 number = 0;
};
thread_local std::array<RecentKey, 64> recentKeys;

RecentKey& recentSlot(const QString& key) { return recentKeys[(quintptr(key.constData()) >> 4) % recentKeys.size()]; }

}  // namespace

// Looks a key up without adding it, so asking for unknown keys does not grow the table. Only hits
// are remembered for the thread, since a key missing now may be interned later.
std::optional<quint32> find(const QString& key) {
  RecentKey& recent = recentSlot(key);
  if (recent.characters == key.constData() && text(recent.number) == key) return recent.number;
  KeyTable& table = keyTable();
  const std::lock_guard lock(table.mutex);
  const auto found = table.numbers.constFind(key);
  if (found == table.numbers.cend()) return std::nullopt;
  recent = {key.constData(), *found};
  return *found;
}

// The number must be one that intern has given out; there is no check for others. The reference
// stays good for the life of the process.
const QString& text(quint32 key) {
  const KeyPlace place = placeOf(key);
  return keyTable().chunks[place.chunk].load(std::memory_order_acquire)[place.offset];
}

}  // namespace Keys

// Remembers where the container starts as an offset, because the buffer may move as it grows. The
// eight zero bytes keep room for the size and count that are known only at the end.
void Writer::beginContainer(bool dict) {
  open_.push_back({out_.size(), dict, 0, {}});
  out_ += char(dict ? Tag::Dict : Tag::Array);
  out_.append(8, '\0');
}

// The entries are sorted first, since dropping a repeated key changes both the size and the count.
// The container is popped before valueDone, so that it counts as one element of the array around
// it and not of itself.
void Writer::endContainer() {
  Open top = std::move(open_.back());
  open_.pop_back();
  if (top.dict) {
    sortEntries(top);
    top.count = quint32(top.entries.size());
  }
  const auto size = quint32(out_.size() - top.start - kHeader);
  std::memcpy(&out_[top.start + 1], &size, 4);
  std::memcpy(&out_[top.start + 5], &top.count, 4);
  valueDone();
}

void Writer::valueDone() {
  if (!open_.empty() && !open_.back().dict) ++open_.back().count;
}

void Writer::beginDict() { beginContainer(true); }
void Writer::endDict() { endContainer(); }
void Writer::beginArray() { beginContainer(false); }
void Writer::endArray() { endContainer(); }

// The entry begins at its key number, so the offset is taken before the number is written. Exactly
// one value must follow each key.
void Writer::key(quint32 key) {
  open_.back().entries.push_back({key, out_.size()});
  putNumber(out_, key);
}

void Writer::key(const QString& key) { this->key(Keys::intern(cleanedKey(key))); }

QString Writer::cleanedKey(const QString& key) {
  if (std::all_of(key.cbegin(), key.cend(), [](QChar c) { return holdable(c.unicode()); })) return key;
  return cleaned(key, &replaced_);
}

void Writer::sortEntries(Open& dict) {
  std::vector<Entry>& entries = dict.entries;
  // Keys are ordered by text, not by number, since numbers only reflect which key was seen first.
  // An equal pair counts as out of order, which sends repeated keys to the slow path below.
  const auto before = [](quint32 a, quint32 b) { return a != b && Keys::text(a) < Keys::text(b); };
  bool ordered = true;
  for (size_t i = 1; i < entries.size() && ordered; ++i) ordered = before(entries[i - 1].key, entries[i].key);
  if (ordered) return;
  // Out of order (another program's writer) or a key twice: sorted, and of a key given twice the
  // later value kept, as a QVariantMap keeps it.
  std::vector<std::pair<quint32, std::string>> pieces;
  for (size_t i = 0; i < entries.size(); ++i) {
    // An entry reaches up to the start of the next one, and the last up to the end of the buffer,
    // as this dictionary is still the last thing written.
    const size_t end = i + 1 < entries.size() ? entries[i + 1].start : out_.size();
    pieces.emplace_back(entries[i].key, out_.substr(entries[i].start, end - entries[i].start));
  }
  std::stable_sort(pieces.begin(), pieces.end(),
                   [&](const auto& a, const auto& b) { return before(a.first, b.first); });
  out_.resize(entries.front().start);
  entries.clear();
  for (size_t i = 0; i < pieces.size(); ++i) {
    // The stable sort leaves equal keys in the order they were written, so skipping all but the
    // last of a run keeps the latest value: b=1, a=2, b=3 becomes a=2, b=3.
    if (i + 1 < pieces.size() && pieces[i + 1].first == pieces[i].first) continue;
    entries.push_back({pieces[i].first, out_.size()});
    out_ += pieces[i].second;
  }
}

void Writer::string(QStringView text) {
  bool latin1 = true, clean = true;
  for (const QChar c : text) {
    latin1 &= c.unicode() <= 0xFF;
    clean &= holdable(c.unicode());
  }
  // The second pass cannot come back here, because the replacement character is itself holdable.
  // It lies above 0xFF, so a cleaned text is stored as UTF-16.
  if (!clean) return string(cleaned(text, &replaced_));
  out_ += char(latin1 ? Tag::Latin1 : Tag::Utf16);
  putNumber(out_, quint64(text.size()));
  if (latin1) {
    for (const QChar c : text) out_ += char(c.unicode());
  } else {
    out_.append(reinterpret_cast<const char*>(text.utf16()), size_t(text.size()) * 2);
  }
  valueDone();
}

// Plain ASCII has the same bytes in UTF-8 and Latin-1 and is copied as it is. Other text is
// decoded into a reused buffer sized for the worst case, and the returned end gives the true
// length.
void Writer::utf8String(std::string_view text) {
  const bool plainAscii = std::all_of(
      text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80 && holdable(char16_t(c)); });
  if (plainAscii) {
    out_ += char(Tag::Latin1);
    putNumber(out_, text.size());
    out_.append(text);
    valueDone();
    return;
  }
  decoded_.resize(size_t(utf8_.requiredSpace(qsizetype(text.size()))));
  QChar* begin = reinterpret_cast<QChar*>(decoded_.data());
  const QChar* end = utf8_.appendToBuffer(begin, QByteArrayView(text.data(), qsizetype(text.size())));
  string(QStringView(begin, end - begin));
}

// Cases that write their bytes here break to the valueDone at the end. Texts, lists and maps
// return instead, because string and endContainer have already called it; a second call would
// count the element twice in an enclosing array.
void Writer::variant(const QVariant& value) {
  switch (value.metaType().id()) {
    case QMetaType::UnknownType:
      out_ += char(Tag::Invalid);
      break;
    case QMetaType::Bool:
      out_ += char(value.toBool() ? Tag::True : Tag::False);
      break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar:
      out_ += char(Tag::Int);
      put(out_, qint64(value.toLongLong()));
      break;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::UChar: {
      const quint64 number = value.toULongLong();
      // An unsigned number that fits is stored as signed, with the same eight bytes, so 5 reads
      // back as a qlonglong. Only numbers above 9223372036854775807 keep the unsigned tag.
      const bool fitsSigned = number <= quint64(std::numeric_limits<qint64>::max());
      out_ += char(fitsSigned ? Tag::Int : Tag::UInt);
      put(out_, number);
      break;
    }
    case QMetaType::Double:
      out_ += char(Tag::Double);
      put(out_, value.toDouble());
      break;
    case QMetaType::Float:
      out_ += char(Tag::Float);
      put(out_, value.toFloat());
      break;
    case QMetaType::QDateTime: {
      const QDateTime date = value.toDateTime();
      out_ += char(date.isValid() ? Tag::Date : Tag::InvalidDate);
      // Only the moment is kept, in milliseconds; the time zone is lost and decode returns the
      // date in UTC.
      if (date.isValid()) put(out_, qint64(date.toMSecsSinceEpoch()));
      break;
    }
    case QMetaType::QString:
      return string(value.toString());
    case QMetaType::QByteArray: {
      const QByteArray data = value.toByteArray();
      out_ += char(Tag::Data);
      putNumber(out_, quint64(data.size()));
      out_.append(data.constData(), size_t(data.size()));
      break;
    }
    case QMetaType::QStringList:
      beginArray();
      for (const QString& text : value.toStringList()) string(text);
      return endArray();
    case QMetaType::QVariantList:
      beginArray();
      for (const QVariant& element : value.toList()) variant(element);
      return endArray();
    case QMetaType::QVariantMap: {
      beginDict();
      const QVariantMap map = value.toMap();
      for (auto it = map.cbegin(); it != map.cend(); ++it) {
        key(it.key());
        variant(it.value());
      }
      return endDict();
    }
    default:
      out_ += char(Tag::Aside);
      // The value's position in the side list is written in its place, so the list must not be
      // reordered while these bytes are in use.
      putNumber(out_, quint64(aside_->size()));
      aside_->append(value);
  }
  valueDone();
}

// Hands over the bytes and readies the writer for another value. Every container must have been
// ended, or its header still holds zeros. The side list is not cleared, so later positions carry
// on from its present size.
QByteArray Writer::take() {
  QByteArray value(out_.data(), qsizetype(out_.size()));
  out_.clear();
  open_.clear();
  replaced_ = 0;
  return value;
}

// Returns the first byte after the value. The pointer must be at a value's tag, not at the key
// number in front of it. A container is passed in one step, as its size covers everything nested
// in it.
const char* skip(const char* value) {
  const char* at = value + 1;
  switch (Tag(*value)) {
    case Tag::Invalid:
    case Tag::False:
    case Tag::True:
    case Tag::InvalidDate:
      return at;
    case Tag::Int:
    case Tag::UInt:
    case Tag::Double:
    case Tag::Date:
      return at + 8;
    case Tag::Float:
      return at + 4;
    case Tag::Latin1:
    case Tag::Data: {
      const quint64 size = getNumber(at);
      return at + size;
    }
    case Tag::Utf16: {
      const quint64 size = getNumber(at);
      return at + 2 * size;
    }
    case Tag::Aside:
      getNumber(at);
      return at;
    case Tag::Array:
    case Tag::Dict:
      return value + kHeader + header(value).size;
  }
  Q_UNREACHABLE();
}

QString decodeString(const char* value, const QList<QVariant>& aside) {
  const char* at = value + 1;
  switch (Tag(*value)) {
    case Tag::Latin1: {
      const auto size = qsizetype(getNumber(at));
      return QString::fromLatin1(at, size);
    }
    case Tag::Utf16: {
      const auto size = qsizetype(getNumber(at));
      QString text(size, Qt::Uninitialized);
      std::memcpy(text.data(), at, size_t(size) * 2);
      return text;
    }
    default:
      // Other types are converted by QVariant. This does not loop, since decode comes back here
      // only for the two text tags.
      return decode(value, aside).toString();
  }
}

void appendTexts(const char* dict, const QList<QVariant>& aside, QString& texts, std::vector<TextEnd>& ends) {
  const quint32 count = header(dict).count;
  const char* at = dict + kHeader;
  for (quint32 i = 0; i < count; ++i, at = skip(at)) {
    const auto key = quint32(getNumber(at));
    const char* text = at + 1;
    switch (Tag(*at)) {
      case Tag::Latin1: {
        const auto size = qsizetype(getNumber(text));
        texts.append(QLatin1StringView(text, size));
        break;
      }
      case Tag::Utf16: {
        // Copied as bytes: the characters need not lie at an even address.
        const auto size = qsizetype(getNumber(text));
        const qsizetype end = texts.size();
        texts.resize(end + size);
        std::memcpy(texts.data() + end, text, size_t(size) * 2);
        break;
      }
      default:
        texts.append(decode(at, aside).toString());
    }
    // Records where this text ends, also when it is empty; it begins where the one before ended.
    // Starting with an empty string, "Ann" and "Oslo" give the ends 3 and 7.
    ends.push_back({key, texts.size()});
  }
}

// Rebuilds the variant, though not always in its first type: an int returns as qlonglong and a
// QStringList as a QVariantList.
QVariant decode(const char* value, const QList<QVariant>& aside) {
  const char* at = value + 1;
  switch (Tag(*value)) {
    case Tag::Invalid:
      return {};
    case Tag::False:
      return false;
    case Tag::True:
      return true;
    case Tag::Int:
      return qlonglong(get<qint64>(at));
    case Tag::UInt:
      return qulonglong(get<quint64>(at));
    case Tag::Double:
      return get<double>(at);
    case Tag::Float:
      return get<float>(at);
    case Tag::Date:
      return QDateTime::fromMSecsSinceEpoch(get<qint64>(at), Qt::UTC);
    case Tag::InvalidDate:
      return QDateTime();
    case Tag::Latin1:
    case Tag::Utf16:
      return decodeString(value, aside);
    case Tag::Data: {
      const auto size = qsizetype(getNumber(at));
      return QByteArray(at, size);
    }
    case Tag::Aside:
      // A position beyond the side list gives an invalid variant.
      return aside.value(qsizetype(getNumber(at)));
    case Tag::Array: {
      const quint32 count = header(value).count;
      QVariantList list;
      list.reserve(count);
      at = value + kHeader;
      for (quint32 i = 0; i < count; ++i, at = skip(at)) list.append(decode(at, aside));
      return list;
    }
    case Tag::Dict: {
      // Built as a std::map, each entry at its end: QMap's own insertion with a hint walks the
      // map up to the hint every time.
      const quint32 count = header(value).count;
      std::map<QString, QVariant> map;
      at = value + kHeader;
      for (quint32 i = 0; i < count; ++i, at = skip(at)) {
        const auto key = quint32(getNumber(at));
        map.emplace_hint(map.cend(), Keys::text(key), decode(at, aside));
      }
      return QVariantMap(std::move(map));
    }
  }
  Q_UNREACHABLE();
}

// Lists the entries without decoding them. The pointers lead into the container's own bytes and
// last only as long as those do. In an array the key is 0, which is also a real key's number, so
// it means nothing there, and start equals the value's address.
std::vector<DictEntry> entries(const char* container) {
  const bool dict = Tag(*container) == Tag::Dict;
  const quint32 count = header(container).count;
  std::vector<DictEntry> found;
  found.reserve(count);
  const char* at = container + kHeader;
  for (quint32 i = 0; i < count; ++i) {
    const char* start = at;
    const quint32 key = dict ? quint32(getNumber(at)) : 0;
    const char* end = skip(at);
    found.push_back({key, start, at, end});
    at = end;
  }
  return found;
}

bool isDict(const char* value) { return Tag(*value) == Tag::Dict; }

// Returns the address of the value, past its key number, or null when the key is absent. The scan
// cannot stop early at a larger number, as entries are sorted by key text.
const char* find(const char* dict, quint32 key) {
  const quint32 count = header(dict).count;
  const char* at = dict + kHeader;
  for (quint32 i = 0; i < count; ++i) {
    if (getNumber(at) == key) return at;
    at = skip(at);
  }
  return nullptr;
}

// Joins entries that are already encoded. Nothing is sorted or counted here: the pieces must come
// in order of key text without repeats, and count is the number of entries, which differs from the
// number of pieces when one piece spans several.
QByteArray dict(const std::vector<std::string_view>& pieces, quint32 count) {
  std::string out;
  out += char(Tag::Dict);
  quint32 size = 0;
  for (const std::string_view piece : pieces) size += quint32(piece.size());
  put(out, size);
  put(out, count);
  for (const std::string_view piece : pieces) out.append(piece);
  return QByteArray(out.data(), qsizetype(out.size()));
}

// Encodes one entry in the form dict takes as a piece; value must be a single complete encoded
// value.
std::string entry(quint32 key, const QByteArray& value) {
  std::string out;
  putNumber(out, key);
  out.append(value.constData(), size_t(value.size()));
  return out;
}

}  // namespace CompactValues
