#include "export/ExportFrame.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>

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
      // " Yes " and "2" are true. "no", "abc" and an empty text are false rather than none,
      // because text that is not a number converts to 0.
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
  // Full turns drop out first: 450 leaves 90, and -450 leaves -90, which becomes 270 clockwise. 45
  // matches no case.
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

// The format's own setting goes before the common one: for "csv" the key is the common key
// followed by "_csv". An unknown encoding name falls back to UTF-8 instead of failing the export.
TextEncoding fileEncodingForFormat(const QString& format, const PreferenceStore& preferences) {
  const QString common = QLatin1String(kPelluxClientPreference_key_ExportFileEncoding);
  QString name = preferences.value(common + QLatin1Char('_') + format).toString();
  if (name.isEmpty()) name = preferences.value(common).toString();
  if (name.isEmpty()) return TextEncoding::utf8();
  if (name == QLatin1String("use_system_encoding")) return TextEncoding::system();
  return TextEncoding::named(name).value_or(TextEncoding::utf8());
}

// An encoding given with the call overrides the settings.
TextEncoding encodingFor(const QString& format, const Sources& sources) {
  return sources.encoding ? *sources.encoding : fileEncodingForFormat(format, sources.preferences);
}

// The card's own value wins even when it is false. Only a missing or unreadable one lets the
// preference decide.
bool exportSetting(const Record& record, const QString& key, const PreferenceStore& preferences) {
  const QVariantMap own = record.value(PelluxFileObject::key_exportProperties()).toMap();
  if (const std::optional<bool> value = readableBool(own.value(key))) return *value;
  return preferences.boolValue(key);
}

bool exportsWithImage(const Record& record, const PreferenceStore& preferences) {
  return exportSetting(record, keyName(kPelluxClientPreference_key_ExportWithImage), preferences);
}

// None means that the store has no image. Trouble after that point returns the stored bytes
// unturned, so a failed rotation does not cost the image.
std::optional<QByteArray> imageDataForExport(const Record& record, const Sources& sources) {
  std::optional<QByteArray> stored = sources.store.jpegDataWithRecord(record);
  if (!stored) return std::nullopt;
  const std::optional<int> turn = clockwiseTurn(record.value(PelluxFileObject::key_localImageRotation()).toLongLong());
  // Without a turn the stored bytes go out untouched, which spares them a second lossy JPEG
  // compression.
  if (!turn) return stored;
  const QImage image = ImageFile::decode(*stored).image;
  if (image.isNull()) return stored;
  // Turning by multiples of 90 degrees moves pixels without resampling.
  const QImage turned = image.transformed(QTransform().rotate(*turn));
  const std::optional<QByteArray> jpeg =
      ImageUtilities::jpegDataFromImage(turned, ImageUtilities::jpegQuality(sources.preferences));
  return jpeg ? jpeg : stored;
}

PelluxError notDigitized() {
  return PelluxError::pelluxErrorWithCode(kPelluxError_Code_RecordStatus, localized(QStringLiteral("Not digitized.")));
}

PelluxError encodingFailed(const TextEncoding& encoding) {
  return PelluxError::pelluxErrorWithCode(
      kPelluxError_Code_System,
      formatted(localized(QStringLiteral("String encoding failed for %lu.")), qulonglong(encoding.identifier())));
}

// The records are put in from the start, so that a failure at any later point still tells the
// caller which cards to unlock.
QVariantMap startResult(const RecordList& records) {
  return {{keyName(kPelluxWorkerResult_Key_originalRecords), QVariant::fromValue(records)}};
}

QVariantMap exportedEntry(const RecordRef& record, quint32 flag) {
  // The cards of an export mostly end with the same flags: their updates share one map.
  thread_local std::pair<qlonglong, QVariant> last{-1, QVariant()};
  const auto flags = qlonglong(record->statusFlags() | flag);
  if (last.first != flags) last = {flags, QVariantMap{{PelluxFileObject::key_localStatusFlag(), flags}}};
  return RecordBatchUpdate::updateItem(record, last.second);
}

namespace {
// The block's size: a few megabytes go to the system in one call, and the block stays small
// beside a file of tens of megabytes.
constexpr qsizetype kBlockBytes = qsizetype(2) << 20;
}  // namespace

ExportFile::ExportFile(const QString& destination) : destination_(destination) {
  // Room for a full block and the piece that fills it, so that a block is never copied as it grows.
  block_.reserve(kBlockBytes + kBlockBytes / 4);
  writing_.reserve(kBlockBytes + kBlockBytes / 4);
}

ExportFile::~ExportFile() { waitForWriting(); }

void ExportFile::written() {
  if (block_.size() >= kBlockBytes) writeBlock();
}

void ExportFile::waitForWriting() {
  if (writer_.joinable()) writer_.join();
}

void ExportFile::writeBlock() {
  if (block_.isEmpty()) return;
  waitForWriting();
  if (!file_) file_.emplace(destination_);
  // The blocks trade places: the full one is written while the exporter fills the other.
  block_.swap(writing_);
  block_.resize(0);  // keeps its room for the next block
  writer_ = std::thread([this] { file_->write(writing_); });
}

bool ExportFile::appendEncoded(const QString& text, const TextEncoding& encoding, TextEncoding::Unmappable unmappable) {
  if (text.isEmpty()) return true;
  const qsizetype start = block_.size();
  const std::optional<int> replaced = encoding.appendEncoded(text, block_, unmappable);
  if (!replaced || block_.size() == start) {
    block_.truncate(start);
    return false;
  }
  replaced_ += *replaced;
  written();
  return true;
}

void ExportFile::finish(QVariantMap& result, const QVariantList& entries, int replaced) {
  writeBlock();
  waitForWriting();
  if (file_) {
    if (const std::optional<QString> failure = file_->commit())
      return failResult(result, PelluxError::pelluxErrorWithFilePath(destination_, std::nullopt, *failure));
  }
  result.remove(keyName(kPelluxWorkerResult_Key_originalRecords));
  result.insert(keyName(kPelluxWorkerResult_Key_updatedRecords), entries);
  result.insert(keyName(kReplacedCharacters), replaced_ + replaced);
}

// Adds the error and leaves the other keys alone, above all the original records that the caller
// unlocks.
void failResult(QVariantMap& result, const PelluxError& error) {
  result.insert(keyName(kPelluxWorkerResult_Key_error), QVariant::fromValue(error));
}

}  // namespace ExportFrame
