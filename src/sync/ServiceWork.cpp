/*
 * Carries a command on cards from start to end: the cards are locked, for uploads also claimed
 * against other programs, and handed to a worker with the login information; the worker's end
 * comes back through the delegate methods. Those ends apply the update items to the card list and
 * go through ended, which hands the output to the worker's chain before it announces the
 * operation. Cards reported while a worker still runs gather in earlyCards_ under that worker
 * until finishWithItems takes them out. A file list's watermark is held in its chain until the
 * downloads after it are stored, so that a stopped synchronisation lists those cards again.
 */
#include "sync/ServiceWork.h"

#include <QSet>

#include "app/UserInterface.h"
#include "base/Format.h"
#include "base/JobRunner.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "base/VariantText.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordLocking.h"
#include "records/RecordStore.h"
#include "records/WorkerResult.h"
#include "service/PelluxAccount.h"

namespace {

// A listed file's new status for its card, its flags taken from the card as it is now: the list
// read a copy, which an upload may have marked meanwhile.
QVariantMap statusChanges(const Record& record, const QVariantMap& updated) {
  using P = PelluxFileObject;
  QVariantMap changes = updated.value(record.string(P::key_fileID())).toMap();
  const QVariant status = changes.value(P::key_fileStatus());
  // The status bits are added to the card's present flags and none is cleared here: flags 1 with
  // status bits 2 store 3. A file listed without a status passes nullopt, not an empty string.
  changes.insert(
      P::key_localStatusFlag(),
      qlonglong(record.statusFlags() | PelluxWorker::localStatusFlagWithPelluxFileStatus(
                                           status.isValid() ? std::optional(status.toString()) : std::nullopt)));
  return changes;
}

// Gives an error only when the entry holds exactly a PelluxError. A missing key yields an invalid
// variant, whose type does not match, so it reads as no error.
std::optional<PelluxError> errorIn(const QVariantMap& map, const char* name) {
  const QVariant value = map.value(keyName(name));
  if (value.metaType() == QMetaType::fromType<PelluxError>()) return value.value<PelluxError>();
  return std::nullopt;
}

// A missing key gives an empty list, so callers can unlock or append the result without testing
// for the key first.
RecordList recordsIn(const QVariantMap& map, const char* name) { return map.value(keyName(name)).value<RecordList>(); }

}  // namespace

// The roles, the account and the runner are kept as references, so they must outlive this object.
ServiceWork::ServiceWork(const ControllerRoles& roles, PelluxAccount& account, JobRunner& jobs)
    : ui_(roles.ui),
      preferences_(roles.preferences),
      cards_(roles.cards),
      notices_(roles.notices),
      progress_(roles.progress),
      collaborators_(roles.collaborators),
      account_(account),
      jobs_(jobs) {
  qRegisterMetaType<ServiceOutcome>();
}

// The worker reports its end to this object as its delegate. The endpoints are read from the
// preferences for each new worker, and the name given here is the one operationEnded later
// carries.
PelluxWorkerRef ServiceWork::newWorker(const QString& name, bool askedByWindow) {
  return PelluxWorker::pelluxWorkerWithDelegate(this, jobs_, PelluxClientPreference::serviceEndpoints(preferences_),
                                                name, askedByWindow);
}

// Locks all the cards or none: with five cards and one in use, the four locked are released again
// and the caller gets nullopt. On success the caller owns the locks and must see that the
// operation's end releases them.
std::optional<RecordList> ServiceWork::lockForCommand(const RecordList& records, const char* name, bool askedByWindow) {
  RecordList refused;
  const RecordList locked = cards_.locking().lockRecords(records, &refused);
  const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused);
  if (!problem) return locked;
  // A card in use by another command stops this one; it keeps none of the cards it locked. The
  // notice's origin: the lock error's own code for uploads and re-uploads, 0 for the others.
  cards_.locking().unlockRecords(locked);
  // The name is compared as the untranslated key, so callers pass "Upload" and not its localized
  // text, which is made below for the notice.
  const bool uploads =
      qstrcmp(name, "Upload") == 0 || qstrcmp(name, "PelluxReport") == 0 || qstrcmp(name, "ReUpload") == 0;
  notices_.noticeErrors(QVariant::fromValue(*problem), localized(name), uploads ? problem->code() : 0,
                        noticeTargetFor(askedByWindow));
  return std::nullopt;
}

// The lock keeps other commands of this program away, the claim keeps other programs away; an
// upload needs both. Of three locked cards whose second is claimed elsewhere, the first and third
// are returned still locked, and the second is unlocked and logged. The result may be empty. The
// claims last until uploadFilesFinished releases them.
RecordList ServiceWork::claimUploads(const RecordList& locked) {
  RecordList claimed, elsewhere;
  for (const RecordRef& record : locked)
    (cards_.store().uploadClaims().claim(*record) ? claimed : elsewhere).append(record);
  cards_.locking().unlockRecords(elsewhere);
  for (const RecordRef& record : elsewhere)
    systemLog(formatted(QStringLiteral("%@ is being uploaded by another program; it is left to it."),
                        record->string(PelluxFileObject::key_localFilename())));
  return claimed;
}

// Expects cards that are both locked and claimed. The check against the stored list is asked for
// only when the claim was made just now and the store may be behind the disk; in the other cases
// the cards are sent without it.
void ServiceWork::startUpload(PelluxWorker& worker, const RecordList& claimed, const QVariantMap& login, Claimed when) {
  // Another program may have sent a card and saved it since this one read the list; a card
  // claimed before it was ever saved cannot have been.
  const bool behind = when == Claimed::Now && cards_.store().mayBeBehindDisk();
  worker.startUploadFiles(claimed, login, preferences_, cards_.store(),
                          behind ? PelluxWorker::StoredCheck::First : PelluxWorker::StoredCheck::None);
}

void ServiceWork::uploadLocked(const RecordList& locked, NoticeTarget target, Claimed claimed) {
  const RecordList mine = claimUploads(locked);
  // When other programs hold all the cards, nothing starts and no notice is shown; claimUploads
  // has already unlocked them and logged each one.
  if (mine.isEmpty()) return;
  const PelluxWorkerRef worker = newWorker(localized("Upload"), target == NoticeTarget::Window);
  startUpload(*worker, mine, account_.loginAccountInfo().value_or(QVariantMap()), claimed);
  updatePelluxWorkingStatus(worker);
}

// The card must be locked by the caller. No upload claim is taken here, unlike for a first upload,
// and the worker always counts as asked by the window.
void ServiceWork::reUploadLocked(const RecordRef& record, const QVariantList& wrongFields, bool rework) {
  const PelluxWorkerRef worker = newWorker(localized(rework ? "ReUpload" : "PelluxReport"), true);
  worker->startReUploadFile(record, wrongFields, rework, account_.loginAccountInfo().value_or(QVariantMap()),
                            preferences_, cards_.store());
  updatePelluxWorkingStatus(worker);
}

// The shared start of the commands that need locks but no upload claim. The start function runs
// before this returns and gets an empty map when there is no login information. False means that
// the locking failed, and the notice has then been given.
bool ServiceWork::startOnLockedCards(const RecordList& records, const char* name, bool askedByWindow,
                                     const Start& start) {
  const std::optional<RecordList> locked = lockForCommand(records, name, askedByWindow);
  if (!locked) return false;
  const PelluxWorkerRef worker = newWorker(localized(name), askedByWindow);
  start(*worker, *locked, account_.loginAccountInfo().value_or(QVariantMap()));
  updatePelluxWorkingStatus(worker);
  return true;
}

bool ServiceWork::uploadFiles(const RecordList& records, bool askedByWindow) {
  const std::optional<RecordList> locked = lockForCommand(records, "Upload", askedByWindow);
  if (!locked) return false;
  const RecordList claimed = claimUploads(*locked);
  // Cards left to another program do not stop the rest: with two of five claimed elsewhere, three
  // are uploaded and the result is true. The notice and false come only when no card is left.
  if (claimed.isEmpty()) {
    notices_.noticeErrors(QVariant::fromValue(PelluxError::pelluxErrorWithCode(
                              kPelluxError_Code_UnlockableOnSomeRecords,
                              localized("Another program is uploading these cards; they show uploaded once it is "
                                        "done."))),
                          localized("Upload"), kPelluxError_Code_UnlockableOnSomeRecords,
                          noticeTargetFor(askedByWindow));
    return false;
  }
  const PelluxWorkerRef worker = newWorker(localized("Upload"), askedByWindow);
  startUpload(*worker, claimed, account_.loginAccountInfo().value_or(QVariantMap()), Claimed::Now);
  updatePelluxWorkingStatus(worker);
  return true;
}

bool ServiceWork::getFileList(const std::optional<QString>& filter, bool askedByWindow) {
  // The list call only reads the cards, on copies; its end locks each card it changes.
  const PelluxWorkerRef worker = newWorker(localized("GetFileList"), askedByWindow);
  // The account goes in as an optional and not as an empty map, so a missing login stays
  // distinguishable. As no card is locked first, the method has no failing path and returns true.
  runFileList(worker, filter, cards_.records(), account_.loginAccountInfo());
  updatePelluxWorkingStatus(worker);
  return true;
}

bool ServiceWork::getFilesData(const RecordList& records, bool askedByWindow) {
  return startOnLockedCards(records, "GetFileData", askedByWindow,
                            [this](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
                              worker.startGetFilesData(cards, account, preferences_, cards_.store());
                            });
}

bool ServiceWork::deleteFiles(const RecordList& records, bool askedByWindow) {
  return startOnLockedCards(records, "Delete", askedByWindow,
                            [this](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
                              worker.startDeleteFiles(cards, account, preferences_, cards_.store());
                            });
}

bool ServiceWork::reUploadFile(const RecordRef& record, const QVariantList& wrongFields, bool rework,
                               bool askedByWindow) {
  // The list holds just this card, which is why the start function can use cards.first(). The
  // wrong fields are captured by value, so the function does not depend on the caller's list.
  return startOnLockedCards(
      {record}, rework ? "ReUpload" : "PelluxReport", askedByWindow,
      [this, wrongFields, rework](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
        worker.startReUploadFile(cards.first(), wrongFields, rework, account, preferences_, cards_.store());
      });
}

// ---- the ends of the operations ----

void ServiceWork::cardFinished(const PelluxWorkerRef& worker, const QVariantMap& item) {
  // The first card of a worker creates its entry, whose timer is not valid yet, so that card is
  // stored at once. With cards at 0, 300 and 1100 ms, the first is stored alone, the second waits,
  // and the third stores both. Cards still pending at the end are stored by finishWithItems.
  EarlyCards& early = earlyCards_[worker.get()];
  early.pending.append(item);
  // Stored a second at a time: a long batch does not write the card list once a card, and what a
  // stop loses of that second the next synchronisation makes good (the service holds the upload,
  // and lists the download again).
  if (!early.sinceStored.isValid() || early.sinceStored.elapsed() >= kEarlyCardsStoredEveryMs)
    storeEarlyCards(*worker, early);
}

void ServiceWork::storeEarlyCards(const PelluxWorker& worker, EarlyCards& early) {
  int failed = 0;
  QList<PelluxError> errors;
  // The pending list is emptied as it is handed over, so no item is applied a second time by the
  // next call. The timer restarts after the update, so the second is counted from the end of the
  // storing.
  early.applied += cards_.updateRecords(std::exchange(early.pending, {}), worker.name(), &failed, &errors);
  early.sinceStored.start();
}

// The common end of uploads, downloads, deletes and re-uploads. Whether the result has the updated
// records key, even with an empty list, decides if the operation ran; without it the error is read
// instead and the chain gets no output.
void ServiceWork::finishWithItems(const PelluxWorkerRef& worker, const QVariantMap& result, const char* function) {
  std::optional<PelluxError> error;
  std::optional<RecordList> lastResult;
  const QVariantList items = result.value(keyName(kPelluxWorkerResult_Key_updatedRecords)).toList();
  // Taking the entry out of the hash matters because its key is an address: a later worker at the
  // same address must not find these cards. What is still pending is stored before the applied
  // cards are read, so they are part of the output.
  EarlyCards early = earlyCards_.take(worker.get());
  if (!early.pending.isEmpty()) storeEarlyCards(*worker, early);
  const RecordList applied = early.applied;
  if (result.contains(keyName(kPelluxWorkerResult_Key_updatedRecords))) {
    // Items marked as applied were stored while the worker ran and are left out here. With ten
    // items, seven of them marked, three are updated now; if one of those fails, the error counts
    // one failure out of ten, the size of the whole operation.
    QVariantList rest;
    for (const QVariant& item : items)
      if (!item.toMap().value(keyName(kPelluxWorkerResult_Key_updatedRecords_applied)).toBool()) rest.append(item);
    int failed = 0;
    QList<PelluxError> errors;
    lastResult = applied + cards_.updateRecords(rest, localized(function), &failed, &errors);
    if (failed > 0) error = PelluxError::pelluxErrorFailedOnSomeRecords(failed, items.size(), errors);
  } else {
    error = errorIn(result, kPelluxWorkerResult_Key_error);
  }
  // Unlocked before ended, which may start the chain's next step, and that step may need to lock
  // the same cards.
  cards_.locking().unlockRecords(recordsIn(result, kPelluxWorkerResult_Key_originalRecords));
  ended(worker, items, lastResult, error);
}

void ServiceWork::uploadFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  // The cards are collected from the update items as well as from the original records, so that
  // claims are released whether the upload ran or not.
  RecordList cards;
  for (const QVariant& item : result.value(keyName(kPelluxWorkerResult_Key_updatedRecords)).toList())
    cards.append(item.toMap().value(keyName(kPelluxWorkerResult_Key_updatedRecords_source)).value<RecordRef>());
  cards += recordsIn(result, kPelluxWorkerResult_Key_originalRecords);  // an upload that could not run
  finishWithItems(worker, result, "Upload");
  // Let go once their outcome is on disk: a program that claims one next reads it uploaded.
  RecordStore& store = cards_.store();
  // The function captures the store and its own list of cards, not this object; the list's
  // references keep the cards alive until the writes are done.
  store.afterWrites([&store, cards] {
    for (const RecordRef& card : cards) store.uploadClaims().release(*card);
  });
}

void ServiceWork::getFilesDataFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  // The listed cards are stored: the next list may begin where this one ended. A card whose
  // download failed keeps its mark of being read and is downloaded by the next synchronisation;
  // a download that could not run at all keeps the list where it was. (Dropped before the chain
  // goes on: its end stores what it still holds.)
  const std::shared_ptr<SyncChain> chain = chainOf(worker);
  const bool couldNotRun = result.contains(keyName(kPelluxWorkerResult_Key_error));
  if (chain && couldNotRun) chain->pendingWatermark.reset();
  finishWithItems(worker, result, "GetFileData");
  // Works on the chain pointer fetched before finishWithItems, which may already have run the
  // chain to its end. If the watermark has been stored by then, the commit finds none and does
  // nothing.
  if (chain && !couldNotRun) commitListWatermark(*chain);
}

void ServiceWork::deleteFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  finishWithItems(worker, result, "Delete");
}

void ServiceWork::reUploadFileFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  finishWithItems(worker, result, "ReUpload");
}

// Makes cards for files the program does not know, applies the listed statuses when a filter was
// given, and chooses the cards the next step gets. The presence of the filter matters, not just
// its text: without one the found cards are handed on with no status change.
void ServiceWork::getFileListFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  using P = PelluxFileObject;
  const QVariantMap target = result.value(keyName(kPelluxWorkerResult_Key_targetAccount)).toMap();
  const std::optional<QString> filter =
      result.contains(keyName(kPelluxWorkerResult_Key_recordList_filter))
          ? std::optional<QString>(result.value(keyName(kPelluxWorkerResult_Key_recordList_filter)).toString())
          : std::nullopt;
  std::optional<PelluxError> error;
  std::optional<RecordList> lastResult;
  QVariantList items;
  bool statusesLeft = false;
  if (!result.contains(keyName(kPelluxWorkerResult_Key_recordList))) {
    error = errorIn(result, kPelluxWorkerResult_Key_error);
  } else {
    RecordList found = recordsIn(result, kPelluxWorkerResult_Key_recordList);
    const QStringList unknown = result.value(keyName(kPelluxWorkerResult_Key_unknownRecordIdList)).toStringList();
    if (!unknown.isEmpty() &&
        !preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_IgnoreItemOnOnlyPellux))) {
      // Unknown to the cards the list was given; a card another program added meanwhile (merged in
      // since) is not made a second time.
      QSet<QString> known;
      for (const RecordRef& record : cards_.records()) known.insert(record->string(P::key_fileID()));
      RecordList created;
      for (const QString& fileID : unknown)
        if (!known.contains(fileID))
          created.append(P::recordWithFileID(fileID, target.value(keyName(kPelluxProtocolParameter_aid)).toString()));
      // The new cards join the list and the found cards before the statuses are applied, so a new
      // card receives its status in the same pass.
      cards_.addRecords(created);
      found.append(created);
    }
    lastResult = found;
    if (filter) {
      const QVariantMap updated = result.value(keyName(kPelluxWorkerResult_Key_updated)).toMap();
      for (const RecordRef& record : found) {
        if (!updated.contains(record->string(P::key_fileID()))) continue;
        if (cards_.locking().lockRecord(record))
          items.append(RecordBatchUpdate::updateItem(record, statusChanges(*record, updated)));
        else
          statusesLeft = true;  // in use by another command: listed again next time
      }
      int failed = 0;
      QList<PelluxError> errors;
      const RecordList changed = cards_.updateRecords(items, localized("GetFileList"), &failed, &errors);
      if (failed > 0) error = PelluxError::pelluxErrorFailedOnSomeRecords(failed, items.size(), errors);
      // The output depends on the filter. If 50 cards are found and 3 get a new status, the filter
      // for all files including removed ones hands on the 50, any other filter the 3.
      if (*filter != QLatin1String(kPelluxProtocolParameter_StatusFilter_all_with_removed)) lastResult = changed;
    }
  }
  if (lastResult && filter && *filter == QLatin1String(kPelluxProtocolParameter_StatusFilter_all_with_removed) &&
      chainOf(worker))
    lastResult->append(downloadsLeftOver(target, *lastResult));
  // If a card's status could not be applied, the watermark is not taken, so the next list still
  // covers that card. This has to come before ended, which may run the chain on to the download
  // that commits the watermark, or to its end.
  if (!statusesLeft) takeListWatermark(worker, result);
  ended(worker, items, lastResult, error);
}

RecordList ServiceWork::downloadsLeftOver(const QVariantMap& target, const RecordList& listed) const {
  using P = PelluxFileObject;
  // Cards an earlier synchronisation found read whose fields never arrived (it was stopped during
  // its downloads) are downloaded with the cards listed now. Only this account's: another
  // account's card would fail every time.
  const QString account = target.value(keyName(kPelluxProtocolParameter_aid)).toString();
  // Listed cards are recognised by the address of their record, so one that is already in the
  // output is not added twice.
  QSet<const Record*> known;
  for (const RecordRef& record : listed) known.insert(record.get());
  RecordList left;
  // The mask looks at four flags and wants exactly two of them: uploaded and digitized set,
  // downloaded and deleted clear. Uploaded, digitized and downloaded together fail the test, while
  // other flags make no difference. A card without an account ID counts as this account's.
  for (const RecordRef& record : cards_.records())
    if ((record->statusFlags() & (StatusFlagUploaded | StatusFlagDigitized | StatusFlagDownloaded |
                                  StatusFlagDeleted)) == (StatusFlagUploaded | StatusFlagDigitized) &&
        (record->string(P::key_accountID()).isEmpty() || record->string(P::key_accountID()) == account) &&
        !known.contains(record.get()))
      left.append(record);
  return left;
}

void ServiceWork::takeListWatermark(const PelluxWorkerRef& worker, const QVariantMap& result) {
  if (!result.contains(keyName(kPelluxWorkerResult_Key_updatedAccount))) return;
  const QVariantMap entries = result.value(keyName(kPelluxWorkerResult_Key_updatedAccount)).toMap();
  const QString mail = result.value(keyName(kPelluxWorkerResult_Key_targetAccount))
                           .toMap()
                           .value(keyName(kPelluxProtocolParameter_mailaddress))
                           .toString();
  const std::shared_ptr<SyncChain> chain = chainOf(worker);
  // Outside a chain no download follows that the watermark would have to wait for, so it is merged
  // at once. In a chain it is kept with its mail address, so that the later merge still names the
  // account that was listed.
  if (!chain) return account_.mergeAccountEntries(entries, mail);
  chain->pendingWatermark = entries;
  chain->pendingWatermarkMail = mail;
}

void ServiceWork::commitListWatermark(SyncChain& chain) {
  // The exchange empties the held entries before merging, so a second call for the same chain does
  // nothing.
  if (const std::optional<QVariantMap> entries = std::exchange(chain.pendingWatermark, std::nullopt))
    account_.mergeAccountEntries(*entries, chain.pendingWatermarkMail);
}

void ServiceWork::ended(const PelluxWorkerRef& worker, const QVariantList& items,
                        const std::optional<RecordList>& cards, const std::optional<PelluxError>& error) {
  // The next step starts first, so that the running count below already includes it. Receivers of
  // the signal get an empty list both for no output and for an output without cards; the error
  // field is separate.
  invokeNextJobOnWorker(worker, cards, error);
  progress_.setPelluxWorking(jobs_.running() > 0);
  emit operationEnded({worker->name(), items, cards.value_or(RecordList()), error});
}

void ServiceWork::checkAccountFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  // An account check has no cards to hand on, so the chain gets only the error, if there is one.
  // Unlike the card operations it does not emit operationEnded.
  invokeNextJobOnWorker(worker, std::nullopt, account_.takeAccountCheck(result));
  progress_.setPelluxWorking(jobs_.running() > 0);
}
