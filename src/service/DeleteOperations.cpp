/*
 * Builds the Delete and ReUpload requests and turns their answers into result items. Each record
 * is first checked against its account and status flags; a refused one gets its error without
 * being sent. One record is deleted with a request of its own, while several share one request
 * whose answer is split up again by file identifier. The records are only read here: new flags and
 * statuses go into the items as changes for the caller to apply.
 */
#include <QDateTime>
#include <QHash>
#include <QLocale>

#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "base/VariantText.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/RecordStore.h"
#include "service/OperationSupport.h"
#include "service/PelluxOperations.h"
#include "service/PelluxProtocol.h"
#include "service/PelluxWorker.h"

// Deleting cards' files from the service and sending a card again (Delete, ReUpload).
namespace PelluxOperations {

using namespace Support;

// ---- delete and re-upload ----

namespace {

// The flag is added to the record's present ones, so a deleted card still counts as uploaded,
// digitized and so on; reUploadFile's checks depend on that.
QVariantMap deletedChanges(const Record& record) {
  return {{P::key_localStatusFlag(), qlonglong(record.statusFlags() | StatusFlagDeleted)},
          {P::key_fileStatus(), QString()}};
}

// The checks before a Delete; true when the record is done.
bool refusedForDelete(QVariantMap& item, const OperationContext& context, const Record& record) {
  // The account check comes first and cannot be ignored. The two status checks go through refuse,
  // which returns false when the settings ignore such errors, and the record is then sent after
  // all.
  if (refusedForAccount(item, context, record, true)) return true;
  if (!(record.statusFlags() & StatusFlagUploaded) && refuse(item, context, "Not uploaded.")) return true;
  return (record.statusFlags() & StatusFlagDeleted) && refuse(item, context, "Already deleted.");
}

void deleteOne(QVariantMap& item, const OperationContext& context, const Record& record) {
  if (refusedForDelete(item, context, record)) return;
  std::unique_ptr<PelluxProtocol> protocol = protocolFor(kPelluxProtocol_Function_Delete, context, item);
  if (!protocol) return;
  protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_fileID), record.string(P::key_fileID()));
  // Any failure ends here with the item's error, so the record is marked deleted only after the
  // service has accepted the request.
  if (const std::optional<PelluxError> error = protocol->invoke(context.endpoints, context.stop))
    return setItemError(item, *error);
  setUpdated(item, deletedChanges(record));
}

// The outcome the multi-file answer gives one file.
void takeDeletion(QVariantMap& item, const Record& record, PelluxElement deleting, const QString& fileID) {
  for (PelluxElement entry = PelluxProtocol::childForName(keyName(kPelluxProtocolParameter_deletingFile), deleting);
       entry; entry = PelluxProtocol::siblingForName(keyName(kPelluxProtocolParameter_deletingFile), entry)) {
    // Entries are matched by identifier, not by position, so the answer may list the files in
    // another order than the request.
    if (PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_fileID), entry) != fileID) continue;
    const std::optional<QString> outcome =
        PelluxProtocol::childStringForName(keyName(kPelluxProtocolParameter_result), entry);
    if (outcome == QStringLiteral("0")) return setUpdated(item, deletedChanges(record));
    // A result of "12" becomes the error for 12. A missing or non-numeric result converts to 0 and
    // leaves the loop for the general error below.
    if (const qint32 value = outcome ? outcome->toInt() : 0; value != 0)
      return setItemError(item, *PelluxError::pelluxErrorForResultValue(value));
    break;
  }
  // Also reached when no entry names this file: without an explicit "0" a deletion is not taken as
  // done.
  setItemError(item, *PelluxError::pelluxErrorForResultValue(999));
}

// Works in two passes: the first adds an item for every record and collects the sendable ones, the
// second gives each collected file its outcome after the single request.
void deleteMany(Items& items, const OperationContext& context, const RecordSnapshots& records) {
  std::optional<PelluxError> protocolError;
  // Made once, before the loop. If it fails, every record that passes the checks gets the same
  // error, and the refused ones keep their own.
  std::unique_ptr<PelluxProtocol> protocol = PelluxWorker::pelluxProtocolForMethod(
      QLatin1String(kPelluxProtocol_Function_Delete), context.account, &protocolError);
  PelluxElement list;  // made with the first file, so that it is always attached to the request
  QHash<QString, std::pair<qsizetype, const Record*>> remembered;  // the item's index, the record
  QStringList order;
  for (const RecordSnapshot& record : records) {
    QVariantMap& item = items.add(record.live);
    if (refusedForDelete(item, context, record.copy)) continue;
    if (!protocol) {
      setItemError(item, *protocolError);
      continue;
    }
    if (!list) list = protocol->newRequestChild(keyName(kPelluxProtocolParameter_fileIDList));
    const QString fileID = record.copy.string(P::key_fileID());
    PelluxProtocol::addChild(list, protocol->newRequestChild(keyName(kPelluxProtocolParameter_fileID), fileID));
    if (!remembered.contains(fileID)) order.append(fileID);
    // The index is kept instead of a reference, because adding the next item may move the earlier
    // ones. The record pointer stays good, as it points into the caller's list.
    remembered.insert(fileID, {items.size() - 1, &record.copy});
  }
  // Covers an empty input, records that were all refused, and a protocol that could not be made;
  // past this line protocol is therefore not null.
  if (remembered.isEmpty()) return;
  protocol->addRequestNode(list);
  const std::optional<PelluxError> error = protocol->invoke(context.endpoints, context.stop);
  const PelluxElement deleting =
      error ? PelluxElement() : protocol->responseChildForName(keyName(kPelluxProtocolParameter_deletingFileList));
  // The hash has no order of its own, so the separate list keeps the outcomes in input order.
  for (const QString& fileID : order) {
    const auto [index, record] = remembered.value(fileID);
    QVariantMap& item = items.at(index);
    // A failed call applies to all files sent. The error is tested first because deleting is empty
    // in that case too, which would otherwise be reported as a missing parameter.
    if (error)
      setItemError(item, *error);
    else if (!deleting)
      setItemError(item, PelluxError::pelluxErrorWithPelluxResponseLackedParameter(
                             keyName(kPelluxProtocolParameter_deletingFileList)));
    else
      takeDeletion(item, *record, deleting, fileID);
  }
}

// The checks before a re-upload; true when the record is done.
bool refusedForReUpload(QVariantMap& item, const OperationContext& context, const Record& record, bool rework) {
  if (refusedForAccount(item, context, record, true)) return true;
  const quint32 flags = record.statusFlags();
  // All four flags are needed, and the first one missing decides the message: a card that is
  // uploaded and digitized, but neither downloaded nor deleted, is refused with "Not downloaded."
  const std::pair<quint32, const char*> required[] = {{StatusFlagUploaded, "Not uploaded."},
                                                      {StatusFlagDigitized, "Not digitized."},
                                                      {StatusFlagDownloaded, "Not downloaded."},
                                                      {StatusFlagDeleted, "Not deleted."}};
  for (const auto& [flag, refusal] : required)
    if (!(flags & flag) && refuse(item, context, refusal)) return true;
  // A card already reported can be sent again only as rework.
  return !rework && (flags & StatusFlagReported) && refuse(item, context, "Already reported.");
}

}  // namespace

void deleteFiles(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records) {
  beginWithRecords(result, context, records);
  Items items;
  // An empty list takes the second branch, which sends nothing; storeIn then still writes an empty
  // item list.
  if (records.size() == 1)
    deleteOne(items.add(records.first().live), context, records.first().copy);
  else
    deleteMany(items, context, records);
  items.storeIn(result);
}

void reUploadFile(QVariantMap& result, const OperationContext& context, const RecordSnapshot& snapshot,
                  const QVariantList& wrongFields, bool rework) {
  beginWithRecords(result, context, {snapshot});
  Items items;
  QVariantMap& item = items.add(snapshot.live);
  const Record& record = snapshot.copy;
  // Every way out has to go through this, since the item reaches the result only when the list is
  // stored.
  const auto finish = [&] { items.storeIn(result); };
  if (refusedForReUpload(item, context, record, rework)) return finish();
  // On failure imageOf has already put the error into the item, as protocolFor does below.
  const std::optional<QByteArray> image = imageOf(context, record, item);
  if (!image) return finish();
  std::unique_ptr<PelluxProtocol> protocol = protocolFor(kPelluxProtocol_Function_ReUpload, context, item);
  if (!protocol) return finish();
  protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_fileID), record.string(P::key_fileID()));
  protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_binaryData),
                                   PelluxProtocol::base64EncodedString(*image));
  protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_dataType), QStringLiteral("image/jpeg"));
  if (rework) protocol->addRequestNodeWithName(keyName(kPelluxProtocolParameter_Rework), QStringLiteral("1"));
  const PelluxElement list = protocol->newRequestChild(keyName(kPelluxProtocolParameter_textAttributeList));
  // These are the texts as the service last sent them, before getFilesData's half-width conversion
  // and chopping, so local clean-up is not sent back as if it were the service's reading.
  const QVariantMap original = record.value(P::key_localDigitizedAttributesOriginal()).toMap();
  for (auto field = original.cbegin(); field != original.cend(); ++field) {
    const int type = field.key().toInt();
    if (type <= 0) continue;
    // The caller may list field types as numbers or as texts, so for type 3 both 3 and "3" are
    // looked up.
    const bool wrong = wrongFields.contains(QVariant(type)) || wrongFields.contains(QVariant(field.key()));
    const QString value = field.value().toString();
    // An empty field is left out unless it is marked wrong; then it is sent with the error
    // attribute and a value element without text.
    if (!wrong && value.isEmpty()) continue;
    const PelluxElement attribute = protocol->newRequestChild(keyName(kPelluxProtocolParameter_textAttribute));
    if (wrong) PelluxProtocol::setAttribute(attribute, keyName(kPelluxProtocolParameter_error), QStringLiteral("1"));
    PelluxProtocol::addChild(attribute, protocol->newRequestChild(keyName(kPelluxProtocolParameter_type), field.key()));
    PelluxProtocol::addChild(attribute,
                             protocol->newRequestChild(keyName(kPelluxProtocolParameter_value),
                                                       value.isEmpty() ? std::nullopt : std::optional<QString>(value)));
    PelluxProtocol::addChild(list, attribute);
  }
  protocol->addRequestNode(list);
  if (const std::optional<PelluxError> error = protocol->invoke(context.endpoints, context.stop)) {
    setItemError(item, *error);
    return finish();
  }
  const quint32 flags = record.statusFlags();
  QVariantMap changes;
  if (rework) {
    // Rework starts the card's cycle anew: one that was uploaded, digitized, downloaded and
    // deleted is left as uploaded and reported. Its old file status is cleared along with the
    // flags.
    changes.insert(P::key_localStatusFlag(), qlonglong((flags & ~quint32(StatusFlagDigitizing | StatusFlagDigitized |
                                                                         StatusFlagDeleted | StatusFlagDownloaded)) |
                                                       StatusFlagReported));
    changes.insert(P::key_fileStatus(), QString());
  } else {
    // A plain report adds its flag and leaves the rest, so the card remains digitized and deleted.
    changes.insert(P::key_localStatusFlag(), qlonglong(flags | StatusFlagReported));
  }
  setUpdated(item, changes);
  finish();
}

}  // namespace PelluxOperations
