#include "export/ExportFrame.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

#include "base/AtomicFile.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "base/VariantText.h"
#include "imagefile/ImageFile.h"
#include "intake/ImageUtilities.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordBatchUpdate.h"
#include "records/RecordStore.h"
#include "records/WorkerResult.h"

namespace ExportFrame {

namespace {

// A stored value that reads as a boolean: a number or a text; none for anything else.
std::optional<bool> readableBool(const QVariant& value) {
  switch (value.typeId()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::Double:
      return value.toBool();
    case QMetaType::QString: {
      const QString text = value.toString().trimmed().toLower();
      return text == QLatin1String("yes") || text == QLatin1String("true") || text.toLongLong() != 0;
    }
    default:
      return std::nullopt;
  }
}

// The turn of a rotation in degrees: the remainder keeps the sign, so -90 and 270 are the same
// quarter turn counter-clockwise; none for no turn or an angle that is not a quarter.
std::optional<int> clockwiseTurn(qint64 rotation) {
  switch (rotation % 360) {
    case 90:
    case -270:
      return 90;
    case 180:
    case -180:
      return 180;
    case 270:
    case -90:
      return 270;
    default:
      return std::nullopt;
  }
}

}  // namespace

TextEncoding fileEncodingForFormat(const QString& format, const PreferenceStore& preferences) {
  const QString common = QLatin1String(kPelluxClientPreference_key_ExportFileEncoding);
  QString name = preferences.value(common + QLatin1Char('_') + format).toString();
  if (name.isEmpty()) name = preferences.value(common).toString();
  if (name.isEmpty()) return TextEncoding::utf8();
  if (name == QLatin1String("use_system_encoding")) return TextEncoding::system();
  return TextEncoding::named(name).value_or(TextEncoding::utf8());
}

TextEncoding encodingFor(const QString& format, const Sources& sources) {
  return sources.encoding ? *sources.encoding : fileEncodingForFormat(format, sources.preferences);
}

bool exportSetting(const Record& record, const QString& key, const PreferenceStore& preferences) {
  const QVariantMap own = record.value(PelluxFileObject::key_exportProperties()).toMap();
  if (const std::optional<bool> value = readableBool(own.value(key))) return *value;
  return preferences.boolValue(key);
}

bool exportsWithImage(const Record& record, const PreferenceStore& preferences) {
  return exportSetting(record, keyName(kPelluxClientPreference_key_ExportWithImage), preferences);
}

std::optional<QByteArray> imageDataForExport(const Record& record, const Sources& sources) {
  std::optional<QByteArray> stored = sources.store.jpegDataWithRecord(record);
  if (!stored) return std::nullopt;
  const std::optional<int> turn = clockwiseTurn(record.value(PelluxFileObject::key_localImageRotation()).toLongLong());
  if (!turn) return stored;
  const QImage image = ImageFile::decode(*stored).image;
  if (image.isNull()) return stored;
  // Turning by multiples of 90 degrees moves pixels without resampling.
  const QImage turned = image.transformed(QTransform().rotate(*turn));
  const std::optional<QByteArray> jpeg =
      ImageUtilities::jpegDataFromImage(turned, ImageUtilities::jpegQuality(sources.preferences));
  return jpeg ? jpeg : stored;
}

QVariantMap digitizedAttributes(const Record& record) {
  return record.value(PelluxFileObject::key_localDigitizedAttributes()).toMap();
}

FieldCatalogue::Fields digitizedFields(const Record& record) {
  return FieldCatalogue::Fields(record.textsIn(PelluxFileObject::key_localDigitizedAttributes()));
}

PelluxError notDigitized() {
  return PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, localized(QStringLiteral("Not digitized.")));
}

PelluxError encodingFailed(const TextEncoding& encoding) {
  return PelluxError::pelluxErrorWithCode(
      kPelluxError_Code_System,
      formatted(localized(QStringLiteral("String encoding failed for %lu.")), qulonglong(encoding.identifier())));
}

QVariantMap startResult(const RecordList& records) {
  return {{keyName(kPelluxWorkerResult_Key_originalRecords), QVariant::fromValue(records)}};
}

QVariantMap exportedEntry(const RecordRef& record, quint32 flag) {
  return RecordBatchUpdate::updateItem(
      record, QVariantMap{{PelluxFileObject::key_localStatusFlag(), qlonglong(record->statusFlags() | flag)}});
}

void finishResult(QVariantMap& result, const QVariantList& entries, const QByteArray& bytes, const QString& destination,
                  int replaced) {
  if (!bytes.isEmpty()) {
    if (const std::optional<QString> failure = writeFileAtomically(destination, bytes))
      return failResult(result, PelluxError::pelluxErrorWithFilePath(destination, std::nullopt, *failure));
  }
  result.remove(keyName(kPelluxWorkerResult_Key_originalRecords));
  result.insert(keyName(kPelluxWorkerResult_Key_updatedRecords), entries);
  result.insert(keyName(kReplacedCharacters), replaced);
}

void finishEncoded(QVariantMap& result, const QVariantList& entries, const QString& text, const TextEncoding& encoding,
                   TextEncoding::Unmappable unmappable, const QString& destination) {
  if (text.isEmpty()) return finishResult(result, entries, {}, destination, 0);
  const std::optional<TextEncoding::Encoded> encoded = encoding.encode(text, unmappable);
  if (!encoded || encoded->bytes.isEmpty()) return failResult(result, encodingFailed(encoding));
  finishResult(result, entries, encoded->bytes, destination, encoded->replaced);
}

void failResult(QVariantMap& result, const PelluxError& error) {
  result.insert(keyName(kPelluxWorkerResult_Key_error), QVariant::fromValue(error));
}

}  // namespace ExportFrame
