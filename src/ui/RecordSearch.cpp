/*
 * Folds the search text once, then returns a predicate that folds a record's texts the same way
 * before looking for it.
 */
#include "ui/RecordSearch.h"

#include "records/PelluxFileObject.h"

namespace {

QString folded(const QString& text) { return text.normalized(QString::NormalizationForm_KC).toCaseFolded(); }

}  // namespace

ClassificationTags::RecordPredicate recordSearch(const QString& text) {
  const QString needle = folded(text.trimmed());
  if (needle.isEmpty()) return {};
  return [needle](const Record& record) {
    // The line break keeps a match from running across the end of one text into the other.
    const QString haystack = record.string(PelluxFileObject::key_localDigitizedAttributesSearchTag()) + u'\n' +
                             record.string(PelluxFileObject::key_localFilename());
    return folded(haystack).contains(needle);
  };
}
