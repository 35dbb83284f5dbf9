#include <QHash>

#include "app/ControllerRoles.h"
#include "app/UserInterface.h"
#include "base/Format.h"
#include "base/JobRunner.h"
#include "base/Localization.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordLocking.h"
#include "records/RecordSelection.h"
#include "service/PelluxAccount.h"
#include "sync/PelluxWorkerJobObject.h"
#include "sync/ServiceCommands.h"

// The service commands' job chains (a synchronisation and its steps) and the polling that runs
// them; the operations' ends are in ServiceCommands.cpp.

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

}  // namespace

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
    const RecordList locked = cards_.locking().lockRecords(candidates, nullptr);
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
      progress_.setPelluxWorking(true);
      return true;
    }
  }
  if (failure) context->jobErrors.append(*failure);
  return report(worker, context->jobErrors);
}

void ServiceCommands::runFileList(const PelluxWorkerRef& worker, const std::optional<QString>& filter,
                                  const RecordList& cards, const std::optional<QVariantMap>& account) {
  worker->startGetFileList(account.value_or(QVariantMap()), filter, cards, preferences_, cards_.store());
  progress_.setPelluxWorking(true);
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
    worker->startUploadFiles(locked, login, preferences_, cards_.store());
  } else if (name == QLatin1String(PelluxWorkerContext_JobName_getFileData)) {
    worker->startGetFilesData(locked, login, preferences_, cards_.store());
  } else if (name == QLatin1String(PelluxWorkerContext_JobName_delete)) {
    worker->startDeleteFiles(locked, login, preferences_, cards_.store());
  } else if (name == QLatin1String(PelluxWorkerContext_JobName_getAccountInformation)) {
    cards_.locking().unlockRecords(locked);
    worker->startCheckAccountWithAccount(login);
  } else if (name == QLatin1String(PelluxWorkerContext_JobName_exportToAddressbook)) {
    // On the main thread, on the cards still locked; those it exports come back unlocked.
    error = collaborators_.exports->exportFilesToAddressbookAutomatically(locked);
    cards_.locking().unlockRecords(locked);
    output = locked;
    return false;
  } else {
    // The jobs that run here, on the main thread.
    cards_.locking().unlockRecords(locked);
    error.reset();
    output.reset();
    if (name == QLatin1String(PelluxWorkerContext_JobName_allRecords))
      output = cards_.records();
    else if (name == QLatin1String(PelluxWorkerContext_JobName_selectedRecords))
      output = ui_.selectedRecords();
    else
      error = PelluxError::pelluxErrorWithCode(kPelluxError_Code_Parameter,
                                               formatted(localized(QStringLiteral("No Job function: %@")), name));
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
  notices_.noticeErrors(list, worker->name(), kPelluxError_Code_Pellux, noticeTargetFor(worker->caller()));
  emit workerEnded(worker, errors);
  return false;
}

void ServiceCommands::updatePelluxWorkingStatus(const PelluxWorkerRef& worker) {
  progress_.setStatusMessage(formatted(localized(QStringLiteral("%@ ...")), worker->name()));
  progress_.setPelluxWorking(jobs_.running() > 0);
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
  if (preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoExportToAdressbook)))
    J::addJob(J::pelluxWorkerJobWithName(
                  QLatin1String(PelluxWorkerContext_JobName_exportToAddressbook), JobFlagSkipIfNoRecords, downloaded,
                  StatusFlagAutoExportToAddressBook | StatusFlagDownloaded, 0, StatusFlagExportedToAddressBook, 0),
              *context);
  J::addJob(J::pelluxWorkerJobWithName(QLatin1String(PelluxWorkerContext_JobName_delete), JobFlagSkipIfNoRecords,
                                       downloaded, 0, StatusFlagDownloaded | StatusFlagRejected, StatusFlagDeleted, 0),
            *context);
  runChain(context, localized(QStringLiteral("Synchronizing")), askedByWindow);
}

void ServiceCommands::runChain(const PelluxWorkerJobContextRef& context, const QString& name, bool askedByWindow) {
  const PelluxWorkerRef worker =
      PelluxWorker::pelluxWorkerWithDelegate(this, jobs_, PelluxClientPreference::serviceEndpoints(preferences_), name,
                                             askedByWindow, PelluxWorkerJobObject::workerContext(context));
  invokeNextJobOnWorker(worker, std::nullopt, std::nullopt);
  updatePelluxWorkingStatus(worker);
}

// ---- polling ----

int ServiceCommands::pollingInterval() const {
  const qint64 minutes =
      preferences_.integerValue(QLatin1String(kPelluxClientPreference_key_AutoCheckOnPelluxInterval));
  return int(std::clamp<qint64>(minutes, 1, 24 * 60)) * 60;
}

std::optional<int> ServiceCommands::pollingIntervalSeconds() const {
  if (!pelluxTimer_) return std::nullopt;
  return pelluxTimer_->interval() / 1000;
}

void ServiceCommands::startPelluxPollingWithFireNow(bool fireNow) {
  if (pelluxTimer_) stopPelluxPolling();
  if (!accountState_.hasPelluxAccount()) return;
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
  if (!accountState_.hasPelluxAccount()) return stopPelluxPolling();
  synchronizeOnPellux(notices_.hasSender());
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
    ui_.setSyncPollingItem({QStringLiteral("media-playback-stop"), localized(QStringLiteral("Auto Sync")),
                            localized(QStringLiteral("Stop auto synchronizing."))});
  else
    ui_.setSyncPollingItem({QStringLiteral("view-refresh"), localized(QStringLiteral("Auto Sync")),
                            localized(QStringLiteral("Start auto synchronizing."))});
}

void ServiceCommands::startOrStopPelluxPollingIfNeededWithFireNow(bool fireNow) {
  if (!accountState_.hasPelluxAccount()) return stopPelluxPolling();
  if (pelluxTimer_ || !pollingAllowed_) return;
  if (preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoCheckOnPellux)))
    startPelluxPollingWithFireNow(fireNow);
}
