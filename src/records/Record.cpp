/*
 * Keeps a card's values as one compact dictionary block, with a side list for values that the
 * block has no tag for. Lookups turn a key into its number, find the value's bytes and decode just
 * that value. Changes go through replaceEntry(), which builds a new block, so a pointer from
 * find() must not be used after one.
 */
#include "records/Record.h"

#include <cstring>

#include "base/Format.h"
#include "base/SystemLog.h"
#include "records/CompactValues.h"
#include "records/PelluxFileObject.h"

namespace {

// One shared block for new records: compact_ must start with a dictionary's tag, even with no
// entries, because lookups read from it directly.
const QByteArray& emptyDict() {
  static const QByteArray empty = [] {
    CompactValues::Writer writer(nullptr);
    writer.beginDict();
    writer.endDict();
    return writer.take();
  }();
  return empty;
}

void logReplaced(int replaced, const QString& where) {
  if (replaced > 0)
    systemLog(formatted(QStringLiteral("%d character(s) that a card cannot store were replaced with U+FFFD in %@."),
                        replaced, where));
}

}  // namespace

Record::Record() : compact_(emptyDict()) {}

Record::Record(const QVariantMap& values) {
  CompactValues::Writer writer(&aside_);
  writer.variant(values);
  logReplaced(writer.replaced(), QStringLiteral("a card"));
  compact_ = writer.take();
}

// The side list stays empty here, so dict must not refer to variants kept aside.
Record Record::fromCompactForm(QByteArray dict, int replaced) {
  logReplaced(replaced, QStringLiteral("a card"));
  Record record;
  record.compact_ = std::move(dict);
  return record;
}

QVariantMap Record::values() const { return CompactValues::decode(compact_.constData(), aside_).toMap(); }

// Looks the key up without interning it: a key with no number is in no card, which spares the
// search.
const char* Record::find(const QString& key) const {
  const std::optional<quint32> number = CompactValues::Keys::find(key);
  return number ? CompactValues::find(compact_.constData(), *number) : nullptr;
}

QVariant Record::value(const QString& key) const {
  const char* found = find(key);
  return found ? CompactValues::decode(found, aside_) : QVariant();
}

bool Record::contains(const QString& key) const { return find(key) != nullptr; }

QString Record::string(const QString& key) const {
  const char* found = find(key);
  return found ? CompactValues::decodeString(found, aside_) : QString();
}

// A missing outer key, an outer value that is no dictionary and a missing inner key all give an
// invalid QVariant.
QVariant Record::valueIn(const QString& key, const QString& inner) const {
  const char* dict = find(key);
  if (!dict || !CompactValues::isDict(dict)) return {};
  const std::optional<quint32> number = CompactValues::Keys::find(inner);
  const char* found = number ? CompactValues::find(dict, *number) : nullptr;
  return found ? CompactValues::decode(found, aside_) : QVariant();
}

void Record::appendTextsIn(const QString& key, QString& texts, std::vector<CompactValues::TextEnd>& ends) const {
  const char* dict = find(key);
  if (dict && CompactValues::isDict(dict)) CompactValues::appendTexts(dict, aside_, texts, ends);
}

void Record::setValue(const QString& key, const QVariant& value) {
  CompactValues::Writer writer(&aside_);
  writer.variant(value);
  logReplaced(writer.replaced(), key);
  replaceEntry(CompactValues::Keys::intern(key), writer.take());
}

void Record::remove(const QString& key) {
  if (const std::optional<quint32> number = CompactValues::Keys::find(key)) replaceEntry(*number, QByteArray());
}

// Replaces, inserts or, for an empty value, removes one entry, keeping the order by key text that
// equality by bytes relies on.
void Record::replaceEntry(quint32 key, const QByteArray& value) {
  if (const char* current = CompactValues::find(compact_.constData(), key);
      current && CompactValues::skip(current) - current == value.size() &&
      std::memcmp(current, value.constData(), size_t(value.size())) == 0)
    return;  // the value it has: nothing to copy
  const std::vector<CompactValues::DictEntry> entries = CompactValues::entries(compact_.constData());
  const QString& keyText = CompactValues::Keys::text(key);
  const std::string added = value.isEmpty() ? std::string() : CompactValues::entry(key, value);
  // Views into compact_ and added, so both must stay unchanged until dict() has joined them.
  std::vector<std::string_view> pieces;
  pieces.reserve(entries.size() + 1);
  bool placed = false;
  for (const CompactValues::DictEntry& entry : entries) {
    if (entry.key == key) {
      if (std::string_view(entry.value, size_t(entry.end - entry.value)) == std::string_view(value)) return;
      placed = true;
      if (!added.empty()) pieces.push_back(added);
      continue;
    }
    // The first larger key marks the spot: adding "b" to "a" and "c" copies "a", then puts "b"
    // before "c".
    if (!placed && keyText < CompactValues::Keys::text(entry.key)) {
      placed = true;
      if (added.empty()) return;  // nothing to remove
      pieces.push_back(added);
    }
    pieces.emplace_back(entry.start, size_t(entry.end - entry.start));
  }
  if (!placed) {
    if (added.empty()) return;
    pieces.push_back(added);
  }
  compact_ = CompactValues::dict(pieces, quint32(pieces.size()));
}

// Without stored flags the invalid QVariant converts to 0, so no flag is set.
quint32 Record::statusFlags() const { return quint32(value(PelluxFileObject::key_localStatusFlag()).toLongLong()); }

void Record::setStatusFlags(quint32 flags) { setValue(PelluxFileObject::key_localStatusFlag(), flags); }

bool Record::operator==(const Record& other) const {
  // The compact form is one form for each set of values; a value kept aside is compared as a variant.
  if (aside_.isEmpty() && other.aside_.isEmpty()) return compact_ == other.compact_;
  // A place in the side list says nothing of the value there, so both cards are decoded in full.
  return values() == other.values();
}
