#include "service/OperationSupport.h"

#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "base/VariantText.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/RecordStore.h"
#include "service/PelluxProtocol.h"
#include "service/PelluxWorker.h"

namespace PelluxOperations::Support {

void setError(QVariantMap& target, const char* key, const PelluxError& error) {
  target.insert(QLatin1String(key), QVariant::fromValue(error));
}

void setUpdated(QVariantMap& item, const QVariant& changes) {
  item.insert(QLatin1String(kPelluxWorkerResult_Key_updatedRecords_updated), changes);
}
void setItemError(QVariantMap& item, const PelluxError& error) { setError(item, kPelluxWorkerResult_Key_error, error); }

// Hands a card's successful item on to be stored at once.
void finishCard(QVariantMap& item, const OperationContext& context) {
  if (!context.cardDone || !item.contains(keyName(kPelluxWorkerResult_Key_updatedRecords_updated))) return;
  context.cardDone(item);
  item.insert(keyName(kPelluxWorkerResult_Key_updatedRecords_applied), true);
}

// "originalRecords", and the whole call's "No account." when the credentials are missing (each
// record then fails with it too, when its request would be made).
void beginWithRecords(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records) {
  RecordList live;
  for (const RecordSnapshot& record : records) live.append(record.live);
  result.insert(keyName(kPelluxWorkerResult_Key_originalRecords), QVariant::fromValue(live));
  if (context.account.value(keyName(kPelluxProtocolParameter_mailaddress)).toString().isEmpty() ||
      context.account.value(keyName(kPelluxProtocolParameter_password)).toString().isEmpty())
    setError(result, kPelluxWorkerResult_Key_error,
             PelluxError::pelluxErrorWithCode(kPelluxError_Code_Status, localized("No account.")));
}

// A record-state refusal: the item's error, or, when refusals are ignored, a log line (and the
// record goes on). True when the record is done.
bool refuse(QVariantMap& item, const OperationContext& context, const char* message) {
  const PelluxError refusal = PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, localized(message));
  if (context.settings.ignoreFileStatusError) {
    systemLog(formatted(QStringLiteral("Ignoring FileStatusError: %@"), QVariant::fromValue(refusal)));
    return false;
  }
  setItemError(item, refusal);
  return true;
}

QVariant numberOrText(const QVariant& value) {
  if (value.typeId() == QMetaType::QString) return value.toString().toDouble();
  return value.toDouble();
}

// The protocol object of a call, or the item's error.
std::unique_ptr<PelluxProtocol> protocolFor(const char* method, const OperationContext& context, QVariantMap& item) {
  std::optional<PelluxError> error;
  std::unique_ptr<PelluxProtocol> protocol =
      PelluxWorker::pelluxProtocolForMethod(QLatin1String(method), context.account, &error);
  if (!protocol) setItemError(item, *error);
  return protocol;
}

std::optional<QString> stringOf(const Record& record, const QString& name) {
  return record.contains(name) ? std::optional<QString>(record.string(name)) : std::nullopt;
}

std::optional<QByteArray> imageOf(const OperationContext& context, const Record& record, QVariantMap& item) {
  std::optional<QByteArray> image = context.store->jpegDataWithRecord(record);
  if (!image)
    setItemError(item, PelluxError::pelluxErrorWithFilePath(
                           context.store->imagePathWithRecord(record).value_or(record.string(P::key_localFilename()))));
  return image;
}

QDateTime timeOf(qint64 milliseconds) { return QDateTime::fromMSecsSinceEpoch(milliseconds); }

qint64 integerOf(const std::optional<QString>& text) { return text ? text->toLongLong() : 0; }

// Checks shared by GetFileData, Delete and ReUpload: the card is of this account and has a file
// identifier. True when the record is done.
bool refusedForAccount(QVariantMap& item, const OperationContext& context, const Record& record, bool needsFileID) {
  const QString accountID = context.account.value(keyName(kPelluxProtocolParameter_aid)).toString();
  const QString recordID = record.string(P::key_accountID());
  if (!accountID.isEmpty() && !recordID.isEmpty() && accountID != recordID) {
    setItemError(item, PelluxError::pelluxErrorWithCode(
                           kPelluxError_Code_RecordStatus,
                           formatted(localized("Conflicted accountID: %@/%@"), accountID, recordID)));
    return true;
  }
  if (needsFileID && record.string(P::key_fileID()).isEmpty()) {
    setItemError(item,
                 PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus,
                                                  formatted(localized("Missing parameter: %@"), P::key_fileID())));
    return true;
  }
  return false;
}

}  // namespace PelluxOperations::Support
