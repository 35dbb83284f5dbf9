/*
 * Serves an encoded picture in upright coordinates while its bytes stay as stored. Opening checks
 * the header and, for HEIF, decodes the whole picture. A region is mapped back to stored pixels,
 * clipped and scaled by Qt's reader, and the result is then turned upright; a reduced copy is a
 * region covering the whole picture.
 */
#include "cardfinder/ImageSource.h"

#include <QBuffer>
#include <QImageReader>
#include <QTransform>
#include <cmath>

#include "imagefile/HeifImage.h"

namespace CardFinder {

namespace {

// The stored picture turned as the camera asked: mirrored or flipped first, then a quarter turn
// clockwise (the order Qt's own automatic turn uses).
QTransform storedToUpright(QSize stored, QImageIOHandler::Transformations turn) {
  QTransform t;
  const bool mirror = turn.testFlag(QImageIOHandler::TransformationMirror);
  const bool flip = turn.testFlag(QImageIOHandler::TransformationFlip);
  // A mirrored x becomes width - x, a flipped y becomes height - y. With a quarter turn as well,
  // the stored corner (0, 0) of a plain 4000 x 3000 picture lands at (3000, 0), the upright top
  // right.
  t = QTransform(mirror ? -1 : 1, 0, 0, flip ? -1 : 1, mirror ? stored.width() : 0, flip ? stored.height() : 0);
  if (turn.testFlag(QImageIOHandler::TransformationRotate90))
    t = t * QTransform(0, 1, -1, 0, stored.height(), 0);  // (x, y) -> (h - y, x)
  return t;
}

}  // namespace

std::optional<ImageSource> ImageSource::open(const QByteArray& bytes, ImageFile::Header* header) {
  *header = ImageFile::header(bytes);
  if (!header->problem.isEmpty()) return std::nullopt;
  QImage whole;
  if (header->heif) {  // the header was checked: decoded at once, already as RGB
    whole = HeifImage::decode(bytes, &header->problem);
    if (whole.isNull()) return std::nullopt;
  }
  return ImageSource(bytes, header->storedSize, header->transformation, whole);
}

ImageSource::ImageSource(const QByteArray& bytes, QSize storedSize, QImageIOHandler::Transformations turn, QImage whole)
    : bytes_(bytes), storedSize_(storedSize), turn_(turn), whole_(std::move(whole)) {
  // A quarter turn swaps the sides: 4000 x 3000 stored is 3000 x 4000 upright.
  uprightSize_ = turn.testFlag(QImageIOHandler::TransformationRotate90) ? storedSize.transposed() : storedSize;
}

QImage ImageSource::upright(QImage stored) const {
  if (turn_ == QImageIOHandler::TransformationNone || stored.isNull()) return stored;
  // The same order as storedToUpright: mirror and flip, then the turn. If the two differed, a
  // region would show another part than asked for.
  stored = stored.mirrored(turn_.testFlag(QImageIOHandler::TransformationMirror),
                           turn_.testFlag(QImageIOHandler::TransformationFlip));
  if (!turn_.testFlag(QImageIOHandler::TransformationRotate90)) return stored;
  return stored.transformed(QTransform().rotate(90));
}

QRect ImageSource::storedRect(const QRect& upright) const {
  const QTransform back = storedToUpright(storedSize_, turn_).inverted();
  // Rounded outwards, so that no wanted pixel at an edge is lost, then kept inside the stored
  // picture.
  return back.mapRect(QRectF(upright)).toAlignedRect() & QRect(QPoint(0, 0), storedSize_);
}

QImage ImageSource::reduced(int maxSide) const {
  const QSize target = storedSize_.scaled(maxSide, maxSide, Qt::KeepAspectRatio);
  // The scale never exceeds 1, so a small picture is not enlarged: 4000 x 3000 with maxSide 1000
  // gives 0.25.
  return region(QRect(QPoint(0, 0), uprightSize_), std::min(1.0, double(target.width()) / storedSize_.width()));
}

QImage ImageSource::region(const QRect& wanted, double scale) const {
  const QRect stored = storedRect(wanted & QRect(QPoint(0, 0), uprightSize_));
  if (stored.isEmpty()) return QImage();
  // At least one pixel each way: a strip 3 x 400 at scale 0.1 becomes 1 x 40, not 0 x 40.
  const QSize scaled(std::max(1, int(std::lround(stored.width() * scale))),
                     std::max(1, int(std::lround(stored.height() * scale))));
  if (!whole_.isNull())  // stored upright: libheif has turned it
    return whole_.copy(stored).scaled(scaled, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  QBuffer buffer;
  buffer.setData(bytes_);
  QImageReader reader(&buffer);
  // The clip is in stored pixels, and upright() does the turn; Qt's own turn would come on top of
  // it.
  reader.setAutoTransform(false);
  reader.setClipRect(stored);
  if (scale < 1) reader.setScaledSize(scaled);
  // A failed read gives a null image, which passes through the conversion and upright() unchanged.
  return upright(reader.read().convertToFormat(QImage::Format_RGB888));
}

}  // namespace CardFinder
