#include "service/PelluxWorker.h"

#include <atomic>

#include "base/Localization.h"
#include "errors/CaughtException.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/PelluxFileObject.h"
#include "records/WorkerResult.h"
#include "service/PelluxOperations.h"
#include "service/PelluxProtocol.h"

// The empty bodies let a delegate override just the notifications it needs. start calls them
// through member pointers, which still dispatch to the override.
void PelluxWorkerDelegate::checkAccountFinished(const PelluxWorkerRef&, const QVariantMap&) {}
void PelluxWorkerDelegate::uploadFilesFinished(const PelluxWorkerRef&, const QVariantMap&) {}
void PelluxWorkerDelegate::getFileListFinished(const PelluxWorkerRef&, const QVariantMap&) {}
void PelluxWorkerDelegate::getFilesDataFinished(const PelluxWorkerRef&, const QVariantMap&) {}
void PelluxWorkerDelegate::deleteFilesFinished(const PelluxWorkerRef&, const QVariantMap&) {}
void PelluxWorkerDelegate::reUploadFileFinished(const PelluxWorkerRef&, const QVariantMap&) {}
void PelluxWorkerDelegate::cardFinished(const PelluxWorkerRef&, const QVariantMap&) {}

namespace {

// One switch for the whole process; atomic because it can be set while job threads read it.
std::atomic<bool> ignoreFileStatusError{false};

}  // namespace

void PelluxWorker::setIgnoreFileStatusError(bool ignore) { ignoreFileStatusError = ignore; }
bool PelluxWorker::ignoresFileStatusError() { return ignoreFileStatusError; }

PelluxWorkerRef PelluxWorker::pelluxWorkerWithDelegate(PelluxWorkerDelegate* delegate, JobRunner& jobs,
                                                       const ServiceEndpoints& endpoints, const QString& name,
                                                       bool caller) {
  // Held by a shared_ptr from the beginning, which shared_from_this in start requires. The private
  // constructor rules out std::make_shared.
  return PelluxWorkerRef(new PelluxWorker(delegate, jobs, endpoints, name, caller));
}

quint32 PelluxWorker::localStatusFlagWithPelluxFileStatus(const std::optional<QString>& status) {
  if (!status) return 0;
  if (*status == QLatin1String(kPelluxProtocolParameter_Status_accepted) ||
      *status == QLatin1String(kPelluxProtocolParameter_Status_ocring))
    return StatusFlagDigitizing;
  if (*status == QLatin1String(kPelluxProtocolParameter_Status_committed)) return StatusFlagDigitized;
  if (*status == QLatin1String(kPelluxProtocolParameter_Status_rejected)) return StatusFlagRejected;
  if (*status == QLatin1String(kPelluxProtocolParameter_Status_removed)) return StatusFlagDeleted;
  return 0;
}

std::unique_ptr<PelluxProtocol> PelluxWorker::pelluxProtocolForMethod(const QString& method, const QVariantMap& account,
                                                                      std::optional<PelluxError>* error) {
  // A missing key yields an empty string, so one test covers missing and empty values.
  const QString mail = account.value(QLatin1String(kPelluxProtocolParameter_mailaddress)).toString();
  const QString password = account.value(QLatin1String(kPelluxProtocolParameter_password)).toString();
  if (mail.isEmpty() || password.isEmpty()) {
    if (error)
      *error = PelluxError::pelluxErrorWithCode(kPelluxError_Code_Status, localized(QStringLiteral("No account.")));
    return nullptr;
  }
  // On success error is left untouched, so a caller that tests it has to start with it empty.
  auto protocol = std::make_unique<PelluxProtocol>(method);
  protocol->createRequest(mail, password);
  return protocol;
}

void PelluxWorker::start(const QVariantMap& account, Operation operation, Finish finish) {
  QObject* receiver = delegate_ ? delegate_->delegateObject() : nullptr;
  // The captured self keeps the worker alive for the job, even if its creator lets go of it. The
  // account is copied because the caller's map may be gone by then.
  jobs_.start(name_, receiver,
              [self = shared_from_this(), account, operation = std::move(operation), finish](JobRunner::Job& job) {
                QVariantMap result;
                result.insert(QLatin1String(kPelluxWorkerResult_Key_targetAccount), account);
                // Refers to job and to local variables of this call, so it is valid just while the
                // operation runs and must not be kept for later.
                const CardDone cardDone = [&](const QVariantMap& item) {
                  if (self->delegate_) job.callOnMain([&] { self->delegate_->cardFinished(self, item); });
                };
                try {
                  // Entries made before an exception stay in result, so a delegate can receive
                  // partial results beside the error.
                  operation(result, job.stopToken(), cardDone);
                } catch (...) {
                  result.insert(
                      QLatin1String(kPelluxWorkerResult_Key_error),
                      QVariant::fromValue(PelluxError::pelluxErrorWithCode(
                          kPelluxError_Code_Parameter, std::nullopt, QVariant::fromValue(CaughtException::current()))));
                }
                // Has to come before the finish call, because callOnMain returns after the
                // delegate's handler has run. That wait also allows result to be captured by
                // reference.
                job.stopCounting();
                if (self->delegate_) job.callOnMain([&] { (self->delegate_->*finish)(self, result); });
              });
}

void PelluxWorker::startCheckAccountWithAccount(const QVariantMap& account) {
  start(
      account,
      [account, endpoints = endpoints_](QVariantMap& result, std::stop_token stop, const CardDone&) {
        checkAccount(result, endpoints, account, stop);
      },
      &PelluxWorkerDelegate::checkAccountFinished);
}

OperationContext PelluxWorker::contextFor(const QVariantMap& account, const PreferenceStore& settings,
                                          RecordStore& store) const {
  // The store is passed by address, not copied, so it must outlive the job.
  return {endpoints_, account, OperationSettings::from(settings), &store, name_, {}, {}};
}

template <typename Run>
void PelluxWorker::startOperation(const QVariantMap& account, const PreferenceStore& settings, RecordStore& store,
                                  Finish finish, Run run) {
  // contextFor runs in the capture list, on the calling thread, so the settings are read before
  // the job begins. The lambda is mutable because the stop token and cardDone, which exist once
  // the job runs, are written into its own context.
  start(
      account,
      [context = contextFor(account, settings, store), run = std::move(run)](QVariantMap& result, std::stop_token stop,
                                                                             const CardDone& cardDone) mutable {
        context.stop = stop;
        context.cardDone = cardDone;
        run(result, context);
      },
      finish);
}

void PelluxWorker::startUploadFiles(const RecordList& records, const QVariantMap& account,
                                    const PreferenceStore& settings, RecordStore& store, StoredCheck check) {
  startOperation(account, settings, store, &PelluxWorkerDelegate::uploadFilesFinished,
                 [records = snapshotsOf(records), check](QVariantMap& result, const OperationContext& context) {
                   PelluxOperations::uploadFiles(result, context, records, check == StoredCheck::First);
                 });
}

void PelluxWorker::startGetFileList(const QVariantMap& account, const std::optional<QString>& filter,
                                    const RecordList& records, const PreferenceStore& settings, RecordStore& store) {
  startOperation(account, settings, store, &PelluxWorkerDelegate::getFileListFinished,
                 [records = snapshotsOf(records), filter](QVariantMap& result, const OperationContext& context) {
                   PelluxOperations::getFileList(result, context, records, filter);
                 });
}

void PelluxWorker::startGetFilesData(const RecordList& records, const QVariantMap& account,
                                     const PreferenceStore& settings, RecordStore& store) {
  startOperation(account, settings, store, &PelluxWorkerDelegate::getFilesDataFinished,
                 [records = snapshotsOf(records)](QVariantMap& result, const OperationContext& context) {
                   PelluxOperations::getFilesData(result, context, records);
                 });
}

void PelluxWorker::startDeleteFiles(const RecordList& records, const QVariantMap& account,
                                    const PreferenceStore& settings, RecordStore& store) {
  // The finish method and the operation must be changed together: the finish methods share one
  // signature, so the compiler accepts a wrong pairing.
  startOperation(account, settings, store, &PelluxWorkerDelegate::deleteFilesFinished,
                 [records = snapshotsOf(records)](QVariantMap& result, const OperationContext& context) {
                   PelluxOperations::deleteFiles(result, context, records);
                 });
}

void PelluxWorker::startReUploadFile(const RecordRef& record, const QVariantList& wrongFields, bool rework,
                                     const QVariantMap& account, const PreferenceStore& settings, RecordStore& store) {
  // snapshotsOf takes a list, so the record is wrapped in one and its copy taken out again.
  // first() needs a non-empty list.
  startOperation(account, settings, store, &PelluxWorkerDelegate::reUploadFileFinished,
                 [snapshot = snapshotsOf({record}).first(), wrongFields, rework](QVariantMap& result,
                                                                                 const OperationContext& context) {
                   PelluxOperations::reUploadFile(result, context, snapshot, wrongFields, rework);
                 });
}

void checkAccount(QVariantMap& result, const ServiceEndpoints& endpoints, const QVariantMap& account,
                  std::stop_token stop) {
  std::optional<PelluxError> error;
  std::unique_ptr<PelluxProtocol> protocol =
      PelluxWorker::pelluxProtocolForMethod(QLatin1String(kPelluxProtocol_Function_CheckAccount), account, &error);
  // Without a protocol, error already holds the reason; otherwise the outcome of invoke replaces
  // it. Past the next test protocol is therefore not null.
  if (protocol) error = protocol->invoke(endpoints, stop);
  if (error) {
    result.insert(QLatin1String(kPelluxWorkerResult_Key_error), QVariant::fromValue(*error));
    return;
  }
  // Inserted even when the service sent no aid, so on success the entry is present but may be an
  // empty map.
  QVariantMap updated;
  if (const std::optional<QString> aid =
          protocol->responseChildStringForName(QLatin1String(kPelluxProtocolParameter_aid)))
    updated.insert(QLatin1String(kPelluxProtocolParameter_aid), *aid);
  result.insert(QLatin1String(kPelluxWorkerResult_Key_updatedAccount), updated);
}
