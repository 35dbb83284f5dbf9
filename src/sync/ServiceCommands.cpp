#include "sync/ServiceCommands.h"

#include <QHash>
#include <QSet>
#include <algorithm>

#include "app/ControllerContext.h"
#include "app/UserInterface.h"
#include "base/Format.h"
#include "base/JobRunner.h"
#include "base/Localization.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordLocking.h"
#include "records/RecordSelection.h"
#include "records/RecordStore.h"
#include "records/WorkerResult.h"
#include "service/PelluxAccount.h"
#include "sync/PelluxWorkerJobObject.h"

namespace {

// The status filter of a chain's file list job (none: no filter); none for other jobs.
std::optional<std::optional<QString>> fileListFilterOfJob(const QString& name) {
  static const QHash<QString, std::optional<QString>> filters{
      {QLatin1String(PelluxWorkerContext_JobName_getFileList), std::nullopt},
      {QLatin1String(PelluxWorkerContext_JobName_getFileList_acceptted), QStringLiteral("ocring")},
      {QLatin1String(PelluxWorkerContext_JobName_getFileList_ocring), QStringLiteral("ocring")},
      {QLatin1String(PelluxWorkerContext_JobName_getFileList_commited), QStringLiteral("committed")},
      {QLatin1String(PelluxWorkerContext_JobName_getFileList_rejected), QStringLiteral("rejected")},
      {QLatin1String(PelluxWorkerContext_JobName_getFileList_removed), QStringLiteral("removed")},
      {QLatin1String(PelluxWorkerContext_JobName_getFileList_everything), QStringLiteral("all_with_removed")}};
  const auto found = filters.constFind(name);
  if (found == filters.cend()) return std::nullopt;
  return *found;
}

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

ServiceCommands::ServiceCommands(ControllerContext& app, PelluxAccount& account, JobRunner& jobs)
    : app_(app), account_(account), jobs_(jobs) {
  qRegisterMetaType<ServiceOutcome>();
  // A successful log-in starts polling when the settings ask for it.
  connect(&account_, &PelluxAccount::loggedIn, this, [this] { startOrStopPelluxPollingIfNeededWithFireNow(true); });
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
  const PelluxWorkerRef worker = newWorker("Upload", target == NoticeTarget::Window);
  worker->startUploadFiles({record}, account_.loginAccountInfo().value_or(QVariantMap()), app_.preferences(),
                           app_.store());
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
                              worker.startUploadFiles(cards, account, app_.preferences(), app_.store());
                            });
}

bool ServiceCommands::getFileList(const std::optional<QString>& filter, bool askedByWindow) {
  // The list call only reads the cards, on copies; its end locks each card it changes.
  const PelluxWorkerRef worker = newWorker("GetFileList", askedByWindow);
  runFileList(worker, filter, app_.records(), account_.loginAccountInfo());
  updatePelluxWorkingStatus(worker);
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
  early.applied += app_.updateRecords(std::exchange(early.pending, {}), worker.name(), &failed, &errors);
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
    lastResult = applied + app_.updateRecords(rest, text(function), &failed, &errors);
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
        !app_.preferences().boolValue(QLatin1String(kPelluxClientPreference_key_IgnoreItemOnOnlyPellux))) {
      // Unknown to the cards the list was given; a card another program added meanwhile (merged in
      // since) is not made a second time.
      QSet<QString> known;
      for (const RecordRef& record : app_.records()) known.insert(record->string(P::key_fileID()));
      RecordList created;
      for (const QString& fileID : unknown)
        if (!known.contains(fileID))
          created.append(P::recordWithFileID(fileID, target.value(key(kPelluxProtocolParameter_aid)).toString()));
      app_.addRecords(created);
      found.append(created);
    }
    lastResult = found;
    if (filter) {
      const QVariantMap updated = result.value(key(kPelluxWorkerResult_Key_updated)).toMap();
      for (const RecordRef& record : found) {
        if (!updated.contains(record->string(P::key_fileID()))) continue;
        if (app_.locking().lockRecord(record))
          items.append(RecordBatchUpdate::updateItem(record, statusChanges(*record, updated)));
        else
          statusesLeft = true;  // in use by another command: listed again next time
      }
      int failed = 0;
      QList<PelluxError> errors;
      const RecordList changed = app_.updateRecords(items, text("GetFileList"), &failed, &errors);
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
    for (const RecordRef& record : app_.records())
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
  app_.setPelluxWorking(jobs_.running() > 0);
  emit operationEnded({worker->name(), items, cards.value_or(RecordList()), error});
}

void ServiceCommands::checkAccountFinished(const PelluxWorkerRef& worker, const QVariantMap& result) {
  invokeNextJobOnWorker(worker, std::nullopt, account_.takeAccountCheck(result));
  app_.setPelluxWorking(jobs_.running() > 0);
}

// ---- job chains ----

bool ServiceCommands::invokeNextJobOnWorker(const PelluxWorkerRef& worker, const std::optional<RecordList>& lastResult,
                                            const std::optional<PelluxError>& error) {
  const PelluxWorkerJobContextRef context = PelluxWorkerJobObject::jobContextOf(worker->context());
  std::optional<RecordList> result = lastResult;
  std::optional<PelluxError> failure = error;
  if (failure && PelluxError::accountStatusError(*failure)) {
    account_.logOut();
    return report(worker, {*failure});
  }
  if (!context) return report(worker, failure ? QList<PelluxError>{*failure} : QList<PelluxError>());
  while (!context->jobJobs.isEmpty()) {
    context->jobResults.append(result);
    if (failure) context->jobErrors.append(*failure);
    const PelluxWorkerJob job = context->jobJobs.takeFirst();
    if (failure && (job.flag & JobFlagStopOnError)) return report(worker, context->jobErrors);
    const std::optional<RecordList> input =
        job.targetResultIndex < 0 ? result : context->jobResults.value(job.targetResultIndex);
    const RecordList candidates =
        RecordSelection::filteredRecord(input.value_or(RecordList()), job.recordFilterOnAll, job.recordFilterOnOne,
                                        job.recordFilterOffAll, job.recordFilterOffOne);
    if (const std::optional<std::optional<QString>> filter = fileListFilterOfJob(job.name)) {
      runFileList(worker, *filter, candidates, context->jobAccount);
      emit jobStarted(job.name, int(candidates.size()));
      return true;
    }
    // Cards in use by another chain or command are left out, without a word.
    const RecordList locked = app_.locking().lockRecords(candidates, nullptr);
    failure = RecordLocking::checkLockResult(locked, nullptr);
    if (failure && failure->code() == kPelluxError_Code_NoTargetRecord && (job.flag & JobFlagKeepNoTargetError)) {
      if (job.flag & JobFlagSkipOnNoTargetError) {
        result.reset();
        continue;
      }
    } else {
      failure.reset();
    }
    if ((job.flag & JobFlagSkipIfNoRecords) && locked.isEmpty()) {
      result = RecordList();
      continue;
    }
    if (runJob(worker, job, locked, context->jobAccount, result, failure)) {
      app_.setPelluxWorking(true);
      return true;
    }
  }
  if (failure) context->jobErrors.append(*failure);
  return report(worker, context->jobErrors);
}

void ServiceCommands::runFileList(const PelluxWorkerRef& worker, const std::optional<QString>& filter,
                                  const RecordList& cards, const std::optional<QVariantMap>& account) {
  worker->startGetFileList(account.value_or(QVariantMap()), filter, cards, app_.preferences(), app_.store());
  app_.setPelluxWorking(true);
}

bool ServiceCommands::runJob(const PelluxWorkerRef& worker, const PelluxWorkerJob& job, const RecordList& locked,
                             const std::optional<QVariantMap>& account, std::optional<RecordList>& output,
                             std::optional<PelluxError>& error) {
  const QString& name = job.name;
  const QVariantMap login = account.value_or(QVariantMap());
  const bool takesCards = name == QLatin1String(PelluxWorkerContext_JobName_upload) ||
                          name == QLatin1String(PelluxWorkerContext_JobName_getFileData) ||
                          name == QLatin1String(PelluxWorkerContext_JobName_delete) ||
                          name == QLatin1String(PelluxWorkerContext_JobName_exportToAddressbook);
  if (takesCards && locked.isEmpty()) {  // skipped: the output is the (empty) input
    output = locked;
    return false;
  }
  if (name == QLatin1String(PelluxWorkerContext_JobName_upload)) {
    worker->startUploadFiles(locked, login, app_.preferences(), app_.store());
  } else if (name == QLatin1String(PelluxWorkerContext_JobName_getFileData)) {
    worker->startGetFilesData(locked, login, app_.preferences(), app_.store());
  } else if (name == QLatin1String(PelluxWorkerContext_JobName_delete)) {
    worker->startDeleteFiles(locked, login, app_.preferences(), app_.store());
  } else if (name == QLatin1String(PelluxWorkerContext_JobName_getAccountInformation)) {
    app_.locking().unlockRecords(locked);
    worker->startCheckAccountWithAccount(login);
  } else if (name == QLatin1String(PelluxWorkerContext_JobName_exportToAddressbook)) {
    // On the main thread, on the cards still locked; those it exports come back unlocked.
    error = app_.exportFilesToAddressbookAutomatically(locked);
    app_.locking().unlockRecords(locked);
    output = locked;
    return false;
  } else {
    // The jobs that run here, on the main thread.
    app_.locking().unlockRecords(locked);
    error.reset();
    output.reset();
    if (name == QLatin1String(PelluxWorkerContext_JobName_allRecords))
      output = app_.records();
    else if (name == QLatin1String(PelluxWorkerContext_JobName_selectedRecords))
      output = app_.ui().selectedRecords();
    else
      error =
          PelluxError::pelluxErrorWithCode(kPelluxError_Code_Parameter, formatted(text("No Job function: %@"), name));
    return false;
  }
  emit jobStarted(name, int(locked.size()));
  return true;
}

bool ServiceCommands::report(const PelluxWorkerRef& worker, const QList<PelluxError>& errors) {
  // A list whose cards needed no download (a failed download has dropped its watermark).
  if (const PelluxWorkerJobContextRef context = PelluxWorkerJobObject::jobContextOf(worker->context()))
    commitListWatermark(*context);
  QVariantList list;
  for (const PelluxError& error : errors) list.append(QVariant::fromValue(error));
  app_.noticeErrors(list, worker->name(), kPelluxError_Code_Pellux, noticeTargetFor(worker->caller()));
  emit workerEnded(worker, errors);
  return false;
}

void ServiceCommands::updatePelluxWorkingStatus(const PelluxWorkerRef& worker) {
  app_.setStatusMessage(formatted(text("%@ ..."), worker->name()));
  app_.setPelluxWorking(jobs_.running() > 0);
}

void ServiceCommands::synchronizeOnPellux(bool askedByWindow) {
  using J = PelluxWorkerJobObject;
  const PelluxWorkerJobContextRef context = J::pelluxWorkerJobContextWithAccount(account_.loginAccountInfo());
  J::addJob(J::pelluxWorkerJobWithName(QLatin1String(PelluxWorkerContext_JobName_getAccountInformation)), *context);
  const int all = J::addJob(
      J::pelluxWorkerJobWithName(QLatin1String(PelluxWorkerContext_JobName_allRecords), JobFlagStopOnError), *context);
  J::addJob(J::pelluxWorkerJobWithName(QLatin1String(PelluxWorkerContext_JobName_upload), JobFlagSkipIfNoRecords, all,
                                       StatusFlagUploading, 0, StatusFlagUploaded, 0),
            *context);
  // Also with no card here: a second computer receives the account's cards this way.
  J::addJob(J::pelluxWorkerJobWithName(QLatin1String(PelluxWorkerContext_JobName_getFileList_everything), 0, all),
            *context);
  const int downloaded = J::addJob(
      J::pelluxWorkerJobWithName(QLatin1String(PelluxWorkerContext_JobName_getFileData), JobFlagSkipIfNoRecords),
      *context);
  if (app_.preferences().boolValue(QLatin1String(kPelluxClientPreference_key_AutoExportToAdressbook)))
    J::addJob(J::pelluxWorkerJobWithName(
                  QLatin1String(PelluxWorkerContext_JobName_exportToAddressbook), JobFlagSkipIfNoRecords, downloaded,
                  StatusFlagAutoExportToAddressBook | StatusFlagDownloaded, 0, StatusFlagExportedToAddressBook, 0),
              *context);
  J::addJob(J::pelluxWorkerJobWithName(QLatin1String(PelluxWorkerContext_JobName_delete), JobFlagSkipIfNoRecords,
                                       downloaded, 0, StatusFlagDownloaded | StatusFlagRejected, StatusFlagDeleted, 0),
            *context);
  runChain(context, text("Synchronizing"), askedByWindow);
}

void ServiceCommands::runChain(const PelluxWorkerJobContextRef& context, const QString& name, bool askedByWindow) {
  const PelluxWorkerRef worker =
      PelluxWorker::pelluxWorkerWithDelegate(this, jobs_, PelluxClientPreference::serviceEndpoints(app_.preferences()),
                                             name, askedByWindow, PelluxWorkerJobObject::workerContext(context));
  invokeNextJobOnWorker(worker, std::nullopt, std::nullopt);
  updatePelluxWorkingStatus(worker);
}

// ---- polling ----

int ServiceCommands::pollingInterval() const {
  const qint64 minutes =
      app_.preferences().integerValue(QLatin1String(kPelluxClientPreference_key_AutoCheckOnPelluxInterval));
  return int(std::clamp<qint64>(minutes, 1, 24 * 60)) * 60;
}

std::optional<int> ServiceCommands::pollingIntervalSeconds() const {
  if (!pelluxTimer_) return std::nullopt;
  return pelluxTimer_->interval() / 1000;
}

void ServiceCommands::startPelluxPollingWithFireNow(bool fireNow) {
  if (pelluxTimer_) stopPelluxPolling();
  if (!app_.hasPelluxAccount()) return;
  pelluxTimer_ = std::make_unique<QTimer>();
  pelluxTimer_->setSingleShot(true);
  pelluxTimer_->setInterval(pollingInterval() * 1000);
  connect(pelluxTimer_.get(), &QTimer::timeout, this, &ServiceCommands::pelluxTimerFireMethod);
  updateSyncPollingItem();
  if (fireNow)
    pelluxTimerFireMethod();
  else
    pelluxTimer_->start();
}

void ServiceCommands::pelluxTimerFireMethod() {
  if (!app_.hasPelluxAccount()) return stopPelluxPolling();
  synchronizeOnPellux(app_.hasSender());
  if (!pelluxTimer_) return;  // the synchronisation's end stopped polling meanwhile
  pelluxTimer_->setInterval(pollingInterval() * 1000);
  pelluxTimer_->start();
}

void ServiceCommands::stopPelluxPolling() {
  if (!pelluxTimer_) return;
  pelluxTimer_.reset();
  updateSyncPollingItem();
}

void ServiceCommands::updateSyncPollingItem() {
  if (pelluxTimer_)
    app_.ui().setSyncPollingItem(
        {QStringLiteral("media-playback-stop"), text("Auto Sync"), text("Stop auto synchronizing.")});
  else
    app_.ui().setSyncPollingItem(
        {QStringLiteral("view-refresh"), text("Auto Sync"), text("Start auto synchronizing.")});
}

void ServiceCommands::startOrStopPelluxPollingIfNeededWithFireNow(bool fireNow) {
  if (!app_.hasPelluxAccount()) return stopPelluxPolling();
  if (pelluxTimer_ || !pollingAllowed_) return;
  if (app_.preferences().boolValue(QLatin1String(kPelluxClientPreference_key_AutoCheckOnPellux)))
    startPelluxPollingWithFireNow(fireNow);
}

// ---- the window's commands ----

void ServiceCommands::uploadFileHit(OptionalSender sender) {
  uploadFiles(app_.ui().selectedRecords(), sender.has_value());
}

void ServiceCommands::getFileIDListHit(OptionalSender sender) {
  std::optional<QString> filter;
  for (const auto& [tag, status] : kFileListFilterTags)
    if (sender && sender->tag == tag) filter = QLatin1String(status);
  getFileList(filter, sender.has_value());
}

void ServiceCommands::getFileDataHit(OptionalSender sender) {
  getFilesData(app_.ui().selectedRecords(), sender.has_value());
}

void ServiceCommands::deleteFileHit(OptionalSender sender) {
  deleteFiles(app_.ui().selectedRecords(), sender.has_value());
}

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
  const RecordList locked = app_.locking().lockRecords(app_.ui().selectedRecords(), &refused);
  if (const std::optional<PelluxError> problem = RecordLocking::checkLockResult(locked, &refused)) {
    app_.locking().unlockRecords(locked);
    app_.noticeErrors(QVariant::fromValue(*problem), text(name), 0, noticeTargetFor(sender.has_value()));
    return;
  }
  const QVariantList items = cancelUploading(locked).value(key(kPelluxWorkerResult_Key_updatedRecords)).toList();
  int failed = 0;
  QList<PelluxError> errors;
  app_.updateRecords(items, text(name), &failed, &errors);
  const std::optional<PelluxError> error =
      failed > 0 ? PelluxError::pelluxErrorFailedOnSomeRecords(failed, items.size(), errors) : std::nullopt;
  app_.noticeErrors(error ? QVariant::fromValue(*error) : QVariant(), text(name), kPelluxError_Code_FileAccess,
                    noticeTargetFor(sender.has_value()));
}

void ServiceCommands::synchronizePelluxHit(OptionalSender sender) {
  if (!app_.hasPelluxAccount()) return;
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
  const RecordList selected = app_.ui().selectedRecords();
  if (selected.size() != 1) {
    app_.noticeErrors(QVariant::fromValue(PelluxError::pelluxErrorNoTargetRecord()), text(name),
                      kPelluxError_Code_NoTargetRecord, noticeTargetFor(sender.has_value()));
    return;
  }
  const std::optional<RecordList> locked = lockForCommand(selected, name, sender.has_value());
  if (!locked) return;
  const RecordRef record = locked->first();
  // The card stays locked while the sheet is open, and then until the worker has finished.
  app_.ui().showReUploadSheet([this, record, rework](const std::optional<QList<int>>& wrongFields) {
    if (!wrongFields || wrongFields->isEmpty()) {
      if (wrongFields)
        app_.ui().runAlert(
            {text("No field selected"), text("Please select one or more errord field and try again."), {}, {}, {}});
      app_.locking().unlockRecord(record);
      return;
    }
    QVariantList fields;
    for (int type : *wrongFields) fields.append(type);
    const PelluxWorkerRef worker = newWorker(rework ? "ReUpload" : "PelluxReport", true);
    worker->startReUploadFile(record, fields, rework, account_.loginAccountInfo().value_or(QVariantMap()),
                              app_.preferences(), app_.store());
    updatePelluxWorkingStatus(worker);
  });
}
