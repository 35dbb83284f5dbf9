#pragma once

#include <QDateTime>
#include <QMap>

#include "records/Record.h"

// Merging one person's cards into one card: the kept card takes the chosen value of each field,
// and every other value the cards held that it does not take goes into its memo, so that nothing
// is lost. The other cards are marked as merged into it; they and their images stay where they
// are (lists and exports leave them out), and the kept card's history holds what undoes the merge.
// Merged, then undone, the cards are exactly as they were.
namespace CardMerge {

struct Choice {
  RecordRef kept;
  RecordList others;
  // Field type → the card whose value the kept card takes; a field not listed keeps its own.
  QMap<int, RecordRef> valueFrom;
};

// The given card is kept (none: the newest), and each field takes the newest value that is not
// empty.
Choice defaultChoice(const RecordList& cards, const RecordRef& kept = nullptr);
void merge(const Choice& choice, const QDateTime& when);
// The kept card of the latest merge among the records; none when no card holds one.
RecordRef latestMerge(const RecordList& records);
// The cards the latest merge into the kept card merged into it.
RecordList latestMerged(const Record& kept, const RecordList& records);
// Undoes the latest merge into the kept card: it and the cards merged into it are as before.
void undoLatest(Record& kept, const RecordList& records);

}  // namespace CardMerge
