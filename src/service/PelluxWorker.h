#pragma once

#include <QString>
#include <QVariantMap>
#include <functional>
#include <memory>
#include <optional>

#include "base/JobRunner.h"
#include "errors/PelluxError.h"
#include "prefs/PelluxClientPreference.h"
#include "records/Record.h"

class PelluxProtocol;
class PelluxWorker;
class PreferenceStore;
class RecordStore;
struct OperationContext;
using PelluxWorkerRef = std::shared_ptr<PelluxWorker>;

// Who hears of a worker's end, on the main thread. A notification the delegate does not take up
// drops the result.
class PelluxWorkerDelegate {
 public:
  virtual ~PelluxWorkerDelegate() = default;
  // The object the delegate lives as: once it is destroyed, its workers' results are dropped.
  virtual QObject* delegateObject() = 0;
  virtual void checkAccountFinished(const PelluxWorkerRef& worker, const QVariantMap& result);
  virtual void uploadFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result);
  virtual void getFileListFinished(const PelluxWorkerRef& worker, const QVariantMap& result);
  virtual void getFilesDataFinished(const PelluxWorkerRef& worker, const QVariantMap& result);
  virtual void deleteFilesFinished(const PelluxWorkerRef& worker, const QVariantMap& result);
  virtual void reUploadFileFinished(const PelluxWorkerRef& worker, const QVariantMap& result);
  // One card of an upload or download succeeded (its update item), while the rest go on.
  virtual void cardFinished(const PelluxWorkerRef& worker, const QVariantMap& item);
};

// One service call on a thread of its own. Created on the main thread with a delegate, the runner
// of service jobs, the service's endpoints (as the settings name them then), a display name, whether a window asked for
// it (errors are then shown to that window); its operation runs as a job of the runner, and
// the result reaches the delegate on the main thread while the worker thread waits. Workers read only the snapshots
// they are given and never change records.
class PelluxWorker : public std::enable_shared_from_this<PelluxWorker> {
 public:
  static PelluxWorkerRef pelluxWorkerWithDelegate(PelluxWorkerDelegate* delegate, JobRunner& jobs,
                                                  const ServiceEndpoints& endpoints, const QString& name, bool caller);

  QString name() const { return name_; }
  bool caller() const { return caller_; }
  const ServiceEndpoints& endpoints() const { return endpoints_; }

  // Checks the account with the service (its mail address and password).
  void startCheckAccountWithAccount(const QVariantMap& account);

  // The card operations (service/PelluxOperations), on copies of the records taken now; the
  // settings are read now too. store: where the cards' images are. An upload whose cards may have
  // been uploaded by another program meanwhile (the list is behind the file) checks them in the
  // stored list first (see PelluxOperations::uploadFiles).
  enum class StoredCheck { None, First };
  void startUploadFiles(const RecordList& records, const QVariantMap& account, const PreferenceStore& settings,
                        RecordStore& store, StoredCheck check = StoredCheck::None);
  void startGetFileList(const QVariantMap& account, const std::optional<QString>& filter, const RecordList& records,
                        const PreferenceStore& settings, RecordStore& store);
  void startGetFilesData(const RecordList& records, const QVariantMap& account, const PreferenceStore& settings,
                         RecordStore& store);
  void startDeleteFiles(const RecordList& records, const QVariantMap& account, const PreferenceStore& settings,
                        RecordStore& store);
  void startReUploadFile(const RecordRef& record, const QVariantList& wrongFields, bool rework,
                         const QVariantMap& account, const PreferenceStore& settings, RecordStore& store);

  // Record-state refusals ("Already uploaded." ...) are only logged, and the card processed anyway.
  static void setIgnoreFileStatusError(bool ignore);
  static bool ignoresFileStatusError();

  // The status flag of a service file status word (case matters): "accepted" and "ocring" give
  // Digitizing, "committed" Digitized, "rejected" Rejected, "removed" Deleted; anything else 0.
  static quint32 localStatusFlagWithPelluxFileStatus(const std::optional<QString>& status);

  // A protocol object whose request already carries the account's mail address and password;
  // none, with "No account." stored in error, when either is missing or empty.
  static std::unique_ptr<PelluxProtocol> pelluxProtocolForMethod(const QString& method, const QVariantMap& account,
                                                                 std::optional<PelluxError>* error);

  using CardDone = std::function<void(const QVariantMap& item)>;
  // cardDone hands one card's item to the delegate's cardFinished on the main thread, and waits.
  using Operation = std::function<void(QVariantMap& result, std::stop_token stop, const CardDone& cardDone)>;
  using Finish = void (PelluxWorkerDelegate::*)(const PelluxWorkerRef&, const QVariantMap&);
  // Runs an operation as a job: the result starts with "targetAccount"; an exception becomes its
  // code-2 "error"; then the delegate's finish notification runs on the main thread, where the
  // worker no longer counts among the runner's running jobs. A stop request (the application
  // quitting) abandons the exchange; the delegate then hears nothing.
  void start(const QVariantMap& account, Operation operation, Finish finish);

 private:
  // The context of a card operation started now.
  OperationContext contextFor(const QVariantMap& account, const PreferenceStore& settings, RecordStore& store) const;
  // Starts run(result, context) as this worker's operation, ending with the finish notification.
  template <typename Run>
  void startOperation(const QVariantMap& account, const PreferenceStore& settings, RecordStore& store, Finish finish,
                      Run run);

  PelluxWorker(PelluxWorkerDelegate* delegate, JobRunner& jobs, const ServiceEndpoints& endpoints, const QString& name,
               bool caller)
      : delegate_(delegate), jobs_(jobs), endpoints_(endpoints), name_(name), caller_(caller) {}

  PelluxWorkerDelegate* delegate_;
  JobRunner& jobs_;
  ServiceEndpoints endpoints_;
  QString name_;
  bool caller_;
};

// The check of an account: "updatedAccount" with the account identifier ("aid", when the
// service sent one), or "error".
void checkAccount(QVariantMap& result, const ServiceEndpoints& endpoints, const QVariantMap& account,
                  std::stop_token stop = {});
