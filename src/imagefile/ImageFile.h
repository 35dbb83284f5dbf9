#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QString>
#include <optional>

// Reading image files and the bytes of images as Quillory takes them in: every format Qt reads and
// HEIC photos, turned upright by the orientation a camera wrote in its EXIF data, up to a size a
// 100-megapixel photo fits in. A larger image (or a few bytes that claim to be one: a decompression bomb) is
// refused by the size its header declares, before anything is decoded.
namespace ImageFile {

// The most pixels an image may have: a 100-megapixel photo, with room to spare.
inline constexpr qint64 kMaxPixels = 120'000'000;

struct Decoded {
  QImage image;           // null when the bytes could not be read
  QString problem;        // why not, for people (empty when the image was read)
  bool tooLarge = false;  // refused for its size
};

// What an image's header says, before any pixel is decoded.
struct Header {
  QSize storedSize;  // as stored, before the camera's orientation is applied
  QImageIOHandler::Transformations transformation = QImageIOHandler::TransformationNone;
  QString problem;        // why it will not be read, for people (empty when it will)
  bool tooLarge = false;  // refused for its size
  bool heif = false;      // a HEIF picture, which only decode() reads (whole)
};
Header header(const QByteArray& bytes, qint64 maxPixels = kMaxPixels);

// Decodes the bytes, upright. maxSide > 0: scaled down while decoding (which JPEG does cheaply;
// other formats are decoded whole first) so that neither side exceeds it, for uses that do not
// need every pixel. An image of more than maxPixels is refused by its header.
Decoded decode(const QByteArray& bytes, int maxSide = 0, qint64 maxPixels = kMaxPixels);

// The image as JPEG at this quality (0 to 100); none when it cannot be encoded.
std::optional<QByteArray> jpegOf(const QImage& image, int quality);

}  // namespace ImageFile
