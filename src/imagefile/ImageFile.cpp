#include "imagefile/ImageFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <mutex>

#include "base/Format.h"
#include "base/Localization.h"

namespace ImageFile {

namespace {

// Qt refuses to allocate more than 128 MB for one image by default, which a 48-megapixel photo
// exceeds; the limit follows the largest image read here, as 32-bit pixels, with room to spare.
void allowLargeImages() {
  static std::once_flag once;
  std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 64); });
}

// The reader's declared size, or why it will not be read.
std::optional<QString> sizeProblem(QImageReader& reader, qint64 maxPixels) {
  const QSize size = reader.size();
  if (!size.isValid()) return std::nullopt;  // the decoder tells what is wrong
  if (qint64(size.width()) * size.height() <= maxPixels) return std::nullopt;
  return formatted(localized(QStringLiteral("%d × %d pixels is larger than Quillory reads.")), size.width(),
                   size.height());
}

}  // namespace

Decoded decode(const QByteArray& bytes, int maxSide, qint64 maxPixels) {
  allowLargeImages();
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  if (const std::optional<QString> problem = sizeProblem(reader, maxPixels)) return {QImage(), *problem, true};
  if (const QSize size = reader.size();
      maxSide > 0 && size.isValid() && std::max(size.width(), size.height()) > maxSide)
    reader.setScaledSize(size.scaled(maxSide, maxSide, Qt::KeepAspectRatio));
  Decoded decoded{reader.read(), QString(), false};
  if (decoded.image.isNull()) decoded.problem = reader.errorString();
  return decoded;
}

std::optional<QByteArray> jpegOf(const QImage& image, int quality) {
  QByteArray jpeg;
  QBuffer out(&jpeg);
  out.open(QIODevice::WriteOnly);
  QImageWriter writer(&out, "jpeg");
  writer.setQuality(qBound(0, quality, 100));
  if (image.isNull() || !writer.write(image)) return std::nullopt;
  return jpeg;
}

std::optional<QByteArray> uprightBytes(const QByteArray& bytes, int jpegQuality) {
  QBuffer buffer;
  buffer.setData(bytes);
  if (QImageReader(&buffer).transformation() == QImageIOHandler::TransformationNone) return bytes;
  return jpegOf(decode(bytes).image, jpegQuality);
}

}  // namespace ImageFile
