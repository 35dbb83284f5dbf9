#include "service/PelluxOperations.h"

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <memory>

#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "base/VariantText.h"
#include "errors/PelluxError.h"
#include "prefs/PreferenceStore.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/CardIndex.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordStore.h"
#include "records/WorkerResult.h"
#include "service/OperationSupport.h"
#include "service/PelluxAccountObject.h"
#include "service/PelluxProtocol.h"
#include "service/PelluxWorker.h"

RecordSnapshots snapshotsOf(const RecordList& records) {
  RecordSnapshots snapshots;
  snapshots.reserve(records.size());
  for (const RecordRef& record : records) snapshots.append({record, *record});
  return snapshots;
}

OperationSettings OperationSettings::from(const PreferenceStore& preferences) {
  OperationSettings settings;
  settings.uploadPriority = preferences.value(QStringLiteral("PelluxUploadPriority"));
  // An unset selector stays without a value and adds no request node; one set to an empty text
  // still adds one. The creator below follows the same rule.
  if (const QVariant selector = preferences.value(QStringLiteral("PelluxUploadSelector")); selector.isValid())
    settings.uploadSelector = selector.toString();
  if (const QVariant creator = preferences.value(QStringLiteral("PelluxUploadCreator")); creator.isValid())
    settings.uploadCreator = creator.toString();
  settings.preferHalfWidth = preferences.boolValue(QLatin1String(kPelluxClientPreference_key_PreferHalfWidth));
  settings.chopStrings = preferences.value(QLatin1String(kPelluxClientPreference_key_chopStrings)).toMap();
  settings.ignoreFileStatusError = PelluxWorker::ignoresFileStatusError();
  return settings;
}

namespace PelluxOperations {

using namespace Support;

namespace {

void uploadOne(QVariantMap& item, const OperationContext& context, const Record& record,
               const QVariant& defaultPriority) {
  if ((record.statusFlags() & StatusFlagUploaded) && refuse(item, context, "Already uploaded.")) return;
  // The card's own priority wins from 0 upwards: with a default of 3, an own 0 gives 0, while an
  // own -1 or none gives 3. With no valid value the node is left out.
  QVariant priority = defaultPriority;
  if (const QVariant own = record.value(QStringLiteral("PelluxUploadPriority"));
      own.isValid() && numberOrText(own).toDouble() >= 0)
    priority = own;
  // Presence on the card decides, not content: an empty selector on the card overrides the one in
  // the settings.
  const std::optional<QString> selector =
      record.contains(QStringLiteral("PelluxUploadSelector"))
          ? std::optional<QString>(record.string(QStringLiteral("PelluxUploadSelector")))
          : context.settings.uploadSelector;
  const std::optional<QString> creator =
      record.contains(QStringLiteral("PelluxUploadCreator"))
          ? std::optional<QString>(record.string(QStringLiteral("PelluxUploadCreator")))
          : context.settings.uploadCreator;
  std::unique_ptr<PelluxProtocol> protocol = protocolFor(kPelluxProtocol_Function_Upload, context, item);
  if (!protocol) return;
  const std::optional<QByteArray> image = imageOf(context, record, item);
  if (!image) return;
  const QString ownType = record.string(QStringLiteral("PelluxUploadType"));
  protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_fileID), record.string(P::key_fileID()));
  protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_binaryData),
                                   PelluxProtocol::base64EncodedString(*image));
  protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_dataType),
                                   ownType.isEmpty() ? imageDataType(*image) : ownType);
  // A number is written in the C locale at its shortest, so 2.0 goes out as 2 and 2.5 as 2.5 even
  // where the desktop uses a decimal comma. Text goes out as it is.
  if (priority.isValid())
    protocol->addRequestNodeWithName(
        keyName(kPelluxProtocolParameter_priority),
        priority.typeId() == QMetaType::QString
            ? priority.toString()
            : QLocale::c().toString(priority.toDouble(), 'f', QLocale::FloatingPointShortest));
  if (selector) protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_selector), *selector);
  if (creator) protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_creator), *creator);
  std::optional<QString> fileID;
  if (const std::optional<PelluxError> error = protocol->invoke(context.endpoints, context.stop)) {
    // The service holds this file already: an earlier upload of it got through, and only its
    // answer was lost (the program was stopped, the connection dropped). It is uploaded.
    if (PelluxError::pelluxErrorCodeWithError(*error) !=
            kPelluxProtocolParameter_Response_result_FILE_ID_ALREADY_EXISTS ||
        record.string(P::key_fileID()).isEmpty())
      return setItemError(item, *error);
    // The identifier comes from the card here, which is why a card without one is treated as
    // failed above.
    fileID = record.string(P::key_fileID());
  } else {
    fileID = protocol->responseChildStringForName(keyName(kPelluxProtocolParameter_fileID));
  }
  // An accepted upload without an identifier is an error, since getFileList finds the card by it.
  if (!fileID) return setItemError(item, PelluxError::pelluxErrorWithPelluxResponseLackedParameter(P::key_fileID()));
  QVariantMap changes{{P::key_fileID(), *fileID},
                      {P::key_localUploadTime(), QDateTime::currentDateTime()},
                      {P::key_localStatusFlag(), qlonglong(record.statusFlags() | StatusFlagUploaded)}};
  if (const QVariant aid = context.account.value(keyName(kPelluxProtocolParameter_aid)); aid.isValid())
    changes.insert(P::key_accountID(), aid);
  setUpdated(item, changes);
}

}  // namespace

QString imageDataType(const QByteArray& data) {
  // The length is passed along because the TIFF signatures contain a zero byte, which would end a
  // plain C string. The minimum can exceed the signature: the four TIFF bytes alone fall short of
  // 8 and end up as image/jpeg.
  const auto begins = [&data](const char* bytes, qsizetype length, qsizetype minimum) {
    return data.size() >= minimum && data.startsWith(QByteArray(bytes, length));
  };
  if (begins("\xFF\xD8", 2, 2)) return QStringLiteral("image/jpeg");
  if (begins("\x89PNG\r\n\x1A\n", 8, 8)) return QStringLiteral("image/png");
  if (begins("GIF87a", 6, 6) || begins("GIF89a", 6, 6)) return QStringLiteral("image/gif");
  if (begins("II*\0", 4, 8) || begins("MM\0*", 4, 8)) return QStringLiteral("image/tiff");
  if (begins("BM", 2, 6)) return QStringLiteral("image/x-ms-bmp");
  return QStringLiteral("image/jpeg");
}

void uploadFiles(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records,
                 bool checkStored) {
  beginWithRecords(result, context, records);
  const QVariant& setting = context.settings.uploadPriority;
  const QVariant defaultPriority = setting.isValid() && numberOrText(setting).toDouble() > 0 ? setting : QVariant();
  const CardIndex stored =
      checkStored && context.store
          ? CardIndex(CardIndex::copies(context.store->readStoredRecords().records.value_or(RecordList())))
          : CardIndex();
  Items items;
  for (const RecordSnapshot& record : records) {
    QVariantMap& item = items.add(record.live);
    if (const Record* there = stored.sameCard(record.copy); there && (there->statusFlags() & StatusFlagUploaded)) {
      systemLog(formatted(QStringLiteral("%@ was uploaded by another program meanwhile; it is not sent again."),
                          record.copy.string(P::key_localFilename())));
      setUpdated(item, QVariantMap());
      continue;
    }
    uploadOne(item, context, record.copy, defaultPriority);
    finishCard(item, context);
  }
  items.storeIn(result);
}

// ---- the file list ----

namespace {

// The service's entries by file identifier, from the answer's file list.
QHash<QString, QVariantMap> serviceEntries(PelluxElement list) {
  // The keys written here must be the record's own field names, because sameText looks both sides
  // up under one name. An identifier listed twice keeps its last entry.
  QHash<QString, QVariantMap> entries;
  for (PelluxElement file = PelluxProtocol::childForName(keyName(kPelluxProtocolParameter_file), list); file;
       file = PelluxProtocol::siblingForName(keyName(kPelluxProtocolParameter_file), file)) {
    const std::optional<QString> fileID =
        PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_fileID), file);
    if (!fileID) continue;
    QVariantMap entry;
    for (const char* name : {kPelluxProtocolParameter_status, kPelluxProtocolParameter_statusCode})
      if (const std::optional<QString> value = PelluxProtocol::childStringForName(keyName(name), file);
          value && !value->isEmpty())
        entry.insert(keyName(name), *value);
    if (const std::optional<QString> modified =
            PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_lastModified), file);
        modified && !modified->isEmpty())
      entry.insert(P::key_lastUpdateTime(), modified->toLongLong());
    entries.insert(*fileID, entry);
  }
  return entries;
}

// Texts compared as the service list compares them: a missing value equals nothing.
bool sameText(const QVariantMap& entry, const Record& record, const QString& name) {
  // Two missing values differ too, so a card whose status code is absent on both sides is reported
  // as changed whenever the service lists it.
  return entry.contains(name) && record.contains(name) && entry.value(name).toString() == record.string(name);
}

}  // namespace

// Example: with cards A and B, the answer lists B, C and D, D being removed. B is found, and
// updated if its status or code differs; C becomes unknown; A and D appear in none of the lists.
void getFileList(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records,
                 const std::optional<QString>& filter) {
  // Put in first, so that a result that ends in an error still names its filter.
  if (filter) result.insert(keyName(kPelluxWorkerResult_Key_recordList_filter), *filter);
  std::optional<PelluxError> error;
  std::unique_ptr<PelluxProtocol> protocol = PelluxWorker::pelluxProtocolForMethod(
      QLatin1String(kPelluxProtocol_Function_GetFileList), context.account, &error);
  if (!protocol) return setError(result, kPelluxWorkerResult_Key_error, *error);
  if (filter) protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_statusFilter), *filter);
  const QString watermarkKey = PelluxAccountObject::key_lastUpdateTimeForFileStatus(filter);
  // A missing or non-numeric watermark reads as 0 and leaves the node out, so the request has no
  // lower bound.
  if (const qint64 watermark = context.account.value(watermarkKey).toLongLong(); watermark > 0)
    protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_modifiedAfter), QString::number(watermark));
  if (const std::optional<PelluxError> failure = protocol->invoke(context.endpoints, context.stop))
    return setError(result, kPelluxWorkerResult_Key_error, *failure);
  const PelluxElement list = protocol->responseChildForName(keyName(kPelluxProtocolParameter_fileList));
  if (!list)
    return setError(
        result, kPelluxWorkerResult_Key_error,
        PelluxError::pelluxErrorWithPelluxResponseLackedParameter(keyName(kPelluxProtocolParameter_fileList)));
  const std::optional<QString> next =
      protocol->responseChildStringForName(keyName(kPelluxProtocolParameter_nextModifiedAfter));
  // Demanded before the lists are filled in: without a new watermark the call counts as failed and
  // gives none to replace the old one.
  if (!next)
    return setError(
        result, kPelluxWorkerResult_Key_error,
        PelluxError::pelluxErrorWithPelluxResponseLackedParameter(keyName(kPelluxProtocolParameter_nextModifiedAfter)));

  QHash<QString, QVariantMap> entries = serviceEntries(list);
  RecordList found;
  QVariantMap changed;
  for (const RecordSnapshot& record : records) {
    const QString fileID = record.copy.string(P::key_fileID());
    const auto entry = entries.find(fileID);
    if (entry == entries.end()) continue;
    found.append(record.live);
    if (!sameText(*entry, record.copy, P::key_fileStatus()) ||
        !sameText(*entry, record.copy, P::key_fileStatusCode())) {
      // The bits derived from the service's status are added to the card's; none is taken away.
      const quint32 flags = record.copy.statusFlags() | PelluxWorker::localStatusFlagWithPelluxFileStatus(
                                                            stringOf(Record(*entry), P::key_fileStatus()));
      entry->insert(P::key_localStatusFlag(), qlonglong(flags));
      changed.insert(fileID, *entry);
    }
    // A matched entry is taken out, so what remains after the loop is what the service listed and
    // the given cards lack.
    entries.erase(entry);
  }
  QStringList unknown;
  for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
    if (entry->value(P::key_fileStatus()).toString() != QLatin1String(kPelluxProtocolParameter_Status_removed))
      unknown.append(entry.key());
  result.insert(keyName(kPelluxWorkerResult_Key_recordList), QVariant::fromValue(found));
  result.insert(keyName(kPelluxWorkerResult_Key_updated), changed);
  result.insert(keyName(kPelluxWorkerResult_Key_unknownRecordIdList), unknown);
  // Returned under the key it was read from, so that another filter's watermark is not moved. An
  // answer of 1200 without a filter gives modifiedAfter 1200, which the next such request sends
  // once mergeAccountEntries has taken it in.
  result.insert(keyName(kPelluxWorkerResult_Key_updatedAccount), QVariantMap{{watermarkKey, next->toLongLong()}});
}

}  // namespace PelluxOperations
