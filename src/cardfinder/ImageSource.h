#pragma once

#include <QByteArray>
#include <QImage>
#include <QImageIOHandler>
#include <QRectF>
#include <QSize>
#include <QString>
#include <optional>

#include "imagefile/ImageFile.h"

namespace CardFinder {

// An encoded image read in parts: a reduced copy of the whole, and regions of it at a chosen scale,
// all upright by the camera's EXIF orientation. JPEG decodes a region or a reduced copy without
// holding the whole picture in memory; other formats are decoded whole for each read, and HEIF once.
class ImageSource {
 public:
  // The source; none when the header says why the bytes are not an image Quillory reads.
  static std::optional<ImageSource> open(const QByteArray& bytes, ImageFile::Header* header);

  QSize size() const { return uprightSize_; }  // upright, in pixels
  // Whether the picture's own bytes show it as it is read here: upright as stored, in a format Qt
  // reads (not HEIF, which is decoded whole when opened).
  bool ownBytesShowIt() const { return turn_ == QImageIOHandler::TransformationNone && whole_.isNull(); }

  // The whole picture, scaled down so that its longer side is at most maxSide.
  QImage reduced(int maxSide) const;

  // The part of the upright picture inside `region`, at `scale` (at most 1) of its pixels; `region`
  // is clipped to the picture. The image's pixel (0, 0) is the region's top-left corner.
  QImage region(const QRect& region, double scale) const;

 private:
  ImageSource(const QByteArray& bytes, QSize storedSize, QImageIOHandler::Transformations turn, QImage whole);
  QImage upright(QImage stored) const;
  QRect storedRect(const QRect& upright) const;

  QByteArray bytes_;
  QSize storedSize_;
  QSize uprightSize_;
  QImageIOHandler::Transformations turn_;
  QImage whole_;  // a picture Qt cannot read in parts, decoded whole
};

}  // namespace CardFinder
