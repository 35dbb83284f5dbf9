#pragma once

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <vector>

// One business card: a map from record keys to values. Records are shared and changed only on the
// main thread; their identity is the object, so the list, locks and update entries hold
// RecordRefs. Workers read a copy of the record taken when their job starts (a copy shares the
// values until one side changes).
//
// The values are kept in compact form (see CompactValues.h) and made into variants only when
// asked for. Integers come back as qlonglong (as they do from the records file), dates in UTC.
//
// Text that the records file cannot hold (control characters other than tab, line feed and
// carriage return, from a service answer, an edit or an import) is replaced with U+FFFD as it
// enters the record, and the replacement logged, so one card can never stop the list from saving.
namespace CompactValues {
struct TextEnd;
}

class Record {
 public:
  Record();
  explicit Record(const QVariantMap& values);
  // A record of values already in compact form, a dictionary as CompactValues::Writer makes it
  // (the records file's reader), which replaced that many characters (logged).
  static Record fromCompactForm(QByteArray dict, int replaced);

  // Every value, made into a map: for a caller that needs them all at once.
  QVariantMap values() const;
  QVariant value(const QString& key) const;
  bool contains(const QString& key) const;
  QString string(const QString& key) const;
  // In the dictionary under key (the digitized fields): the value under inner, none when there is
  // none. It makes no map of the dictionary.
  QVariant valueIn(const QString& key, const QString& inner) const;
  // In the same dictionary, every entry's value as text (as QVariant::toString() gives it), in key
  // order, for a reader of many cards that makes no string for each: the texts appended to
  // `texts` one after the other, and for each its key's number (CompactValues::Keys) and where
  // the text ends in `texts` appended to `ends`. Nothing is appended when the value is no
  // dictionary.
  void appendTextsIn(const QString& key, QString& texts, std::vector<CompactValues::TextEnd>& ends) const;
  void setValue(const QString& key, const QVariant& value);
  void remove(const QString& key);

  quint32 statusFlags() const;
  void setStatusFlags(quint32 flags);

  // The same values (what values() gives compares equal).
  bool operator==(const Record& other) const;

 private:
  // Where the key's value starts in compact_, nullptr when the record has none.
  const char* find(const QString& key) const;
  // Replaces (or adds, or with an empty value removes) the key's entry.
  void replaceEntry(quint32 key, const QByteArray& value);

  QByteArray compact_;
  QList<QVariant> aside_;  // values of types the compact form has no tag for
};

using RecordRef = std::shared_ptr<Record>;
using RecordList = QList<RecordRef>;

Q_DECLARE_METATYPE(RecordRef)
Q_DECLARE_METATYPE(RecordList)

inline RecordRef makeRecord(QVariantMap values = {}) { return std::make_shared<Record>(std::move(values)); }
