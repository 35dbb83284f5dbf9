/*
 * Creates card records and derives their display values (status text, icon name, editable mark)
 * from their status flags. The derived values are stored in the record, so updateRecordStatus has
 * to run again after the flags or the status code change.
 */
#include "records/PelluxFileObject.h"

#include <QFileInfo>
#include <QUuid>

#include "base/Localization.h"

namespace {

// Any of these makes a card editable even beside a flag of the next line: Uploaded with Downloaded
// is editable, Uploaded alone is not, and no flags at all is.
constexpr quint32 kEditableAnyOf = StatusFlagRejected | StatusFlagDeleted | StatusFlagDownloaded;
constexpr quint32 kNotEditableAnyOf = StatusFlagUploaded | StatusFlagUploading;

// The order is the priority: statusName takes the first flag that is set, so a card both Uploaded
// and Downloaded reads as Downloaded.
const std::pair<StatusFlag, const char*> kStatusNames[] = {
    {StatusFlagDownloaded, "Downloaded"}, {StatusFlagDigitized, "Digitized"},   {StatusFlagRejected, "Rejected"},
    {StatusFlagDeleted, "Deleted"},       {StatusFlagDigitizing, "Digitizing"}, {StatusFlagUploaded, "Uploaded"},
    {StatusFlagUploading, "Uploading"},   {StatusFlagScanned, "Scanned"},
};

QString statusText(const QString& name, const QVariant& statusCode) {
  const QString prefix = QStringLiteral("Status_");
  if (statusCode.isValid()) {
    const QString specific = localized(prefix + name + u'_' + statusCode.toString());
    // A result that still starts with the prefix is taken as a missing translation, and the
    // general text for the status is used instead.
    if (!specific.startsWith(prefix)) return specific;
  }
  return localized(prefix + name);
}

}  // namespace

QString PelluxFileObject::statusName(quint32 flags) {
  for (const auto& [flag, name] : kStatusNames)
    if (flags & flag) return QLatin1String(name);
  return QStringLiteral("Created");
}

QStringList PelluxFileObject::statusTexts() {
  QStringList texts{statusText(QStringLiteral("Created"), QVariant())};
  for (const auto& [flag, name] : kStatusNames) texts << statusText(QLatin1String(name), QVariant());
  return texts;
}

bool PelluxFileObject::isEditable(quint32 flags) {
  return (flags & kEditableAnyOf) != 0 || (flags & kNotEditableAnyOf) == 0;
}

void PelluxFileObject::updateRecordStatus(Record& record) {
  const quint32 flags = record.statusFlags();
  const QString name = statusName(flags);
  record.setValue(key_localStatus(), statusText(name, record.value(key_fileStatusCode())));
  record.setValue(key_localStatusIcon(), name + QStringLiteral("_icon.png"));
  record.setValue(key_localEditable(), isEditable(flags));
}

RecordRef PelluxFileObject::pelluxFileObject() { return makeRecord({{key_localRecordVersion(), qulonglong(1)}}); }

RecordRef PelluxFileObject::recordWithFileID(const QString& fileID, const QString& accountID) {
  RecordRef record = pelluxFileObject();
  record->setValue(key_fileID(), fileID);
  record->setValue(key_accountID(), accountID);
  record->setValue(key_localDigitizedAttributes(), QVariantMap());
  // The flags go in before the update below, which turns them into the Uploaded text and icon and
  // a record that is not editable.
  record->setStatusFlags(StatusFlagFromService | StatusFlagUploaded);
  updateRecordStatus(*record);
  return record;
}

QString PelluxFileObject::newFileID() { return QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper(); }

// For a.b.jpg the path value is a.b.jpg and the name value a.b; CardIndex uses the latter as the
// image name.
void PelluxFileObject::setImagePath(const QString& path, Record& record) {
  const QFileInfo file(path);
  record.setValue(key_localFilepath(), file.fileName());
  record.setValue(key_localFilename(), file.completeBaseName());
}

// A record without a version reads as 0. Any version other than 1 is refreshed and stamped 1, and
// true tells the caller that the record changed.
bool PelluxFileObject::checkAndUpdateRecordVersion(Record& record) {
  const qulonglong version = record.value(key_localRecordVersion()).toULongLong();
  if (version == 1) return false;
  if (version == 0 && !record.string(key_localDigitizedAttributesSearchTag()).isEmpty())
    record.setStatusFlags(record.statusFlags() | StatusFlagHasDigitizedText);
  updateRecordStatus(record);
  record.setValue(key_localRecordVersion(), qulonglong(1));
  return true;
}
