#pragma once

#include <QCollatorSortKey>
#include <functional>

#include "records/Record.h"

// The orders the card list is sorted in. Names and companies compare as a Japanese reader orders
// them (ICU collation for Japanese: kana in gojūon order, hiragana and katakana alike), by their
// reading when asked ("SortWithKana"), a card without a reading by its written text.
namespace RecordSort {

enum class Key { Name, Company, Time };

// The cards in the order of the key, the order of equal ones kept.
RecordList sorted(RecordList records, Key key, bool byReading, bool descending = false);

// The same, each name's or company's collation key given by keyOf (which may keep the keys it has
// made, for a list sorted again and again).
using SortKeyOf = std::function<const QCollatorSortKey&(const QString& text)>;
RecordList sorted(RecordList records, Key key, bool byReading, bool descending, const SortKeyOf& keyOf);

// The text a card sorts by for the name or company key: the written field, or its reading when
// asked and present.
QString sortText(const Record& record, Key key, bool byReading);
// What orders those texts.
QCollator collator();

}  // namespace RecordSort
