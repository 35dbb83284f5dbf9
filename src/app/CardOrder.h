#pragma once

#include <QCollator>
#include <QCollatorSortKey>
#include <QString>
#include <unordered_map>

#include "records/Record.h"
#include "records/RecordSort.h"

// The orders the window sorts the card list in, each name's and company's collation key made once
// and kept: a list sorted again (a search, a card added, another program's change) is only
// compared, and the keys of a list just read can be made away from the main thread.
class CardOrder {
 public:
  // Collation keys by the text they were made of.
  using Keys = std::unordered_map<QString, QCollatorSortKey>;
  // The keys of the cards' names and companies, by their reading or not; safe on any thread for
  // cards that no other thread changes.
  static Keys keysOf(const RecordList& cards, bool byReading);
  // Keeps these keys too.
  void keep(Keys keys);
  // Drops the kept keys once they are far more than the list's cards could use (most of them
  // then of texts edited or of cards deleted); they are made again as needed.
  void forgetSpareKeys(qsizetype cards);
  // As RecordSort::sorted, with the kept keys; the keys of new texts are made and kept.
  RecordList sorted(RecordList records, RecordSort::Key key, bool byReading, bool descending);

 private:
  QCollator collator_ = RecordSort::collator();
  Keys keys_;
};
