#include "imagefile/ImageFile.h"

#include <QBuffer>
#include <QImageReader>
#include <QImageWriter>
#include <mutex>

#include "base/Format.h"
#include "base/Localization.h"
#include "imagefile/HeifImage.h"

namespace ImageFile {

namespace {

// Qt refuses to allocate more than 128 MB for one image by default, which a 48-megapixel photo
// exceeds; the limit follows the largest image read here, as 32-bit pixels, with room to spare.
void allowLargeImages() {
  static std::once_flag once;
  std::call_once(once, [] { QImageReader::setAllocationLimit(int(kMaxPixels * 4 / (1024 * 1024)) + 64); });
}

// Why an image of the declared size will not be read; none when it will.
std::optional<QString> sizeProblem(QSize size, qint64 maxPixels) {
  if (!size.isValid()) return std::nullopt;  // the decoder tells what is wrong
  if (qint64(size.width()) * size.height() <= maxPixels) return std::nullopt;
  return formatted(localized(QStringLiteral("%d × %d pixels is larger than Quillory reads.")), size.width(),
                   size.height());
}

// A HEIF picture's header: its size (libheif turns the picture itself, so no turn is left to do).
Header heifHeader(const QByteArray& bytes, qint64 maxPixels) {
  Header header;
  header.heif = true;
  const std::optional<QSize> size = HeifImage::size(bytes, &header.problem);
  if (!size) return header;
  header.storedSize = *size;
  if (const std::optional<QString> problem = sizeProblem(*size, maxPixels)) {
    header.problem = *problem;
    header.tooLarge = true;
  }
  return header;
}

}  // namespace

Header header(const QByteArray& bytes, qint64 maxPixels) {
  allowLargeImages();
  if (HeifImage::isHeif(bytes)) return heifHeader(bytes, maxPixels);
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  Header header{reader.size(), reader.transformation(), QString(), false, false};
  if (!reader.canRead() || !header.storedSize.isValid()) {
    header.problem = localized(QStringLiteral("It is not an image Quillory can read."));
  } else if (const std::optional<QString> problem = sizeProblem(header.storedSize, maxPixels)) {
    header.problem = *problem;
    header.tooLarge = true;
  }
  return header;
}

Decoded decode(const QByteArray& bytes, int maxSide, qint64 maxPixels) {
  allowLargeImages();
  if (HeifImage::isHeif(bytes)) {
    const Header heif = heifHeader(bytes, maxPixels);
    if (!heif.problem.isEmpty()) return {QImage(), heif.problem, heif.tooLarge};
    QString problem;
    QImage image = HeifImage::decode(bytes, &problem);
    if (!image.isNull() && maxSide > 0 && std::max(image.width(), image.height()) > maxSide)
      image = image.scaled(maxSide, maxSide, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    return {image, problem, false};
  }
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  reader.setAutoTransform(true);
  if (const std::optional<QString> problem = sizeProblem(reader.size(), maxPixels)) return {QImage(), *problem, true};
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

}  // namespace ImageFile
