#include "sync/ServiceCommands.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "app/ControllerRoles.h"
#include "app/UserInterface.h"
#include "base/JobRunner.h"
#include "base/Localization.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordLocking.h"
#include "records/RecordStore.h"
#include "records/WorkerResult.h"
#include "service/PelluxAccount.h"
#include "sync/PelluxWorkerJobObject.h"

namespace {

// A listed file's new status for its card, its flags taken from the card as it is now: the list
// read a copy, which an upload may have marked meanwhile.
QVariantMap statusChanges(const Record& record, const QVariantMap& updated) {
  using P = PelluxFileObject;
  QVariantMap changes = updated.value(record.string(P::key_fileID())).toMap();
  const QVariant status = changes.value(P::key_fileStatus());
  changes.insert(
      P::key_localStatusFlag(),
      qlonglong(record.statusFlags() | PelluxWorker::localStatusFlagWithPelluxFileStatus(
                                           status.isValid() ? std::optional(status.toString()) : std::nullopt)));
  return changes;
}

QString text(const char* english) { return localized(QLatin1String(english)); }
QString key(const char* name) { return QLatin1String(name); }

std::optional<PelluxError> errorIn(const QVariantMap& map, const char* name) {
  const QVariant value = map.value(key(name));
  if (value.metaType() == QMetaType::fromType<PelluxError>()) return value.value<PelluxError>();
  return std::nullopt;
}

RecordList recordsIn(const QVariantMap& map, const char* name) { return map.value(key(name)).value<RecordList>(); }

}  // namespace

ServiceCommands::ServiceCommands(const ControllerRoles& roles, PelluxAccount& account, JobRunner& jobs)
    : ui_(roles.ui),
      preferences_(roles.preferences),
      cards_(roles.cards),
      notices_(roles.notices),
      progress_(roles.progress),
      accountState_(roles.account),
      collaborators_(roles.collaborators),
      account_(account),
      jobs_(jobs) {
  qRegisterMetaType<ServiceOutcome>();
  // A successful log-in starts polling when the settings ask for it.
  connect(&account_, &PelluxAccount::loggedIn, this, [this] { startOrStopPelluxPollingIfNeededWithFireNow(true); });
}

PelluxWorkerRef ServiceCommands::newWorker(const char* name, bool askedByWindow) {
  return PelluxWorker::pelluxWorkerWithDelegate(this, jobs_, PelluxClientPreference::serviceEndpoints(preferences_),
                                                text(name), askedByWindow);
}

std::optional<RecordList> ServiceCommands::lockForCommand(const RecordList& records, const char* name,
                                                          bool askedByWindow) {
  RecordList refused;
  const RecordList locked = cards_.locking().lockRecords(records, &refused);
  const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused);
  if (!problem) return locked;
  // A card in use by another command stops this one; it keeps none of the cards it locked. The
  // notice's origin: the lock error's own code for uploads and re-uploads, 0 for the others.
  cards_.locking().unlockRecords(locked);
  const bool uploads =
      qstrcmp(name, "Upload") == 0 || qstrcmp(name, "PelluxReport") == 0 || qstrcmp(name, "ReUpload") == 0;
  notices_.noticeErrors(QVariant::fromValue(*problem), text(name), uploads ? problem->code() : 0,
                        noticeTargetFor(askedByWindow));
  return std::nullopt;
}

void ServiceCommands::uploadNewRecord(const RecordRef& record, NoticeTarget target) {
  const PelluxWorkerRef worker = newWorker("Upload", target == NoticeTarget::Window);
  worker->startUploadFiles({record}, account_.loginAccountInfo().value_or(QVariantMap()), preferences_, cards_.store());
  updatePelluxWorkingStatus(worker);
}

bool ServiceCommands::startOnLockedCards(const RecordList& records, const char* name, bool askedByWindow,
                                         const Start& start) {
  const std::optional<RecordList> locked = lockForCommand(records, name, askedByWindow);
  if (!locked) return false;
  const PelluxWorkerRef worker = newWorker(name, askedByWindow);
  start(*worker, *locked, account_.loginAccountInfo().value_or(QVariantMap()));
  updatePelluxWorkingStatus(worker);
  return true;
}

bool ServiceCommands::uploadFiles(const RecordList& records, bool askedByWindow) {
  return startOnLockedCards(records, "Upload", askedByWindow,
                            [this](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
                              worker.startUploadFiles(cards, account, preferences_, cards_.store());
                            });
}

bool ServiceCommands::getFileList(const std::optional<QString>& filter, bool askedByWindow) {
  // The list call only reads the cards, on copies; its end locks each card it changes.
  const PelluxWorkerRef worker = newWorker("GetFileList", askedByWindow);
  runFileList(worker, filter, cards_.records(), account_.loginAccountInfo());
  updatePelluxWorkingStatus(worker);
  return true;
}

bool ServiceCommands::getFilesData(const RecordList& records, bool askedByWindow) {
  return startOnLockedCards(records, "GetFileData", askedByWindow,
                            [this](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
                              worker.startGetFilesData(cards, account, preferences_, cards_.store());
                            });
}

bool ServiceCommands::deleteFiles(const RecordList& records, bool askedByWindow) {
  return startOnLockedCards(records, "Delete", askedByWindow,
                            [this](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
                              worker.startDeleteFiles(cards, account, preferences_, cards_.store());
                            });
}

bool ServiceCommands::reUploadFile(const RecordRef& record, const QVariantList& wrongFields, bool rework,
                                   bool askedByWindow) {
  return startOnLockedCards(
      {record}, rework ? "ReUpload" : "PelluxReport", askedByWindow,
      [this, wrongFields, rework](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
        worker.startReUploadFile(cards.first(), wrongFields, rework, account, preferences_, cards_.store());
      });
}

// ---- the ends of the operations ----

void ServiceCommands::cardFinished(const PelluxWorkerRef& worker, const QVariantMap& item) {
  EarlyCards& early = earlyCards_[worker.get()];
  early.pending.append(item);
  // Stored a second at a time: a long batch does not write the card list once a card, and what a
  // stop loses of that second the next synchronisation makes good (the service holds the upload,
  // and lists the download again).
  if (!early.sinceStored.isValid() || early.sinceStored.elapsed() >= kEarlyCardsStoredEveryMs)
    storeEarlyCards(*worker, early);
}

void ServiceCommands::storeEarlyCards(const PelluxWorker& worker, EarlyCards& early) {
  int failed = 0;
  QList<PelluxError> errors;
  early.applied += cards_.updateRecords(std::exchange(early.pending, {}), worker.name(), &failed, &errors);
  early.sinceStored.start();
}

void ServiceCommands::finishWithItems(const PelluxWorkerRef& worker, const QVariantMap& result, const char* function) {
  std::optional<PelluxError> error;
  std::optional<RecordList> lastResult;
  const QVariantList items = result.value(key(kPelluxWorkerResult_Key_updatedRecords)).toList();
  EarlyCards early = earlyCards_.take(worker.get());
  if (!early.pending.isEmpty()) storeEarlyCards(*worker, early);
  const RecordList applied = early.applied;
  if (result.contains(key(kPelluxWorkerResult_Key_updatedRecords))) {
    QVariantList rest;
    for (const QVariant& item : items)
      if (!item.toMap().value(key(kPelluxWorkerResult_Key_updatedRecords_applied)).toBool()) rest.append(item);
    int failed = 0;
    QList<PelluxError> errors;
    lastResult = applied + cards_.updateRecords(rest, text(function), &failed, &errors);
    if (failed > 0) error = PelluxError::pelluxErrorFailedOnSomeRecords(failed, items.size(), errors);
  } else {
    error = errorIn(result, kPelluxWorkerResult_Key_error);
  }
  cards_.locking().unlockRecords(recordsIn(result, kPelluxWorkerResult_Key_originalRecords));
  ended(worker, items, lastResult, error);
}

void ServiceCommands::uploadFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  finishWithItems(worker, result, "Upload");
}

void ServiceCommands::getFilesDataFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  const PelluxWorkerJobContextRef context = PelluxWorkerJobObject::jobContextOf(worker->context());
  finishWithItems(worker, result, "GetFileData");
  if (!context) return;
  // The listed cards are stored: the next list may begin where this one ended. A card whose
  // download failed keeps its mark of being read and is downloaded by the next synchronisation;
  // a download that could not run at all keeps the list where it was.
  if (result.contains(key(kPelluxWorkerResult_Key_error)))
    context->pendingWatermark.reset();
  else
    commitListWatermark(*context);
}

void ServiceCommands::deleteFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  finishWithItems(worker, result, "Delete");
}

void ServiceCommands::reUploadFileFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  finishWithItems(worker, result, "ReUpload");
}

void ServiceCommands::getFileListFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  using P = PelluxFileObject;
  const QVariantMap target = result.value(key(kPelluxWorkerResult_Key_targetAccount)).toMap();
  const std::optional<QString> filter =
      result.contains(key(kPelluxWorkerResult_Key_recordList_filter))
          ? std::optional<QString>(result.value(key(kPelluxWorkerResult_Key_recordList_filter)).toString())
          : std::nullopt;
  std::optional<PelluxError> error;
  std::optional<RecordList> lastResult;
  QVariantList items;
  bool statusesLeft = false;
  if (!result.contains(key(kPelluxWorkerResult_Key_recordList))) {
    error = errorIn(result, kPelluxWorkerResult_Key_error);
  } else {
    RecordList found = recordsIn(result, kPelluxWorkerResult_Key_recordList);
    const QStringList unknown = result.value(key(kPelluxWorkerResult_Key_unknownRecordIdList)).toStringList();
    if (!unknown.isEmpty() &&
        !preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_IgnoreItemOnOnlyPellux))) {
      // Unknown to the cards the list was given; a card another program added meanwhile (merged in
      // since) is not made a second time.
      QSet<QString> known;
      for (const RecordRef& record : cards_.records()) known.insert(record->string(P::key_fileID()));
      RecordList created;
      for (const QString& fileID : unknown)
        if (!known.contains(fileID))
          created.append(P::recordWithFileID(fileID, target.value(key(kPelluxProtocolParameter_aid)).toString()));
      cards_.addRecords(created);
      found.append(created);
    }
    lastResult = found;
    if (filter) {
      const QVariantMap updated = result.value(key(kPelluxWorkerResult_Key_updated)).toMap();
      for (const RecordRef& record : found) {
        if (!updated.contains(record->string(P::key_fileID()))) continue;
        if (cards_.locking().lockRecord(record))
          items.append(RecordBatchUpdate::updateItem(record, statusChanges(*record, updated)));
        else
          statusesLeft = true;  // in use by another command: listed again next time
      }
      int failed = 0;
      QList<PelluxError> errors;
      const RecordList changed = cards_.updateRecords(items, text("GetFileList"), &failed, &errors);
      if (failed > 0) error = PelluxError::pelluxErrorFailedOnSomeRecords(failed, items.size(), errors);
      if (*filter != QLatin1String(kPelluxProtocolParameter_StatusFilter_all_with_removed)) lastResult = changed;
    }
  }
  if (lastResult && filter && *filter == QLatin1String(kPelluxProtocolParameter_StatusFilter_all_with_removed) &&
      PelluxWorkerJobObject::jobContextOf(worker->context())) {
    // Cards an earlier synchronisation found read whose fields never arrived (it was stopped
    // during its downloads) are downloaded with the cards listed now.
    // Only this account's: another account's card would fail every time.
    const QString account = target.value(key(kPelluxProtocolParameter_aid)).toString();
    QSet<const Record*> listed;
    for (const RecordRef& record : *lastResult) listed.insert(record.get());
    for (const RecordRef& record : cards_.records())
      if ((record->statusFlags() & (StatusFlagUploaded | StatusFlagDigitized | StatusFlagDownloaded |
                                    StatusFlagDeleted)) == (StatusFlagUploaded | StatusFlagDigitized) &&
          (record->string(P::key_accountID()).isEmpty() || record->string(P::key_accountID()) == account) &&
          !listed.contains(record.get()))
        lastResult->append(record);
  }
  if (!statusesLeft) takeListWatermark(worker, result);
  ended(worker, items, lastResult, error);
}

void ServiceCommands::takeListWatermark(const PelluxWorkerRef& worker, const QVariantMap& result) {
  if (!result.contains(key(kPelluxWorkerResult_Key_updatedAccount))) return;
  const QVariantMap entries = result.value(key(kPelluxWorkerResult_Key_updatedAccount)).toMap();
  const QString mail = result.value(key(kPelluxWorkerResult_Key_targetAccount))
                           .toMap()
                           .value(key(kPelluxProtocolParameter_mailaddress))
                           .toString();
  const PelluxWorkerJobContextRef context = PelluxWorkerJobObject::jobContextOf(worker->context());
  if (!context) return account_.mergeAccountEntries(entries, mail);
  context->pendingWatermark = entries;
  context->pendingWatermarkMail = mail;
}

void ServiceCommands::commitListWatermark(PelluxWorkerJobContext& context) {
  if (const std::optional<QVariantMap> entries = std::exchange(context.pendingWatermark, std::nullopt))
    account_.mergeAccountEntries(*entries, context.pendingWatermarkMail);
}

void ServiceCommands::ended(const PelluxWorkerRef& worker, const QVariantList& items,
                            const std::optional<RecordList>& cards, const std::optional<PelluxError>& error) {
  invokeNextJobOnWorker(worker, cards, error);
  progress_.setPelluxWorking(jobs_.running() > 0);
  emit operationEnded({worker->name(), items, cards.value_or(RecordList()), error});
}

void ServiceCommands::checkAccountFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  invokeNextJobOnWorker(worker, std::nullopt, account_.takeAccountCheck(result));
  progress_.setPelluxWorking(jobs_.running() > 0);
}

// ---- the window's commands ----

void ServiceCommands::uploadFileHit(OptionalSender sender) { uploadFiles(ui_.selectedRecords(), sender.has_value()); }

void ServiceCommands::getFileIDListHit(OptionalSender sender) {
  std::optional<QString> filter;
  for (const auto& [tag, status] : kFileListFilterTags)
    if (sender && sender->tag == tag) filter = QLatin1String(status);
  getFileList(filter, sender.has_value());
}

void ServiceCommands::getFileDataHit(OptionalSender sender) { getFilesData(ui_.selectedRecords(), sender.has_value()); }

void ServiceCommands::deleteFileHit(OptionalSender sender) { deleteFiles(ui_.selectedRecords(), sender.has_value()); }

QVariantMap ServiceCommands::cancelUploading(const RecordList& records) {
  QVariantList items;
  for (const RecordRef& record : records) {
    const quint32 flags = record->statusFlags();
    if (!(flags & StatusFlagUploading))
      items.append(RecordBatchUpdate::failureItem(
          record, PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, text("Not uploading."))));
    else if (flags & StatusFlagUploaded)
      items.append(RecordBatchUpdate::failureItem(
          record, PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, text("Already uploaded."))));
    else
      items.append(RecordBatchUpdate::updateItem(
          record,
          QVariantMap{{PelluxFileObject::key_localStatusFlag(), qlonglong(flags & ~quint32(StatusFlagUploading))}}));
  }
  return {{key(kPelluxWorkerResult_Key_updatedRecords), items}};
}

void ServiceCommands::cancelUploadingHit(OptionalSender sender) {
  const char* name = "Cancel PELLUX Uploading";
  RecordList refused;
  const RecordList locked = cards_.locking().lockRecords(ui_.selectedRecords(), &refused);
  if (const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused)) {
    cards_.locking().unlockRecords(locked);
    notices_.noticeErrors(QVariant::fromValue(*problem), text(name), 0, noticeTargetFor(sender.has_value()));
    return;
  }
  const QVariantList items = cancelUploading(locked).value(key(kPelluxWorkerResult_Key_updatedRecords)).toList();
  int failed = 0;
  QList<PelluxError> errors;
  cards_.updateRecords(items, text(name), &failed, &errors);
  const std::optional<PelluxError> error =
      failed > 0 ? PelluxError::pelluxErrorFailedOnSomeRecords(failed, items.size(), errors) : std::nullopt;
  notices_.noticeErrors(error ? QVariant::fromValue(*error) : QVariant(), text(name), kPelluxError_Code_FileAccess,
                        noticeTargetFor(sender.has_value()));
}

void ServiceCommands::synchronizePelluxHit(OptionalSender sender) {
  if (!accountState_.hasPelluxAccount()) return;
  if (sender && sender->tag == kFullSynchronizationTag) account_.clearLastUpdateTime();
  synchronizeOnPellux(sender.has_value());
}

void ServiceCommands::togglePelluxPollingHit(OptionalSender) {
  if (pelluxTimer_)
    stopPelluxPolling();
  else
    startPelluxPollingWithFireNow(true);
}

void ServiceCommands::resetLastUpdateTimeForGetFileIDListHit(OptionalSender) { account_.clearLastUpdateTime(); }

void ServiceCommands::ignoreFileStatusErrorHit(OptionalSender sender) {
  PelluxWorker::setIgnoreFileStatusError(sender && sender->tag == kIgnoreFileStatusErrorTag);
}

void ServiceCommands::reUploadFileHit(OptionalSender sender) {
  const char* name = "ReUpload";
  const bool rework = sender && sender->tag == kReworkTag;
  const RecordList selected = ui_.selectedRecords();
  if (selected.size() != 1) {
    notices_.noticeErrors(QVariant::fromValue(PelluxError::pelluxErrorNoTargetRecord()), text(name),
                          kPelluxError_Code_NoTargetRecord, noticeTargetFor(sender.has_value()));
    return;
  }
  const std::optional<RecordList> locked = lockForCommand(selected, name, sender.has_value());
  if (!locked) return;
  const RecordRef record = locked->first();
  // The card stays locked while the sheet is open, and then until the worker has finished.
  ui_.showReUploadSheet([this, record, rework](const std::optional<QList<int>>& wrongFields) {
    if (!wrongFields || wrongFields->isEmpty()) {
      if (wrongFields)
        ui_.runAlert(
            {text("No field selected"), text("Please select one or more errord field and try again."), {}, {}, {}});
      cards_.locking().unlockRecord(record);
      return;
    }
    QVariantList fields;
    for (int type : *wrongFields) fields.append(type);
    const PelluxWorkerRef worker = newWorker(rework ? "ReUpload" : "PelluxReport", true);
    worker->startReUploadFile(record, fields, rework, account_.loginAccountInfo().value_or(QVariantMap()), preferences_,
                              cards_.store());
    updatePelluxWorkingStatus(worker);
  });
}
