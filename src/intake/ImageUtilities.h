#pragma once

#include <QByteArray>
#include <optional>

#include "records/Record.h"

class PreferenceStore;
class QImage;
class RecordStore;

// The image steps shared by the card intake and the record commands.
namespace ImageUtilities {

// Decodes an image (any format the image codecs read; the scanner gives 8-bit BMP) and encodes
// it as JPEG. compression is the quality factor: 1.0 least compression, 0.0 most. None when the
// bytes cannot be decoded.
std::optional<QByteArray> jpegDataFromBitmap(const QByteArray& image, float compression);
// Encodes a decoded image as JPEG with the same quality factor.
std::optional<QByteArray> jpegDataFromImage(const QImage& image, float compression);
// The quality factor of the "jpegCompressionFactor" setting (0.5 when it is not a number).
float jpegQuality(const PreferenceStore& preferences);

enum TrimOutcome { kTrimUnchanged = 0, kTrimCropped = 1, kTrimTooMuchBlackArea = 4 };

// Crops a scanned bitmap to the card when the "cropBitmap" setting is on.
TrimOutcome trimBitmapData(QByteArray& bitmap, const PreferenceStore& preferences);

// Turns the record's image by angle degrees: the rotation becomes the remainder of the sum, which
// keeps its sign (the file itself is never rotated; viewers and exporters apply the rotation).
// The caller saves the list.
void rotateImage(Record& record, qint32 angle);

}  // namespace ImageUtilities
