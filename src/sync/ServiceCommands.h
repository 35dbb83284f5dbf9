#pragma once

#include <QObject>
#include <QVariantList>
#include <functional>
#include <optional>

#include "app/Collaborators.h"
#include "errors/PelluxError.h"
#include "records/Record.h"
#include "service/PelluxWorker.h"

class ControllerContext;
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
  ServiceCommands(ControllerContext& app, PelluxAccount& account, JobRunner& jobs);

  void stopPelluxPolling() override {}
  void uploadNewRecord(const RecordRef& record, NoticeTarget target) override;

  // The commands. Each locks its cards (a card in use by another command stops it, and is said),
  // starts its worker and returns; false when nothing was started (the reason reported).
  // askedByWindow: errors come up as alerts on the window.
  bool uploadFiles(const RecordList& records, bool askedByWindow);
  bool getFileList(const std::optional<QString>& filter, bool askedByWindow);
  bool getFilesData(const RecordList& records, bool askedByWindow);
  bool deleteFiles(const RecordList& records, bool askedByWindow);
  bool reUploadFile(const RecordRef& record, const QVariantList& wrongFields, bool rework, bool askedByWindow);

  // The worker operations' ends (main thread).
  QObject* delegateObject() override { return this; }
  void uploadFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void getFileListFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void getFilesDataFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void deleteFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;
  void reUploadFileFinished(const PelluxWorkerRef& worker, const QVariantMap& result) override;

  // Where a worker goes after an operation. A worker without a job chain ends here: its error
  // (after a log-out when the service no longer knows the account) or its completion is
  // reported. Gives whether a further operation was started.
  bool invokeNextJobOnWorker(const PelluxWorkerRef& worker, const std::optional<RecordList>& lastResult,
                             const std::optional<PelluxError>& error);

 signals:
  // An operation has ended and its outcome was applied and reported.
  void operationEnded(const ServiceOutcome& outcome);

 private:
  PelluxWorkerRef newWorker(const char* name, bool askedByWindow);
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

  ControllerContext& app_;
  PelluxAccount& account_;
  JobRunner& jobs_;
};

Q_DECLARE_METATYPE(ServiceOutcome)
