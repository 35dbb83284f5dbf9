/*
 * Keeps the tag list as one value in the settings and a record's classification as a tag
 * identifier among the record's own values. The two meet only through that identifier: nameForTag
 * looks it up in a list the caller passes in, so a record may carry a tag the list no longer has.
 */
#include "records/ClassificationTags.h"

#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace ClassificationTags {

namespace {
const QString kUuid = QStringLiteral("uuid");
const QString kName = QStringLiteral("name");

// Keeps a record without a tag apart from one whose tag is an empty text, which an empty string
// alone could not do.
std::optional<QString> tagOf(const Record& record) {
  const QVariant tag = record.value(PelluxFileObject::key_localClassificationTag());
  return tag.isValid() ? std::optional(tag.toString()) : std::nullopt;
}
}  // namespace

QVariantList tags(const PreferenceStore& preferences) {
  return preferences.arrayValue(QLatin1String(kPelluxClientPreference_key_ClassificationTags));
}

// Replaces the whole list, so adding a tag means reading tags, appending and storing the result.
std::optional<PelluxError> storeTags(PreferenceStore& preferences, const QVariantList& list) {
  return preferences.setValue(QLatin1String(kPelluxClientPreference_key_ClassificationTags), list);
}

// The tag is only built here; it is in no list until the caller stores one that holds it.
QVariantMap newTag() { return {{kUuid, PelluxFileObject::newFileID()}}; }

std::optional<QString> nameForTag(const std::optional<QString>& tag, const QVariantList& list) {
  if (!tag) return std::nullopt;
  for (const QVariant& entry : list) {
    const QVariantMap map = entry.toMap();
    if (map.value(kUuid).toString() != *tag) continue;
    // The first match ends the search even when it has no name; a later entry with the same
    // identifier is not tried.
    const QVariant name = map.value(kName);
    return name.isValid() ? std::optional(name.toString()) : std::nullopt;
  }
  return std::nullopt;
}

// Untagged records count as differing from tagged ones: A, A gives A, while A, none gives none.
std::optional<QString> sharedTag(const RecordList& records) {
  if (records.isEmpty()) return std::nullopt;
  const std::optional<QString> first = tagOf(*records.first());
  for (const RecordRef& record : records)
    if (tagOf(*record) != first) return std::nullopt;
  return first;
}

void setClassification(const std::optional<QString>& tag, const RecordList& records, RecordList& allRecords,
                       RecordStore& store) {
  const QString key = PelluxFileObject::key_localClassificationTag();
  for (const RecordRef& record : records) {
    if (tag)
      record->setValue(key, *tag);
    else
      record->remove(key);
  }
  // The whole list is handed over, not just the records changed above.
  store.saveRecords(allRecords);
}

// The returned function holds copies of the selection and the search, so it may outlive both
// arguments. An untagged record never equals a selection.
RecordPredicate recordPredicate(const QString& selection, const RecordPredicate& search) {
  if (selection.isEmpty()) return search;
  return
      [selection, search](const Record& record) { return tagOf(record) == selection && (!search || search(record)); };
}

}  // namespace ClassificationTags
