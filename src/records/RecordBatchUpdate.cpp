/*
 * Turns the result entries of a finished command into changes of the records themselves.
 * updateItem and failureItem build the entries; updateRecords takes them one by one, sends those
 * with an update to applyUpdate and the others to recordFailure, and releases each record's lock
 * after its entry is handled. The card list is saved once after the loop, and only when an entry
 * gave a reason to. It works directly on the shared list and the shared record objects.
 */
#include "records/RecordBatchUpdate.h"

#include <QDateTime>

#include "base/Format.h"
#include "base/Localization.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/PelluxFileObject.h"
#include "records/RecordLocking.h"
#include "records/RecordStore.h"
#include "records/WorkerResult.h"

namespace {

// "2012-04-01 09:30:15 +0900": local time with its offset from UTC.
QString batchTimeText(const QDateTime& now) {
  const int offset = now.offsetFromUtc();
  // The sign is dropped before dividing and put back as text, so hours and minutes both come out
  // positive: an offset of -12600 seconds gives 210 minutes, 3 and 30, and so "-0330".
  const int minutes = std::abs(offset) / 60;
  return now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")) + (offset < 0 ? u'-' : u'+') +
         QStringLiteral("%1%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

// Copies every changed key into the record. A new field map replaces the old map's contents, so
// whoever shows the record's fields sees the new values.
void mergeChanges(Record& source, const QVariantMap& changes) {
  for (auto it = changes.cbegin(); it != changes.cend(); ++it) source.setValue(it.key(), it.value());
}

// The source key of an item, made once: a batch of thousands of records makes thousands of items.
const QString& sourceKey() {
  static const QString key = QLatin1String(kPelluxWorkerResult_Key_updatedRecords_source);
  return key;
}

}  // namespace

QVariantMap RecordBatchUpdate::updateItem(const RecordRef& source, const QVariant& updated) {
  static const QString updatedKey = QLatin1String(kPelluxWorkerResult_Key_updatedRecords_updated);
  return {{sourceKey(), QVariant::fromValue(source)}, {updatedKey, updated}};
}

QVariantMap RecordBatchUpdate::failureItem(const RecordRef& source, const PelluxError& error) {
  static const QString errorKey = QLatin1String(kPelluxWorkerResult_Key_error);
  return {{sourceKey(), QVariant::fromValue(source)}, {errorKey, QVariant::fromValue(error)}};
}

bool RecordBatchUpdate::applyUpdate(const RecordRef& source, const QVariant& updated) {
  // The null marker stands for removal. Every reference to this record object leaves the list, and
  // false keeps the record out of the result, though the caller still saves.
  if (isNullMarker(updated)) {
    records_.removeAll(source);
    return false;
  }
  if (updated.metaType().id() != QMetaType::QVariantMap) {
    const char* type = updated.metaType().name();
    logPelluxError(PelluxError::pelluxErrorWithCode(
        kPelluxError_Code_Parameter, formatted(localized(QStringLiteral("Unknown update record type: %@")),
                                               QString::fromLatin1(type ? type : "none"))));
    return false;
  }
  const QVariantMap changes = updated.toMap();
  const QString flagKey = PelluxFileObject::key_localStatusFlag();
  // Has to be worked out before the merge, which overwrites the old flag that the new one is
  // compared with.
  const bool statusChanges = changes.contains(flagKey) && changes.value(flagKey) != source->value(flagKey);
  mergeChanges(*source, changes);
  if (statusChanges) PelluxFileObject::updateRecordStatus(*source);
  return true;
}

void RecordBatchUpdate::recordFailure(const RecordRef& source, const QVariant& errorValue, const QString& function,
                                      const QString& time, QList<PelluxError>* errors) {
  // An entry with neither an update nor an error ends here: updateRecords has counted it as a
  // failure, but the record gets no history line.
  if (errorValue.metaType() != QMetaType::fromType<PelluxError>()) return;
  const PelluxError error = errorValue.value<PelluxError>();
  logPelluxError(error);
  if (PelluxError::pelluxErrorCodeWithError(error) == kPelluxProtocolParameter_Response_result_NO_SUCH_FILE) {
    // The bit is added to the flags already set, and the status is derived again only after both
    // the flags and the file status have changed.
    source->setStatusFlags(source->statusFlags() | StatusFlagDeleted);
    source->setValue(PelluxFileObject::key_fileStatus(), QString());
    PelluxFileObject::updateRecordStatus(*source);
  }
  const QString line = formatted(localized(QStringLiteral("%1$@ ERROR: %2$@ (%3$@)")), function,
                                 PelluxError::messageWithPelluxError(error, true), time);
  const QString key = PelluxFileObject::key_localLastError();
  // The first failure is stored bare and later ones follow it after a tab and a space, so the
  // value grows by one line of text with each failure.
  source->setValue(key, source->contains(key) ? source->string(key) + formatted(QStringLiteral("\t %@"), line) : line);
  if (errors) errors->append(error);
}

RecordList RecordBatchUpdate::updateRecords(const QVariantList& entries, const QString& function, int* errorCount,
                                            QList<PelluxError>* errors) {
  // Taken once, so all failures of one batch carry the same time.
  const QString time = batchTimeText(QDateTime::currentDateTime());
  const RecordRef selected = hooks_.singleSelectedRecord ? hooks_.singleSelectedRecord() : nullptr;
  const QString updatedKey = QLatin1String(kPelluxWorkerResult_Key_updatedRecords_updated);
  RecordList result;
  int failures = 0;
  bool changed = false;
  for (const QVariant& entryValue : entries) {
    const QVariantMap entry = entryValue.toMap();
    const RecordRef source =
        entry.value(QLatin1String(kPelluxWorkerResult_Key_updatedRecords_source)).value<RecordRef>();
    // Without a record there is nothing to update or unlock; such an entry is not counted as a
    // failure either.
    if (!source) continue;
    if (entry.contains(updatedKey)) {
      if (applyUpdate(source, entry.value(updatedKey))) result.append(source);
      // A null selection never matches, since source is not null here.
      if (source == selected && hooks_.setImageViewRotation)
        hooks_.setImageViewRotation(source->value(PelluxFileObject::key_localImageRotation()).toInt());
      changed = true;
    } else {
      ++failures;
      const QVariant error = entry.value(QLatin1String(kPelluxWorkerResult_Key_error));
      recordFailure(source, error, function, time, errors);
      changed |= error.isValid();
    }
    // Reached on both branches, so a failed record does not stay locked.
    locking_.unlockRecord(source);
  }
  if (changed) store_.saveRecords(records_);
  if (errorCount) *errorCount = failures;
  return result;
}
