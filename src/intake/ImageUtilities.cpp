/*
 * Turns scans into JPEG at a quality taken from the settings, crops scanned bitmaps in place and
 * keeps a record's rotation. The two JPEG functions meet in ImageFile::jpegOf, which does the
 * encoding.
 */
#include "intake/ImageUtilities.h"

#include <QImage>

#include "base/SystemLog.h"
#include "cropbitmap/cropbitmap.h"
#include "imagefile/ImageFile.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace ImageUtilities {

std::optional<QByteArray> jpegDataFromBitmap(const QByteArray& image, float compression) {
  const QImage decoded = QImage::fromData(image);
  if (decoded.isNull()) return std::nullopt;
  return jpegDataFromImage(decoded, compression);
}

std::optional<QByteArray> jpegDataFromImage(const QImage& decoded, float compression) {
  // A factor of 0.92 becomes quality 92; jpegOf clamps what falls outside 0 to 100.
  return ImageFile::jpegOf(decoded, qRound(compression * 100.0f));
}

float jpegQuality(const PreferenceStore& preferences) {
  const QVariant factor = preferences.value(QLatin1String(kPelluxClientPreference_key_jpegCompressionFactor));
  // The stored type decides, so a number kept as text, such as "0.8", also gives 0.5.
  const bool isNumber = factor.typeId() == QMetaType::Double || factor.typeId() == QMetaType::Float ||
                        factor.typeId() == QMetaType::Int || factor.typeId() == QMetaType::LongLong;
  return isNumber ? factor.toFloat() : 0.5f;
}

TrimOutcome trimBitmapData(QByteArray& bitmap, const PreferenceStore& preferences) {
  if (!preferences.boolValue(QLatin1String(kPelluxClientPreference_key_cropBitmap))) return kTrimUnchanged;
  const qsizetype before = bitmap.size();
  size_t length = size_t(before);
  // data() detaches the array first, so other copies of the bitmap are not touched. length goes in
  // as the full size and is read back as the new one.
  const int result = cropbitmap(reinterpret_cast<unsigned char*>(bitmap.data()), &length);
  if (result == 1) return kTrimTooMuchBlackArea;
  if (result == -1) systemLog(QStringLiteral("cropbitmap failed."));
  if (result == 0) bitmap.truncate(qsizetype(length));
  // Only a changed length counts as cropped; a failed crop is logged and reported as unchanged.
  return bitmap.size() != before ? kTrimCropped : kTrimUnchanged;
}

// Turning 270 by 180 gives 450, stored as 90; a record without a rotation counts as 0.
void rotateImage(Record& record, qint32 angle) {
  const QString key = PelluxFileObject::key_localImageRotation();
  // The remainder keeps the sign of the sum, so a quarter turn back from 0 stays -90.
  record.setValue(key, qlonglong((record.value(key).toLongLong() + angle) % 360));
}

}  // namespace ImageUtilities
