/*
 * Keeps a list of held locks, each a record with the image path it had when it was locked.
 * lockRecord and unlockRecord work out the path first and then search and change the list under
 * the mutex, so that both are one step for other threads. checkLockResult turns the outcome of
 * lockRecords into an error or none.
 */
#include "records/RecordLocking.h"

#include "records/RecordStore.h"

qsizetype RecordLocking::findLocked(const RecordRef& record, const std::optional<QString>& imagePath) const {
  for (qsizetype i = 0; i < locks_.size(); ++i) {
    const Lock& lock = locks_[i];
    // Paths count only when the asking record has one, so two records without an image are not
    // taken for the same card.
    if (lock.record == record || (imagePath && lock.imagePath == imagePath)) return i;
  }
  return -1;
}

bool RecordLocking::lockRecord(const RecordRef& record) {
  const std::optional<QString> imagePath = store_.imagePathWithRecord(*record);
  std::lock_guard guard(mutex_);
  if (findLocked(record, imagePath) >= 0) return false;
  locks_.append({record, imagePath});
  return true;
}

bool RecordLocking::unlockRecord(const RecordRef& record) {
  const std::optional<QString> imagePath = store_.imagePathWithRecord(*record);
  std::lock_guard guard(mutex_);
  const qsizetype index = findLocked(record, imagePath);
  if (index < 0) return false;
  locks_.removeAt(index);
  return true;
}

// Each record is locked on its own, not the list as a whole: a record that appears twice is locked
// once and then refused.
RecordList RecordLocking::lockRecords(const RecordList& records, RecordList* failed) {
  RecordList locked;
  for (const RecordRef& record : records) {
    if (lockRecord(record))
      locked.append(record);
    else if (failed)
      failed->append(record);
  }
  return locked;
}

void RecordLocking::unlockRecords(const RecordList& records) {
  for (const RecordRef& record : records) unlockRecord(record);
}

bool RecordLocking::isLocked(const RecordRef& record) const {
  const std::optional<QString> imagePath = store_.imagePathWithRecord(*record);
  std::lock_guard guard(mutex_);
  return findLocked(record, imagePath) >= 0;
}

RecordList RecordLocking::lockedRecords() const {
  std::lock_guard guard(mutex_);
  RecordList records;
  for (const Lock& lock : locks_) records.append(lock.record);
  return records;
}

std::optional<PelluxError> RecordLocking::checkLockResult(const RecordList& locked, const RecordList* failed) {
  const qsizetype refused = failed ? failed->size() : 0;
  // Refusals are judged first: 2 locked and 1 refused are reported as 1 of 3.
  if (refused > 0) return PelluxError::pelluxErrorUnlockableOnSomeRecords(refused, locked.size() + refused);
  if (locked.isEmpty()) return PelluxError::pelluxErrorNoTargetRecord();
  return std::nullopt;
}
