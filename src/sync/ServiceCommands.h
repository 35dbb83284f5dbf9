#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QObject>
#include <QTimer>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

#include "app/ControllerRoles.h"
#include "errors/PelluxError.h"
#include "records/Record.h"
#include "service/PelluxWorker.h"
#include "sync/PelluxWorkerJobObject.h"

class JobRunner;
class PelluxAccount;

// What one card operation came to, for whoever started it: the per-card update items ("source"
// with "updated" or "error"), the cards it ends with (for the file list: the cards the service
// listed), and its error as a whole.
struct ServiceOutcome {
  QString name;
  QVariantList items;
  RecordList cards;
  std::optional<PelluxError> error;
};

// The service side of the application controller: the card operations with the service (upload,
// file list, file data download, delete, report and rework), each on a worker of its own, and
// their ends on the main thread, where the results are applied to the cards by the batch update
// and the outcome is reported.
class ServiceCommands : public QObject, public PelluxWorkerDelegate, public ServiceSide {
  Q_OBJECT
 public:
  ServiceCommands(const ControllerRoles& roles, PelluxAccount& account, JobRunner& jobs);

  void stopPelluxPolling() override;
  void uploadFileHit(OptionalSender sender) override;
  void getFileIDListHit(OptionalSender sender) override;
  void getFileDataHit(OptionalSender sender) override;
  void deleteFileHit(OptionalSender sender) override;
  void cancelUploadingHit(OptionalSender sender) override;
  void synchronizePelluxHit(OptionalSender sender) override;
  void togglePelluxPollingHit(OptionalSender sender) override;
  void resetLastUpdateTimeForGetFileIDListHit(OptionalSender sender) override;
  void ignoreFileStatusErrorHit(OptionalSender sender) override;
  void reUploadFileHit(OptionalSender sender) override;
  bool pelluxPolling() const override { return pelluxTimer_ != nullptr; }
  // Takes the cards out of the upload queue: an update item each (a card not waiting for upload,
  // or already uploaded, fails); no service call.
  static QVariantMap cancelUploading(const RecordList& records);
  void uploadNewRecord(const RecordRef& record, NoticeTarget target) override;

  // The commands. Each locks its cards (a card in use by another command stops it, and is said),
  // starts its worker and returns; false when nothing was started (the reason reported).
  // askedByWindow: errors come up as alerts on the window.
  bool uploadFiles(const RecordList& records, bool askedByWindow);
  bool getFileList(const std::optional<QString>& filter, bool askedByWindow);
  bool getFilesData(const RecordList& records, bool askedByWindow);
  bool deleteFiles(const RecordList& records, bool askedByWindow);
  bool reUploadFile(const RecordRef& record, const QVariantList& wrongFields, bool rework, bool askedByWindow);
  // A synchronisation: log in, upload what waits, list what changed on the service, download it,
  // export what is marked for the address book, delete what was downloaded from the service; the
  // errors are reported once at the end.
  void synchronizeOnPellux(bool askedByWindow);
  // Starts a chain of jobs on a worker of this name.
  void runChain(const PelluxWorkerJobContextRef& context, const QString& name, bool askedByWindow);

  // Polling: a synchronisation every "AutoCheckOnPelluxInterval" minutes (at least 1) while an
  // account is logged in.
  void startPelluxPollingWithFireNow(bool fireNow);
  void startOrStopPelluxPollingIfNeededWithFireNow(bool fireNow) override;
  void pelluxTimerFireMethod();
  // The seconds until the pending poll; none while polling is off.
  std::optional<int> pollingIntervalSeconds() const;
  // Off: polling never starts by itself after a log-in (a terminal command that synchronises once).
  void setPollingAllowed(bool allowed) { pollingAllowed_ = allowed; }

  // The worker operations' ends (main thread).
  QObject* delegateObject() override { return this; }
  void uploadFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void getFileListFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void getFilesDataFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void deleteFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void reUploadFileFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void checkAccountFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  // One card of an upload or download is done: applied and stored without waiting for the batch.
  void cardFinished(const PelluxWorkerRef& worker, const QVariantMap& item) override;

  // Where a worker goes after an operation: the next job of its chain, until one starts a further
  // operation on the worker. A chain without jobs left, or a worker without a chain, ends here:
  // its errors (after a log-out when the service no longer knows the account; the rest of the
  // chain is then abandoned) or its completion are reported once. Gives whether a further
  // operation was started.
  bool invokeNextJobOnWorker(const PelluxWorkerRef& worker, const std::optional<RecordList>& lastResult,
                             const std::optional<PelluxError>& error);

 signals:
  // An operation has ended and its outcome was applied (and, without a chain, reported).
  void operationEnded(const ServiceOutcome& outcome);
  // A job of a chain started a worker operation on this many cards.
  void jobStarted(const QString& jobName, int cards);
  // A worker's chain (or single operation) has ended with these errors, reported.
  void workerEnded(const PelluxWorkerRef& worker, const QList<PelluxError>& errors);

 private:
  PelluxWorkerRef newWorker(const char* name, bool askedByWindow);
  // Runs a job on its locked cards: true when it started an operation on the worker; otherwise
  // its output and error are left in output and error.
  bool runJob(const PelluxWorkerRef& worker, const PelluxWorkerJob& job, const RecordList& locked,
              const std::optional<QVariantMap>& account, std::optional<RecordList>& output,
              std::optional<PelluxError>& error);
  // Starts a chain's file list on copies of the cards, locked by another command or not (a card
  // being uploaded is known by its file id, not taken for a file only the service has).
  void runFileList(const PelluxWorkerRef& worker, const std::optional<QString>& filter, const RecordList& cards,
                   const std::optional<QVariantMap>& account);
  // Takes in a file list's new watermark: at once for a list of its own; in a chain, once the
  // cards it listed are downloaded and stored (a chain stopped before that lists them again).
  void takeListWatermark(const PelluxWorkerRef& worker, const QVariantMap& result);
  void commitListWatermark(PelluxWorkerJobContext& context);
  bool report(const PelluxWorkerRef& worker, const QList<PelluxError>& errors);
  void updatePelluxWorkingStatus(const PelluxWorkerRef& worker);
  int pollingInterval() const;
  // The toolbar item of automatic synchronisation: a stop image while polling, a refresh one otherwise.
  void updateSyncPollingItem();
  // Locks the cards; none (reported, nothing left locked) when one is in use by another command or
  // there is none.
  std::optional<RecordList> lockForCommand(const RecordList& records, const char* name, bool askedByWindow);
  // Locks the cards and starts a worker on those locked, with the logged-in account.
  using Start = std::function<void(PelluxWorker&, const RecordList& locked, const QVariantMap& account)>;
  bool startOnLockedCards(const RecordList& records, const char* name, bool askedByWindow, const Start& start);
  // The common end of the operations that give update items: applied under the function name,
  // the records of "originalRecords" unlocked, the chain continued.
  void finishWithItems(const PelluxWorkerRef& worker, const QVariantMap& result, const char* function);
  void ended(const PelluxWorkerRef& worker, const QVariantList& items, const std::optional<RecordList>& cards,
             const std::optional<PelluxError>& error);

  UserInterface& ui_;
  PreferenceStore& preferences_;
  CardList& cards_;
  NoticeBoard& notices_;
  WorkProgress& progress_;
  AccountState& accountState_;
  const Collaborators& collaborators_;
  PelluxAccount& account_;
  JobRunner& jobs_;
  std::unique_ptr<QTimer> pelluxTimer_;
  bool pollingAllowed_ = true;
  // The cards of a running upload or download done so far: applied and stored a second at a time,
  // until the operation ends.
  struct EarlyCards {
    QVariantList pending;  // done, not yet applied
    RecordList applied;
    QElapsedTimer sinceStored;
  };
  static constexpr int kEarlyCardsStoredEveryMs = 1000;
  void storeEarlyCards(const PelluxWorker& worker, EarlyCards& early);
  QHash<const PelluxWorker*, EarlyCards> earlyCards_;
};

Q_DECLARE_METATYPE(ServiceOutcome)
