#include "app/UserInterface.h"
#include "base/Format.h"
#include "base/JobRunner.h"
#include "base/Localization.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/PelluxFileObject.h"
#include "records/RecordLocking.h"
#include "records/RecordSelection.h"
#include "service/PelluxAccount.h"
#include "sync/ServiceWork.h"

// The chains of service work: each step takes the output of an earlier one, narrowed by the cards'
// status flags and to the cards no other command holds, and hands its own output on. Errors are
// collected and reported once, when the chain ends; an account the service no longer knows ends
// it at once.

bool ServiceWork::invokeNextJobOnWorker(const PelluxWorkerRef& worker, const std::optional<RecordList>& lastResult,
                                        const std::optional<PelluxError>& error) {
  const std::shared_ptr<SyncChain> chain = chainOf(worker);
  std::optional<RecordList> result = lastResult;
  std::optional<PelluxError> failure = error;
  if (failure && PelluxError::accountStatusError(*failure)) {
    account_.logOut();
    return report(worker, {*failure});
  }
  if (!chain) return report(worker, failure ? QList<PelluxError>{*failure} : QList<PelluxError>());
  while (!chain->jobs.isEmpty()) {
    chain->results.append(result);
    if (failure) chain->errors.append(*failure);
    const ChainJob job = chain->jobs.takeFirst();
    if (failure && (job.flags & ChainStopOnError)) return report(worker, chain->errors);
    const std::optional<RecordList> input = job.input < 0 ? result : chain->results.value(job.input);
    const RecordList candidates = RecordSelection::filteredRecord(input.value_or(RecordList()), job.cards.onAll,
                                                                  job.cards.onOne, job.cards.offAll, job.cards.offOne);
    if (job.step == ChainStep::FileList) {
      runFileList(worker, job.listStatus, candidates, chain->account);
      emit jobStarted(job.step, int(candidates.size()));
      return true;
    }
    // Cards in use by another chain or command are left out, without a word.
    RecordList locked = cards_.locking().lockRecords(candidates, nullptr);
    if (job.step == ChainStep::Upload) locked = claimUploads(locked);
    failure = RecordLocking::checkLockResult(locked, nullptr);
    if (failure && failure->code() == kPelluxError_Code_NoTargetRecord && (job.flags & ChainKeepNoTargetError)) {
      if (job.flags & ChainSkipOnNoTargetError) {
        result.reset();
        continue;
      }
    } else {
      failure.reset();
    }
    if ((job.flags & ChainSkipIfNoCards) && locked.isEmpty()) {
      result = RecordList();
      continue;
    }
    if (runJob(worker, job, locked, chain->account.value_or(QVariantMap()), result, failure)) {
      progress_.setPelluxWorking(true);
      return true;
    }
  }
  if (failure) chain->errors.append(*failure);
  return report(worker, chain->errors);
}

void ServiceWork::runFileList(const PelluxWorkerRef& worker, const std::optional<QString>& filter,
                              const RecordList& cards, const std::optional<QVariantMap>& account) {
  worker->startGetFileList(account.value_or(QVariantMap()), filter, cards, preferences_, cards_.store());
  progress_.setPelluxWorking(true);
}

bool ServiceWork::runJob(const PelluxWorkerRef& worker, const ChainJob& job, const RecordList& locked,
                         const QVariantMap& login, std::optional<RecordList>& output,
                         std::optional<PelluxError>& error) {
  const bool takesCards = job.step == ChainStep::Upload || job.step == ChainStep::Download ||
                          job.step == ChainStep::Delete || job.step == ChainStep::ExportToAddressBook;
  if (takesCards && locked.isEmpty()) {  // skipped: the output is the (empty) input
    output = locked;
    return false;
  }
  if (!takesCards) cards_.locking().unlockRecords(locked);
  switch (job.step) {
    case ChainStep::Upload:
      startUpload(*worker, locked, login, Claimed::Now);
      break;
    case ChainStep::Download:
      worker->startGetFilesData(locked, login, preferences_, cards_.store());
      break;
    case ChainStep::Delete:
      worker->startDeleteFiles(locked, login, preferences_, cards_.store());
      break;
    case ChainStep::CheckAccount:
      worker->startCheckAccountWithAccount(login);
      break;
    case ChainStep::ExportToAddressBook:
      // On the main thread, on the cards still locked; those it exports come back unlocked.
      error = collaborators_.exports->exportFilesToAddressbookAutomatically(locked);
      cards_.locking().unlockRecords(locked);
      output = locked;
      return false;
    case ChainStep::AllCards:
    case ChainStep::SelectedCards:
      // Steps that run here, on the main thread.
      error.reset();
      output = job.step == ChainStep::AllCards ? cards_.records() : ui_.selectedRecords();
      return false;
    case ChainStep::FileList:
      break;  // started by the chain itself, on copies of the cards
  }
  emit jobStarted(job.step, int(locked.size()));
  return true;
}

bool ServiceWork::report(const PelluxWorkerRef& worker, const QList<PelluxError>& errors) {
  // A list whose cards needed no download (a failed download has dropped its watermark).
  if (const std::shared_ptr<SyncChain> chain = chains_.take(worker.get()).chain) commitListWatermark(*chain);
  QVariantList list;
  for (const PelluxError& error : errors) list.append(QVariant::fromValue(error));
  notices_.noticeErrors(list, worker->name(), kPelluxError_Code_Pellux, noticeTargetFor(worker->caller()));
  emit workerEnded(worker, errors);
  return false;
}

void ServiceWork::updatePelluxWorkingStatus(const PelluxWorkerRef& worker) {
  progress_.setStatusMessage(formatted(localized(QStringLiteral("%@ ...")), worker->name()));
  progress_.setPelluxWorking(jobs_.running() > 0);
}

void ServiceWork::synchronizeOnPellux(bool askedByWindow) {
  auto chain = std::make_shared<SyncChain>();
  chain->account = account_.loginAccountInfo();
  chain->add({ChainStep::CheckAccount});
  const int all = chain->add({ChainStep::AllCards, ChainStopOnError});
  chain->add({ChainStep::Upload, ChainSkipIfNoCards, all, {StatusFlagUploading, 0, StatusFlagUploaded, 0}});
  // Also with no card here: a second computer receives the account's cards this way.
  chain->add({ChainStep::FileList, 0, all, {}, QLatin1String(kPelluxProtocolParameter_StatusFilter_all_with_removed)});
  const int downloaded = chain->add({ChainStep::Download, ChainSkipIfNoCards});
  if (preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoExportToAdressbook)))
    chain->add({ChainStep::ExportToAddressBook,
                ChainSkipIfNoCards,
                downloaded,
                {StatusFlagAutoExportToAddressBook | StatusFlagDownloaded, 0, StatusFlagExportedToAddressBook, 0}});
  chain->add({ChainStep::Delete,
              ChainSkipIfNoCards,
              downloaded,
              {0, StatusFlagDownloaded | StatusFlagRejected, StatusFlagDeleted, 0}});
  runChain(chain, localized(QStringLiteral("Synchronizing")), askedByWindow);
}

void ServiceWork::runChain(const std::shared_ptr<SyncChain>& chain, const QString& name, bool askedByWindow) {
  const PelluxWorkerRef worker = newWorker(name, askedByWindow);
  chains_.insert(worker.get(), {worker, chain});
  invokeNextJobOnWorker(worker, std::nullopt, std::nullopt);
  updatePelluxWorkingStatus(worker);
}
