/*
 * Merges several cards into one kept card and can undo this, newest merge first. The other cards
 * stay in the list with their fields untouched, marked with the kept card's file name. Each merge
 * appends an entry to the kept card's history holding what undoing needs: the values before, the
 * names of the cards merged and the fields after. A sequence number, rising across all records,
 * tells which merge is the latest. Locking and saving are left to the caller.
 */
#include "cards/CardMerge.h"

#include <QStringList>
#include <algorithm>

#include "base/Localization.h"
#include "records/FieldCatalogue.h"
#include "records/PelluxFileObject.h"

namespace CardMerge {

namespace {

using P = PelluxFileObject;

// The keys a merge changes on the kept card besides its history; the history keeps their values
// before it.
QStringList changedKeys() {
  // A key that merge starts to change must be listed here as well, or undoLatest will not restore
  // it.
  return {P::key_localDigitizedAttributes(), P::key_localDigitizedAttributesSearchTag(), P::key_localStatusFlag()};
}

// The marks of exports: the kept card, holding more now, is exported again by "not yet exported"
// exports (the address book's contact takes the merged fields).
constexpr quint32 kExportedFlags = StatusFlagExportedToAddressBook | StatusFlagExportedToCsv |
                                   StatusFlagExportedToVCard | StatusFlagExportedToContactXML;

// The history must not be empty: last() on an empty list is not allowed.
QVariantMap lastEntry(const Record& kept) { return kept.value(P::key_localMergeHistory()).toList().last().toMap(); }

qint64 sequenceOf(const QVariant& entry) { return entry.toMap().value(QStringLiteral("sequence")).toLongLong(); }

QString fieldOf(const Record& record, int type) {
  return record.valueIn(P::key_localDigitizedAttributes(), QString::number(type)).toString();
}

// The file name is what ties cards together, in the merged mark as well as in the history.
QString nameOf(const Record& record) { return record.string(P::key_localFilename()); }

// The values of every card that the kept card does not take, as memo lines ("Phone: 03-...").
QStringList valuesLeftOver(const Choice& choice, const QVariantMap& kept) {
  // The kept card is among those searched, so its own value is noted too when another card's
  // replaces it. With "03-1" taken and "03-2" on two cards, one line results, not two.
  QStringList lines;
  RecordList cards{choice.kept};
  cards.append(choice.others);
  for (int type = 1; type <= FieldCatalogue::kFieldCount; ++type) {
    if (type == FieldCatalogue::Note) continue;
    const QString taken = kept.value(QString::number(type)).toString();
    for (const RecordRef& card : cards) {
      const QString value = fieldOf(*card, type);
      const QString line = localized(FieldCatalogue::fieldName(type)) + QStringLiteral(": ") + value;
      if (!value.isEmpty() && value != taken && !lines.contains(line)) lines.append(line);
    }
  }
  const QString keptMemo = kept.value(QString::number(FieldCatalogue::Note)).toString();
  // Memos are compared whole and added without a field name in front; one equal to the kept memo
  // or to a line already there is left out.
  for (const RecordRef& card : cards)
    if (const QString memo = fieldOf(*card, FieldCatalogue::Note);
        !memo.isEmpty() && memo != keptMemo && !lines.contains(memo))
      lines.append(memo);
  return lines;
}

}  // namespace

// Proposes the newest card as the kept one unless the caller names one, and for each field the
// newest value that is not empty. Without a kept card the list must hold at least one.
Choice defaultChoice(const RecordList& cards, const RecordRef& kept) {
  RecordList newestFirst = cards;
  std::stable_sort(newestFirst.begin(), newestFirst.end(), [](const RecordRef& a, const RecordRef& b) {
    return a->value(P::key_localScannedTime()).toDateTime() > b->value(P::key_localScannedTime()).toDateTime();
  });
  Choice choice{kept ? kept : newestFirst.first(), {}, {}};
  for (const RecordRef& card : newestFirst)
    if (card != choice.kept) choice.others.append(card);
  for (int type = 1; type <= FieldCatalogue::kFieldCount; ++type)
    for (const RecordRef& card : newestFirst)
      if (!fieldOf(*card, type).isEmpty()) {
        // A value the kept card itself supplies needs no entry, since merge starts from its
        // fields. The search stops at the first value found either way.
        if (card != choice.kept) choice.valueFrom.insert(type, card);
        break;
      }
  return choice;
}

// Gives 1 when no card has a history; with entries numbered 3 and 5 it gives 6.
qint64 nextSequence(const RecordList& records) {
  qint64 latest = 0;
  for (const RecordRef& record : records)
    for (const QVariant& entry : record->value(P::key_localMergeHistory()).toList())
      latest = std::max(latest, sequenceOf(entry));
  return latest + 1;
}

// The old values are collected before the first change, and the history entry is written last,
// when the final fields are known.
void merge(const Choice& choice, const QDateTime& when, qint64 sequence) {
  Record& kept = *choice.kept;
  QVariantMap before;
  QStringList absent;
  // Keys the card lacks are listed apart, so that undoing removes them again instead of leaving
  // them with an empty value.
  for (const QString& key : changedKeys()) {
    if (kept.contains(key))
      before.insert(key, kept.value(key));
    else
      absent.append(key);
  }
  QVariantMap fields = kept.value(P::key_localDigitizedAttributes()).toMap();
  for (auto from = choice.valueFrom.begin(); from != choice.valueFrom.end(); ++from) {
    const QString value = fieldOf(*from.value(), from.key());
    // Choosing a card whose field is empty clears the field on the kept card; the value it had
    // then goes to the memo.
    if (value.isEmpty())
      fields.remove(QString::number(from.key()));
    else
      fields.insert(QString::number(from.key()), value);
  }
  // Must follow the choices above, as it compares each card's values with those finally taken.
  const QStringList leftOver = valuesLeftOver(choice, fields);
  QStringList memo{fields.value(QString::number(FieldCatalogue::Note)).toString()};
  // Drops an empty memo, so that the joined text does not begin with a blank line.
  memo.removeAll(QString());
  memo.append(leftOver);
  if (!memo.isEmpty()) fields.insert(QString::number(FieldCatalogue::Note), memo.join(u'\n'));
  kept.setValue(P::key_localDigitizedAttributes(), fields);
  QString searchText = kept.string(P::key_localDigitizedAttributesSearchTag());
  // Only adds to the search text, so the kept card is still found by values that the merge
  // replaced.
  for (const QVariant& value : std::as_const(fields))
    if (!searchText.contains(value.toString())) searchText += value.toString() + u'\n';
  kept.setValue(P::key_localDigitizedAttributesSearchTag(), searchText);
  kept.setStatusFlags(kept.statusFlags() & ~kExportedFlags);

  QStringList merged;
  for (const RecordRef& other : choice.others) {
    other->setValue(P::key_localMergedInto(), nameOf(kept));
    merged.append(nameOf(*other));
  }
  QVariantList history = kept.value(P::key_localMergeHistory()).toList();
  history.append(QVariantMap{{QStringLiteral("sequence"), sequence},
                             {QStringLiteral("time"), when},
                             {QStringLiteral("merged"), merged},
                             {QStringLiteral("before"), before},
                             {QStringLiteral("absent"), absent},
                             {QStringLiteral("after"), fields}});
  kept.setValue(P::key_localMergeHistory(), history);
}

// Looks only at each history's last entry, as merges are appended with rising numbers. The result
// is null when no card has a history.
RecordRef latestMerge(const RecordList& records) {
  RecordRef latest;
  qint64 latestSequence = 0;
  for (const RecordRef& record : records) {
    const QVariantList history = record->value(P::key_localMergeHistory()).toList();
    if (!history.isEmpty() && (!latest || sequenceOf(history.last()) > latestSequence)) {
      latest = record;
      latestSequence = sequenceOf(history.last());
    }
  }
  return latest;
}

// Compares the digitized fields alone, so a change of status or rotation does not stand in the way
// of undoing.
bool changedSince(const Record& kept) {
  return kept.value(P::key_localDigitizedAttributes()).toMap() !=
         lastEntry(kept).value(QStringLiteral("after")).toMap();
}

// Both sides must agree: the history names the card, and the card's own mark names this kept card.
RecordList latestMerged(const Record& kept, const RecordList& records) {
  const QStringList merged = lastEntry(kept).value(QStringLiteral("merged")).toStringList();
  RecordList cards;
  for (const RecordRef& record : records)
    if (merged.contains(nameOf(*record)) && record->string(P::key_localMergedInto()) == nameOf(kept))
      cards.append(record);
  return cards;
}

// Needs a history with at least one entry. The marks are cleared first, because latestMerged reads
// the last entry, which is dropped further down.
void undoLatest(Record& kept, const RecordList& records) {
  const QVariantMap entry = lastEntry(kept);
  for (const RecordRef& record : latestMerged(kept, records)) record->remove(P::key_localMergedInto());
  const QVariantMap before = entry.value(QStringLiteral("before")).toMap();
  for (auto value = before.begin(); value != before.end(); ++value) kept.setValue(value.key(), value.value());
  for (const QString& key : entry.value(QStringLiteral("absent")).toStringList()) kept.remove(key);
  QVariantList history = kept.value(P::key_localMergeHistory()).toList();
  history.removeLast();
  // The key goes with its last entry, leaving the card without a history as before its first
  // merge.
  if (history.isEmpty())
    kept.remove(P::key_localMergeHistory());
  else
    kept.setValue(P::key_localMergeHistory(), history);
}

}  // namespace CardMerge
