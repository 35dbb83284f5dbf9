#include "sync/ServiceCommands.h"

#include "app/ControllerContext.h"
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

namespace {

QString text(const char* english) { return localized(QLatin1String(english)); }
QString key(const char* name) { return QLatin1String(name); }

std::optional<PelluxError> errorIn(const QVariantMap& map, const char* name) {
  const QVariant value = map.value(key(name));
  if (value.metaType() == QMetaType::fromType<PelluxError>()) return value.value<PelluxError>();
  return std::nullopt;
}

RecordList recordsIn(const QVariantMap& map, const char* name) { return map.value(key(name)).value<RecordList>(); }

}  // namespace

ServiceCommands::ServiceCommands(ControllerContext& app, PelluxAccount& account, JobRunner& jobs)
    : app_(app), account_(account), jobs_(jobs) {
  qRegisterMetaType<ServiceOutcome>();
}

PelluxWorkerRef ServiceCommands::newWorker(const char* name, bool askedByWindow) {
  return PelluxWorker::pelluxWorkerWithDelegate(
      this, jobs_, PelluxClientPreference::serviceEndpoints(app_.preferences()), text(name), askedByWindow);
}

std::optional<RecordList> ServiceCommands::lockForCommand(const RecordList& records, const char* name,
                                                          bool askedByWindow) {
  RecordList refused;
  const RecordList locked = app_.locking().lockRecords(records, &refused);
  const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused);
  if (!problem) return locked;
  // A card in use by another command stops this one; it keeps none of the cards it locked. The
  // notice's origin: the lock error's own code for uploads and re-uploads, 0 for the others.
  app_.locking().unlockRecords(locked);
  const bool uploads =
      qstrcmp(name, "Upload") == 0 || qstrcmp(name, "PelluxReport") == 0 || qstrcmp(name, "ReUpload") == 0;
  app_.noticeErrors(QVariant::fromValue(*problem), text(name), uploads ? problem->code() : 0,
                    noticeTargetFor(askedByWindow));
  return std::nullopt;
}

void ServiceCommands::uploadNewRecord(const RecordRef& record, NoticeTarget target) {
  newWorker("Upload", target == NoticeTarget::Window)
      ->startUploadFiles({record}, account_.loginAccountInfo().value_or(QVariantMap()), app_.preferences(),
                         app_.store());
  app_.setPelluxWorking(true);
}

bool ServiceCommands::startOnLockedCards(const RecordList& records, const char* name, bool askedByWindow,
                                         const Start& start) {
  const std::optional<RecordList> locked = lockForCommand(records, name, askedByWindow);
  if (!locked) return false;
  start(*newWorker(name, askedByWindow), *locked, account_.loginAccountInfo().value_or(QVariantMap()));
  app_.setPelluxWorking(true);
  return true;
}

bool ServiceCommands::uploadFiles(const RecordList& records, bool askedByWindow) {
  return startOnLockedCards(records, "Upload", askedByWindow,
                            [this](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
                              worker.startUploadFiles(cards, account, app_.preferences(), app_.store());
                            });
}

bool ServiceCommands::getFileList(const std::optional<QString>& filter, bool askedByWindow) {
  // The list call only reads the cards, on copies; its end locks each card it changes.
  newWorker("GetFileList", askedByWindow)
      ->startGetFileList(account_.loginAccountInfo().value_or(QVariantMap()), filter, app_.records(),
                         app_.preferences(), app_.store());
  app_.setPelluxWorking(true);
  return true;
}

bool ServiceCommands::getFilesData(const RecordList& records, bool askedByWindow) {
  return startOnLockedCards(records, "GetFileData", askedByWindow,
                            [this](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
                              worker.startGetFilesData(cards, account, app_.preferences(), app_.store());
                            });
}

bool ServiceCommands::deleteFiles(const RecordList& records, bool askedByWindow) {
  return startOnLockedCards(records, "Delete", askedByWindow,
                            [this](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
                              worker.startDeleteFiles(cards, account, app_.preferences(), app_.store());
                            });
}

bool ServiceCommands::reUploadFile(const RecordRef& record, const QVariantList& wrongFields, bool rework,
                                   bool askedByWindow) {
  return startOnLockedCards(
      {record}, rework ? "ReUpload" : "PelluxReport", askedByWindow,
      [this, wrongFields, rework](PelluxWorker& worker, const RecordList& cards, const QVariantMap& account) {
        worker.startReUploadFile(cards.first(), wrongFields, rework, account, app_.preferences(), app_.store());
      });
}

// ---- the ends of the operations ----

void ServiceCommands::finishWithItems(const PelluxWorkerRef& worker, const QVariantMap& result, const char* function) {
  std::optional<PelluxError> error;
  std::optional<RecordList> lastResult;
  const QVariantList items = result.value(key(kPelluxWorkerResult_Key_updatedRecords)).toList();
  if (result.contains(key(kPelluxWorkerResult_Key_updatedRecords))) {
    int failed = 0;
    QList<PelluxError> errors;
    lastResult = app_.updateRecords(items, text(function), &failed, &errors);
    if (failed > 0) error = PelluxError::pelluxErrorFailedOnSomeRecords(failed, items.size(), errors);
  } else {
    error = errorIn(result, kPelluxWorkerResult_Key_error);
  }
  app_.locking().unlockRecords(recordsIn(result, kPelluxWorkerResult_Key_originalRecords));
  ended(worker, items, lastResult, error);
}

void ServiceCommands::uploadFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  finishWithItems(worker, result, "Upload");
}

void ServiceCommands::getFilesDataFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  finishWithItems(worker, result, "GetFileData");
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
  if (!result.contains(key(kPelluxWorkerResult_Key_recordList))) {
    error = errorIn(result, kPelluxWorkerResult_Key_error);
  } else {
    RecordList found = recordsIn(result, kPelluxWorkerResult_Key_recordList);
    const QStringList unknown = result.value(key(kPelluxWorkerResult_Key_unknownRecordIdList)).toStringList();
    if (!unknown.isEmpty() &&
        !app_.preferences().boolValue(QLatin1String(kPelluxClientPreference_key_IgnoreItemOnOnlyPellux))) {
      RecordList created;
      for (const QString& fileID : unknown)
        created.append(P::recordWithFileID(fileID, target.value(key(kPelluxProtocolParameter_aid)).toString()));
      app_.addRecords(created);
      found.append(created);
    }
    lastResult = found;
    if (filter) {
      const QVariantMap updated = result.value(key(kPelluxWorkerResult_Key_updated)).toMap();
      for (const RecordRef& record : found)
        if (updated.contains(record->string(P::key_fileID())) && app_.locking().lockRecord(record))
          items.append(RecordBatchUpdate::updateItem(record, updated.value(record->string(P::key_fileID()))));
      int failed = 0;
      QList<PelluxError> errors;
      const RecordList changed = app_.updateRecords(items, text("GetFileList"), &failed, &errors);
      if (failed > 0) error = PelluxError::pelluxErrorFailedOnSomeRecords(failed, items.size(), errors);
      if (*filter != QLatin1String(kPelluxProtocolParameter_StatusFilter_all_with_removed)) lastResult = changed;
    }
  }
  if (result.contains(key(kPelluxWorkerResult_Key_updatedAccount)))
    account_.mergeAccountEntries(result.value(key(kPelluxWorkerResult_Key_updatedAccount)).toMap(),
                                 target.value(key(kPelluxProtocolParameter_mailaddress)).toString());
  ended(worker, items, lastResult, error);
}

void ServiceCommands::ended(const PelluxWorkerRef& worker, const QVariantList& items,
                            const std::optional<RecordList>& cards, const std::optional<PelluxError>& error) {
  invokeNextJobOnWorker(worker, cards, error);
  app_.setPelluxWorking(jobs_.running() > 0);
  emit operationEnded({worker->name(), items, cards.value_or(RecordList()), error});
}

bool ServiceCommands::invokeNextJobOnWorker(const PelluxWorkerRef& worker, const std::optional<RecordList>&,
                                            const std::optional<PelluxError>& error) {
  if (error && PelluxError::accountStatusError(*error)) account_.logOut();
  app_.noticeErrors(error ? QVariant::fromValue(*error) : QVariant(QVariantList()), worker->name(),
                    kPelluxError_Code_Pellux, noticeTargetFor(worker->caller()));
  return false;
}
