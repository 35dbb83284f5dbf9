#pragma once

#include <QDateTime>
#include <QMap>

#include "records/Record.h"

// Merging one person's cards into one card: the kept card takes the chosen value of each field,
// and every other value the cards held that it does not take goes into its memo, so that nothing
// is lost. The other cards are marked as merged into it; they and their images stay where they
// are (lists and exports leave them out), and the kept card's history holds what undoes the merge.
// Merged, then undone, the cards are exactly as they were. The kept card's export marks are
// cleared, so that "not yet exported" exports take the merged card.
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
// The number of the next merge among the records: one more than any merge's, so that the latest
// merge is known even among merges made within one second.
qint64 nextSequence(const RecordList& records);
void merge(const Choice& choice, const QDateTime& when, qint64 sequence);
// The kept card of the latest merge among the records; none when no card holds one.
RecordRef latestMerge(const RecordList& records);
// Whether the kept card's fields changed since its latest merge (an edit, a download): undoing the
// merge would lose that change.
bool changedSince(const Record& kept);
// The cards the latest merge into the kept card merged into it.
RecordList latestMerged(const Record& kept, const RecordList& records);
// Undoes the latest merge into the kept card: it and the cards merged into it are as before.
void undoLatest(Record& kept, const RecordList& records);

}  // namespace CardMerge
