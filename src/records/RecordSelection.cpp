/*
 * Picks sublists out of a record list and leaves the records unchanged. The classification
 * selections first drop merged cards through withoutMergedAway and then compare tags, while
 * filteredRecord looks at the status flags alone.
 */
#include "records/RecordSelection.h"

#include <QSet>
#include <algorithm>

#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"

namespace RecordSelection {

RecordList withoutMergedAway(const RecordList& records) {
  // Most lists hold no merged card: they are given back as they are, without a set of names.
  if (std::none_of(records.begin(), records.end(),
                   [](const RecordRef& r) { return PelluxFileObject::isMergedAway(*r); }))
    return records;
  // A merged card is hidden only while the name it points to is in this same list, so the names
  // are gathered before the first card is judged, whatever the order.
  QSet<QString> names;
  for (const RecordRef& record : records) names.insert(record->string(PelluxFileObject::key_localFilename()));
  RecordList shown;
  for (const RecordRef& record : records)
    if (!PelluxFileObject::isMergedAway(*record) ||
        !names.contains(record->string(PelluxFileObject::key_localMergedInto())))
      shown.append(record);
  return shown;
}

RecordList allRecordWithClassificationTag(const RecordList& records, const std::optional<QString>& tag) {
  RecordList matching;
  for (const RecordRef& record : withoutMergedAway(records)) {
    const QVariant own = record->value(PelluxFileObject::key_localClassificationTag());
    // A card without a tag has an invalid value here. It passes when no tag is asked for, but does
    // not match an empty tag.
    if (!tag || (own.isValid() && own.toString() == *tag)) matching.append(record);
  }
  return matching;
}

RecordList allRecordWithCurrentClassificationTag(const RecordList& records, const PreferenceStore& preferences) {
  const QString selection = preferences.stringValue(QLatin1String(kPelluxClientPreference_key_ClassificationSelection));
  return allRecordWithClassificationTag(records, selection.isEmpty() ? std::nullopt : std::optional(selection));
}

RecordList filteredRecord(const RecordList& records, quint32 onAll, quint32 onOne, quint32 offAll, quint32 offOne) {
  if (!onAll && !onOne && !offAll && !offOne) return records;
  RecordList matching;
  for (const RecordRef& record : records) {
    const quint32 flags = record->statusFlags();
    // Flags 0x500 fail with offAll 0x400, because that bit is set, but pass with offOne 0xC00,
    // because 0x800 is not set.
    const bool passes = (!onAll || (flags & onAll) == onAll) && (!onOne || (flags & onOne) != 0) &&
                        (!offAll || (flags & offAll) == 0) && (!offOne || (flags & offOne) != offOne);
    if (passes) matching.append(record);
  }
  return matching;
}

}  // namespace RecordSelection
