#include "service/PelluxOperations.h"

#include <locale.h>
#include <regex.h>

#include <QDateTime>
#include <QHash>
#include <QLocale>
#include <clocale>
#include <memory>

#include "base/Format.h"
#include "base/Localization.h"
#include "base/SystemLog.h"
#include "errors/PelluxError.h"
#include "prefs/PreferenceStore.h"
#include "protocol/PelluxProtocolConstants.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordStore.h"
#include "records/WorkerResult.h"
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

namespace {

using P = PelluxFileObject;

QString text(const char* english) { return localized(QLatin1String(english)); }
QString key(const char* name) { return QLatin1String(name); }

void setError(QVariantMap& target, const char* key, const PelluxError& error) {
  target.insert(QLatin1String(key), QVariant::fromValue(error));
}

// A worker result's list of update items, built in input order.
class Items {
 public:
  // The new item; the reference holds until the next one is added.
  QVariantMap& add(const RecordRef& source) {
    items_.append(RecordBatchUpdate::updateItem(source, QVariant()));
    items_.last().remove(QLatin1String(kPelluxWorkerResult_Key_updatedRecords_updated));
    return items_.last();
  }
  QVariantMap& at(qsizetype index) { return items_[index]; }
  qsizetype size() const { return items_.size(); }
  void storeIn(QVariantMap& result) const {
    QVariantList list;
    for (const QVariantMap& item : items_) list.append(item);
    result.insert(QLatin1String(kPelluxWorkerResult_Key_updatedRecords), list);
    result.remove(QLatin1String(kPelluxWorkerResult_Key_originalRecords));
  }

 private:
  QList<QVariantMap> items_;
};

void setUpdated(QVariantMap& item, const QVariant& changes) {
  item.insert(QLatin1String(kPelluxWorkerResult_Key_updatedRecords_updated), changes);
}
void setItemError(QVariantMap& item, const PelluxError& error) { setError(item, kPelluxWorkerResult_Key_error, error); }

// Hands a card's successful item on to be stored at once.
void finishCard(QVariantMap& item, const OperationContext& context) {
  if (!context.cardDone || !item.contains(key(kPelluxWorkerResult_Key_updatedRecords_updated))) return;
  context.cardDone(item);
  item.insert(key(kPelluxWorkerResult_Key_updatedRecords_applied), true);
}

// "originalRecords", and the whole call's "No account." when the credentials are missing (each
// record then fails with it too, when its request would be made).
void beginWithRecords(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records) {
  RecordList live;
  for (const RecordSnapshot& record : records) live.append(record.live);
  result.insert(key(kPelluxWorkerResult_Key_originalRecords), QVariant::fromValue(live));
  if (context.account.value(key(kPelluxProtocolParameter_mailaddress)).toString().isEmpty() ||
      context.account.value(key(kPelluxProtocolParameter_password)).toString().isEmpty())
    setError(result, kPelluxWorkerResult_Key_error,
             PelluxError::pelluxErrorWithCode(kPelluxError_Code_Status, text("No account.")));
}

// A record-state refusal: the item's error, or, when refusals are ignored, a log line (and the
// record goes on). True when the record is done.
bool refuse(QVariantMap& item, const OperationContext& context, const char* message) {
  const PelluxError refusal = PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, text(message));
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
  const QString accountID = context.account.value(key(kPelluxProtocolParameter_aid)).toString();
  const QString recordID = record.string(P::key_accountID());
  if (!accountID.isEmpty() && !recordID.isEmpty() && accountID != recordID) {
    setItemError(item,
                 PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus,
                                                  formatted(text("Conflicted accountID: %@/%@"), accountID, recordID)));
    return true;
  }
  if (needsFileID && record.string(P::key_fileID()).isEmpty()) {
    setItemError(item, PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus,
                                                        formatted(text("Missing parameter: %@"), P::key_fileID())));
    return true;
  }
  return false;
}

void uploadOne(QVariantMap& item, const OperationContext& context, const Record& record,
               const QVariant& defaultPriority) {
  if ((record.statusFlags() & StatusFlagUploaded) && refuse(item, context, "Already uploaded.")) return;
  QVariant priority = defaultPriority;
  if (const QVariant own = record.value(QStringLiteral("PelluxUploadPriority"));
      own.isValid() && numberOrText(own).toDouble() >= 0)
    priority = own;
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
  protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_fileID), record.string(P::key_fileID()));
  protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_binaryData),
                                   PelluxProtocol::base64EncodedString(*image));
  protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_dataType),
                                   ownType.isEmpty() ? imageDataType(*image) : ownType);
  if (priority.isValid())
    protocol->addRequestNodeWithName(
        key(kPelluxProtocolParameter_priority),
        priority.typeId() == QMetaType::QString
            ? priority.toString()
            : QLocale::c().toString(priority.toDouble(), 'f', QLocale::FloatingPointShortest));
  if (selector) protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_selector), *selector);
  if (creator) protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_creator), *creator);
  std::optional<QString> fileID;
  if (const std::optional<PelluxError> error = protocol->invoke(context.endpoints, context.stop)) {
    // The service holds this file already: an earlier upload of it got through, and only its
    // answer was lost (the program was stopped, the connection dropped). It is uploaded.
    if (PelluxError::pelluxErrorCodeWithError(*error) !=
            kPelluxProtocolParameter_Response_result_FILE_ID_ALREADY_EXISTS ||
        record.string(P::key_fileID()).isEmpty())
      return setItemError(item, *error);
    fileID = record.string(P::key_fileID());
  } else {
    fileID = protocol->responseChildStringForName(key(kPelluxProtocolParameter_fileID));
  }
  if (!fileID) return setItemError(item, PelluxError::pelluxErrorWithPelluxResponseLackedParameter(P::key_fileID()));
  QVariantMap changes{{P::key_fileID(), *fileID},
                      {P::key_localUploadTime(), QDateTime::currentDateTime()},
                      {P::key_localStatusFlag(), qlonglong(record.statusFlags() | StatusFlagUploaded)}};
  if (const QVariant aid = context.account.value(key(kPelluxProtocolParameter_aid)); aid.isValid())
    changes.insert(P::key_accountID(), aid);
  setUpdated(item, changes);
}

}  // namespace

QString imageDataType(const QByteArray& data) {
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

void uploadFiles(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records) {
  beginWithRecords(result, context, records);
  const QVariant& setting = context.settings.uploadPriority;
  const QVariant defaultPriority = setting.isValid() && numberOrText(setting).toDouble() > 0 ? setting : QVariant();
  Items items;
  for (const RecordSnapshot& record : records) {
    QVariantMap& item = items.add(record.live);
    uploadOne(item, context, record.copy, defaultPriority);
    finishCard(item, context);
  }
  items.storeIn(result);
}

// ---- the file list ----

namespace {

// The service's entries by file identifier, from the answer's file list.
QHash<QString, QVariantMap> serviceEntries(PelluxElement list) {
  QHash<QString, QVariantMap> entries;
  for (PelluxElement file = PelluxProtocol::childForName(key(kPelluxProtocolParameter_file), list); file;
       file = PelluxProtocol::siblingForName(key(kPelluxProtocolParameter_file), file)) {
    const std::optional<QString> fileID =
        PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_fileID), file);
    if (!fileID) continue;
    QVariantMap entry;
    for (const char* name : {kPelluxProtocolParameter_status, kPelluxProtocolParameter_statusCode})
      if (const std::optional<QString> value = PelluxProtocol::childStringForName(key(name), file);
          value && !value->isEmpty())
        entry.insert(key(name), *value);
    if (const std::optional<QString> modified =
            PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_lastModified), file);
        modified && !modified->isEmpty())
      entry.insert(P::key_lastUpdateTime(), modified->toLongLong());
    entries.insert(*fileID, entry);
  }
  return entries;
}

// Texts compared as the service list compares them: a missing value equals nothing.
bool sameText(const QVariantMap& entry, const Record& record, const QString& name) {
  return entry.contains(name) && record.contains(name) && entry.value(name).toString() == record.string(name);
}

}  // namespace

void getFileList(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records,
                 const std::optional<QString>& filter) {
  if (filter) result.insert(key(kPelluxWorkerResult_Key_recordList_filter), *filter);
  std::optional<PelluxError> error;
  std::unique_ptr<PelluxProtocol> protocol = PelluxWorker::pelluxProtocolForMethod(
      QLatin1String(kPelluxProtocol_Function_GetFileList), context.account, &error);
  if (!protocol) return setError(result, kPelluxWorkerResult_Key_error, *error);
  if (filter) protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_statusFilter), *filter);
  const QString watermarkKey = PelluxAccountObject::key_lastUpdateTimeForFileStatus(filter);
  if (const qint64 watermark = context.account.value(watermarkKey).toLongLong(); watermark > 0)
    protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_modifiedAfter), QString::number(watermark));
  if (const std::optional<PelluxError> failure = protocol->invoke(context.endpoints, context.stop))
    return setError(result, kPelluxWorkerResult_Key_error, *failure);
  const PelluxElement list = protocol->responseChildForName(key(kPelluxProtocolParameter_fileList));
  if (!list)
    return setError(result, kPelluxWorkerResult_Key_error,
                    PelluxError::pelluxErrorWithPelluxResponseLackedParameter(key(kPelluxProtocolParameter_fileList)));
  const std::optional<QString> next =
      protocol->responseChildStringForName(key(kPelluxProtocolParameter_nextModifiedAfter));
  if (!next)
    return setError(
        result, kPelluxWorkerResult_Key_error,
        PelluxError::pelluxErrorWithPelluxResponseLackedParameter(key(kPelluxProtocolParameter_nextModifiedAfter)));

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
      const quint32 flags = record.copy.statusFlags() | PelluxWorker::localStatusFlagWithPelluxFileStatus(
                                                            stringOf(Record(*entry), P::key_fileStatus()));
      entry->insert(P::key_localStatusFlag(), qlonglong(flags));
      changed.insert(fileID, *entry);
    }
    entries.erase(entry);
  }
  QStringList unknown;
  for (auto entry = entries.cbegin(); entry != entries.cend(); ++entry)
    if (entry->value(P::key_fileStatus()).toString() != QLatin1String(kPelluxProtocolParameter_Status_removed))
      unknown.append(entry.key());
  result.insert(key(kPelluxWorkerResult_Key_recordList), QVariant::fromValue(found));
  result.insert(key(kPelluxWorkerResult_Key_updated), changed);
  result.insert(key(kPelluxWorkerResult_Key_unknownRecordIdList), unknown);
  result.insert(key(kPelluxWorkerResult_Key_updatedAccount), QVariantMap{{watermarkKey, next->toLongLong()}});
}

// ---- the file data ----

QString halfWidth(const QString& text) {
  QString half = text;
  for (QChar& unit : half) {
    if (unit.unicode() >= 0xFF01 && unit.unicode() <= 0xFF5D)
      unit = QChar(unit.unicode() - 0xFEE0);
    else if (unit.unicode() == 0x3000)
      unit = QLatin1Char(' ');
  }
  return half;
}

ChopOutcome chopped(const QString& text, const QString& expression) {
  // Matching is on the bytes of UTF-8 text, whatever the user's locale.
  const locale_t bytes = newlocale(LC_ALL_MASK, "C", locale_t(0));
  const locale_t previous = uselocale(bytes);
  regex_t compiled;
  const QByteArray pattern = expression.toUtf8();
  ChopOutcome outcome;
  if (regcomp(&compiled, pattern.constData(), REG_EXTENDED) == 0) {
    outcome.compiled = true;
    const QByteArray value = text.toUtf8();
    regmatch_t match;
    if (regexec(&compiled, value.constData(), 1, &match, 0) == 0)
      outcome.cut = QString::fromUtf8(value.left(match.rm_so) + value.mid(match.rm_eo));
    regfree(&compiled);
  }
  uselocale(previous);
  freelocale(bytes);
  return outcome;
}

namespace {

// The digitized fields of an answer merged into the record's; gives the search text.
QString takeAttributes(PelluxElement list, const OperationSettings& settings, const Record& record,
                       QVariantMap& changes) {
  QVariantMap attributes = record.value(P::key_localDigitizedAttributes()).toMap();
  QVariantMap received;
  QString search;
  for (PelluxElement field = PelluxProtocol::childForName(key(kPelluxProtocolParameter_textAttribute), list); field;
       field = PelluxProtocol::siblingForName(key(kPelluxProtocolParameter_textAttribute), field)) {
    const int type =
        PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_type), field).value_or(QString()).toInt();
    const std::optional<QString> value = PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_value), field);
    if (type <= 0 || !value) continue;
    const QString fieldKey = QString::number(type);
    attributes.insert(fieldKey, *value);
    received.insert(fieldKey, *value);
    search += *value + u'\n';
    if (settings.preferHalfWidth) {
      if (const QString half = halfWidth(*value); half != *value) {
        attributes.insert(fieldKey, half);
        search += half + u'\n';
      }
    }
    const QString expression = settings.chopStrings.value(fieldKey).toString();
    if (expression.isEmpty()) continue;
    const ChopOutcome chop = chopped(*value, expression);
    if (!chop.compiled)
      systemLog(formatted(QStringLiteral("regcomp failed for \"%@\"."), expression));
    else if (chop.cut)  // without a match the field stays as it is (also in half-width)
      attributes.insert(fieldKey, *chop.cut);
  }
  changes.insert(P::key_localDigitizedAttributes(), attributes);
  changes.insert(P::key_localDigitizedAttributesOriginal(), received);
  changes.insert(P::key_localDigitizedAttributesSearchTag(), search);
  return search;
}

void takeExtraProperties(PelluxElement extra, const Record& record, QVariantMap& changes) {
  if (const qint64 accepted =
          integerOf(PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_acceptedTime), extra));
      accepted > 0) {
    changes.insert(P::key_acceptedTime(), timeOf(accepted));
    if (!record.contains(P::key_localUploadTime())) changes.insert(P::key_localUploadTime(), timeOf(accepted));
  }
  if (const qint64 committed =
          integerOf(PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_committedTime), extra));
      committed > 0)
    changes.insert(P::key_committedTime(), timeOf(committed));
  if (const std::optional<QString> rotation =
          PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_rotation), extra))
    changes.insert(P::key_localImageRotation(), qlonglong(rotation->toLongLong()));
  if (const std::optional<QString> creator =
          PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_creator), extra);
      creator && !record.contains(key(kPelluxProtocolParameter_creator)))
    changes.insert(key(kPelluxProtocolParameter_creator), *creator);
}

bool hasImageOrFields(const QVariantMap& values) {
  return !values.value(P::key_localFilepath()).toString().isEmpty() ||
         !values.value(P::key_localFilename()).toString().isEmpty() ||
         !values.value(P::key_localDigitizedAttributes()).toMap().isEmpty();
}

bool isSynchronizing(const QString& workerName) {
  return workerName == QLatin1String("Synchronizing") || workerName == text("Synchronizing");
}

void getFileData(QVariantMap& item, const OperationContext& context, const Record& record) {
  if (refusedForAccount(item, context, record, false)) return;
  if (!(record.statusFlags() & StatusFlagUploaded) && refuse(item, context, "Not uploaded.")) return;
  if ((record.statusFlags() & StatusFlagDeleted) && isSynchronizing(context.workerName))
    return setUpdated(item, QVariantMap());
  std::unique_ptr<PelluxProtocol> protocol = protocolFor(kPelluxProtocol_Function_GetFileData, context, item);
  if (!protocol) return;
  protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_fileID), record.string(P::key_fileID()));
  const bool hasImage = context.store->imagePathWithRecord(record) || !record.string(P::key_localFilename()).isEmpty();
  if (!hasImage) protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_withImage), QStringLiteral("1"));

  QVariantMap changes;
  quint32 newFlags = 0;
  bool dropReported = false;
  if (const std::optional<PelluxError> error = protocol->invoke(context.endpoints, context.stop)) {
    if (PelluxError::pelluxErrorCodeWithError(*error) != kPelluxProtocolParameter_Response_result_NO_SUCH_FILE)
      return setItemError(item, *error);
    newFlags = StatusFlagDeleted;
  } else {
    const std::optional<QString> oldStatus = stringOf(record, P::key_fileStatus());
    const std::optional<QString> status = protocol->responseChildStringForName(key(kPelluxProtocolParameter_status));
    newFlags = PelluxWorker::localStatusFlagWithPelluxFileStatus(status);
    const bool statusChanged = oldStatus && status && *oldStatus != *status;
    const bool committed = status && *status == QLatin1String(kPelluxProtocolParameter_Status_committed);
    if (status) changes.insert(P::key_fileStatus(), *status);
    if (const std::optional<QString> code =
            protocol->responseChildStringForName(key(kPelluxProtocolParameter_statusCode)))
      changes.insert(P::key_fileStatusCode(), *code);
    if (const qint64 modified =
            integerOf(protocol->responseChildStringForName(key(kPelluxProtocolParameter_lastModified)));
        modified > 0) {
      changes.insert(P::key_lastUpdateTime(), timeOf(modified));
      if (statusChanged && committed) changes.insert(P::key_digitizedTime(), timeOf(modified));
    }
    QString search;
    if (const PelluxElement list = protocol->responseChildForName(key(kPelluxProtocolParameter_textAttributeList));
        committed && list)
      search = takeAttributes(list, context.settings, record, changes);
    if (newFlags & StatusFlagDigitized) {
      newFlags |= StatusFlagDownloaded;
      dropReported = true;
      if (!search.isEmpty()) newFlags |= StatusFlagHasDigitizedText;
    }
    if (const PelluxElement extra = protocol->responseChildForName(key(kPelluxProtocolParameter_extraProperties)))
      takeExtraProperties(extra, record, changes);
    if (const std::optional<QString> data =
            protocol->responseChildStringForName(key(kPelluxProtocolParameter_binaryData))) {
      const QByteArray bytes = PelluxProtocol::base64DecodeData(*data);
      if (!bytes.isEmpty())
        if (const std::optional<QString> path = context.store->storeImageData(bytes)) {
          Record image;
          P::setImagePath(*path, image);
          for (auto value = image.values().cbegin(); value != image.values().cend(); ++value)
            changes.insert(value.key(), value.value());
        }
    }
  }
  quint32 flags = record.statusFlags();
  if (dropReported) flags &= ~quint32(StatusFlagReported);
  changes.insert(P::key_localStatusFlag(), qlonglong(flags | newFlags));
  setUpdated(item, hasImageOrFields(record.values()) || hasImageOrFields(changes) ? QVariant(changes) : nullMarker());
}

}  // namespace

void getFilesData(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records) {
  beginWithRecords(result, context, records);
  Items items;
  for (const RecordSnapshot& record : records) {
    QVariantMap& item = items.add(record.live);
    getFileData(item, context, record.copy);
    finishCard(item, context);
  }
  items.storeIn(result);
}

// ---- delete and re-upload ----

namespace {

QVariantMap deletedChanges(const Record& record) {
  return {{P::key_localStatusFlag(), qlonglong(record.statusFlags() | StatusFlagDeleted)},
          {P::key_fileStatus(), QString()}};
}

// The checks before a Delete; true when the record is done.
bool refusedForDelete(QVariantMap& item, const OperationContext& context, const Record& record) {
  if (refusedForAccount(item, context, record, true)) return true;
  if (!(record.statusFlags() & StatusFlagUploaded) && refuse(item, context, "Not uploaded.")) return true;
  return (record.statusFlags() & StatusFlagDeleted) && refuse(item, context, "Already deleted.");
}

void deleteOne(QVariantMap& item, const OperationContext& context, const Record& record) {
  if (refusedForDelete(item, context, record)) return;
  std::unique_ptr<PelluxProtocol> protocol = protocolFor(kPelluxProtocol_Function_Delete, context, item);
  if (!protocol) return;
  protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_fileID), record.string(P::key_fileID()));
  if (const std::optional<PelluxError> error = protocol->invoke(context.endpoints, context.stop))
    return setItemError(item, *error);
  setUpdated(item, deletedChanges(record));
}

// The outcome the multi-file answer gives one file.
void takeDeletion(QVariantMap& item, const Record& record, PelluxElement deleting, const QString& fileID) {
  for (PelluxElement entry = PelluxProtocol::childForName(key(kPelluxProtocolParameter_deletingFile), deleting); entry;
       entry = PelluxProtocol::siblingForName(key(kPelluxProtocolParameter_deletingFile), entry)) {
    if (PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_fileID), entry) != fileID) continue;
    const std::optional<QString> outcome =
        PelluxProtocol::childStringForName(key(kPelluxProtocolParameter_result), entry);
    if (outcome == QStringLiteral("0")) return setUpdated(item, deletedChanges(record));
    if (const qint32 value = outcome ? outcome->toInt() : 0; value != 0)
      return setItemError(item, *PelluxError::pelluxErrorForResultValue(value));
    break;
  }
  setItemError(item, *PelluxError::pelluxErrorForResultValue(999));
}

void deleteMany(Items& items, const OperationContext& context, const RecordSnapshots& records) {
  std::optional<PelluxError> protocolError;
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
    if (!list) list = protocol->newRequestChild(key(kPelluxProtocolParameter_fileIDList));
    const QString fileID = record.copy.string(P::key_fileID());
    PelluxProtocol::addChild(list, protocol->newRequestChild(key(kPelluxProtocolParameter_fileID), fileID));
    if (!remembered.contains(fileID)) order.append(fileID);
    remembered.insert(fileID, {items.size() - 1, &record.copy});
  }
  if (remembered.isEmpty()) return;
  protocol->addRequestNode(list);
  const std::optional<PelluxError> error = protocol->invoke(context.endpoints, context.stop);
  const PelluxElement deleting =
      error ? PelluxElement() : protocol->responseChildForName(key(kPelluxProtocolParameter_deletingFileList));
  for (const QString& fileID : order) {
    const auto [index, record] = remembered.value(fileID);
    QVariantMap& item = items.at(index);
    if (error)
      setItemError(item, *error);
    else if (!deleting)
      setItemError(item, PelluxError::pelluxErrorWithPelluxResponseLackedParameter(
                             key(kPelluxProtocolParameter_deletingFileList)));
    else
      takeDeletion(item, *record, deleting, fileID);
  }
}

// The checks before a re-upload; true when the record is done.
bool refusedForReUpload(QVariantMap& item, const OperationContext& context, const Record& record, bool rework) {
  if (refusedForAccount(item, context, record, true)) return true;
  const quint32 flags = record.statusFlags();
  const std::pair<quint32, const char*> required[] = {{StatusFlagUploaded, "Not uploaded."},
                                                      {StatusFlagDigitized, "Not digitized."},
                                                      {StatusFlagDownloaded, "Not downloaded."},
                                                      {StatusFlagDeleted, "Not deleted."}};
  for (const auto& [flag, refusal] : required)
    if (!(flags & flag) && refuse(item, context, refusal)) return true;
  return !rework && (flags & StatusFlagReported) && refuse(item, context, "Already reported.");
}

}  // namespace

void deleteFiles(QVariantMap& result, const OperationContext& context, const RecordSnapshots& records) {
  beginWithRecords(result, context, records);
  Items items;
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
  const auto finish = [&] { items.storeIn(result); };
  if (refusedForReUpload(item, context, record, rework)) return finish();
  const std::optional<QByteArray> image = imageOf(context, record, item);
  if (!image) return finish();
  std::unique_ptr<PelluxProtocol> protocol = protocolFor(kPelluxProtocol_Function_ReUpload, context, item);
  if (!protocol) return finish();
  protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_fileID), record.string(P::key_fileID()));
  protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_binaryData),
                                   PelluxProtocol::base64EncodedString(*image));
  protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_dataType), QStringLiteral("image/jpeg"));
  if (rework) protocol->addRequestNodeWithName(key(kPelluxProtocolParameter_Rework), QStringLiteral("1"));
  const PelluxElement list = protocol->newRequestChild(key(kPelluxProtocolParameter_textAttributeList));
  const QVariantMap original = record.value(P::key_localDigitizedAttributesOriginal()).toMap();
  for (auto field = original.cbegin(); field != original.cend(); ++field) {
    const int type = field.key().toInt();
    if (type <= 0) continue;
    const bool wrong = wrongFields.contains(QVariant(type)) || wrongFields.contains(QVariant(field.key()));
    const QString value = field.value().toString();
    if (!wrong && value.isEmpty()) continue;
    const PelluxElement attribute = protocol->newRequestChild(key(kPelluxProtocolParameter_textAttribute));
    if (wrong) PelluxProtocol::setAttribute(attribute, key(kPelluxProtocolParameter_error), QStringLiteral("1"));
    PelluxProtocol::addChild(attribute, protocol->newRequestChild(key(kPelluxProtocolParameter_type), field.key()));
    PelluxProtocol::addChild(attribute,
                             protocol->newRequestChild(key(kPelluxProtocolParameter_value),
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
    changes.insert(P::key_localStatusFlag(), qlonglong((flags & ~quint32(StatusFlagDigitizing | StatusFlagDigitized |
                                                                         StatusFlagDeleted | StatusFlagDownloaded)) |
                                                       StatusFlagReported));
    changes.insert(P::key_fileStatus(), QString());
  } else {
    changes.insert(P::key_localStatusFlag(), qlonglong(flags | StatusFlagReported));
  }
  setUpdated(item, changes);
  finish();
}

}  // namespace PelluxOperations
