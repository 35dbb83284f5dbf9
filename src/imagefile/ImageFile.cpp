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

// Whether the bytes are a HEIF container (the HEIC photos many phones save), by the brand its
// first box declares.
bool isHeif(const QByteArray& bytes) {
  if (bytes.size() < 12 || bytes.mid(4, 4) != "ftyp") return false;
  static const QByteArrayList brands{"heic", "heix", "hevc", "hevx", "heim", "heis", "mif1", "msf1"};
  return brands.contains(bytes.mid(8, 4));
}

}  // namespace

Header header(const QByteArray& bytes, qint64 maxPixels) {
  allowLargeImages();
  QBuffer buffer;
  buffer.setData(bytes);
  QImageReader reader(&buffer);
  Header header{reader.size(), reader.transformation(), QString(), false};
  if (!reader.canRead() || !header.storedSize.isValid()) {
    header.problem = isHeif(bytes)
                         ? localized(QStringLiteral("It is a HEIC photo, and this system has no decoder for them."))
                         : localized(QStringLiteral("It is not an image Quillory can read."));
  } else if (const std::optional<QString> problem = sizeProblem(reader, maxPixels)) {
    header.problem = *problem;
    header.tooLarge = true;
  }
  return header;
}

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

}  // namespace ImageFile
