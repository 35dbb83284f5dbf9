#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>
#include <optional>

// Reading image files and the bytes of images as Quillory takes them in: every format Qt reads,
// turned upright by the orientation a camera wrote in its EXIF data, up to a size a 100-megapixel
// photo fits in. A larger image (or a few bytes that claim to be one: a decompression bomb) is
// refused by the size its header declares, before anything is decoded.
namespace ImageFile {

// The most pixels an image may have: a 100-megapixel photo, with room to spare.
inline constexpr qint64 kMaxPixels = 120'000'000;

struct Decoded {
  QImage image;           // null when the bytes could not be read
  QString problem;        // why not, for people (empty when the image was read)
  bool tooLarge = false;  // refused for its size
};

// Decodes the bytes, upright. maxSide > 0: scaled down while decoding (which JPEG does cheaply;
// other formats are decoded whole first) so that neither side exceeds it, for uses that do not
// need every pixel. An image of more than maxPixels is refused by its header.
Decoded decode(const QByteArray& bytes, int maxSide = 0, qint64 maxPixels = kMaxPixels);

// The image as JPEG at this quality (0 to 100); none when it cannot be encoded.
std::optional<QByteArray> jpegOf(const QImage& image, int quality);

// The bytes to store for an image file that decode() reads: the file's own bytes, or, when a
// camera's orientation says the picture lies turned, the upright picture as JPEG at this quality.
// None when the turned picture cannot be decoded or encoded.
std::optional<QByteArray> uprightBytes(const QByteArray& bytes, int jpegQuality);

}  // namespace ImageFile
