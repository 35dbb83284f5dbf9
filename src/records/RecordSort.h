#pragma once

#include "records/Record.h"

// The orders the card list is sorted in. Names and companies compare as a Japanese reader orders
// them (ICU collation for Japanese: kana in gojūon order, hiragana and katakana alike), by their
// reading when asked ("SortWithKana"), a card without a reading by its written text.
namespace RecordSort {

enum class Key { Name, Company, Time };

// The cards in the order of the key, the order of equal ones kept.
RecordList sorted(RecordList records, Key key, bool byReading, bool descending = false);

}  // namespace RecordSort
