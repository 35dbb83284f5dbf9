#pragma once

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

#include "ScanFixtures.h"

namespace BenchScans {

// A scan of the scanner's default size (868 × 1480 at 400 dpi) with a card on it and sensor noise.
inline QByteArray noisyDefaultScan() {
  cv::Mat grey = ScanFixtures::scan(868, 1480, cv::Rect(20, 70, 840, 1340));
  cv::Mat noise(grey.size(), CV_8UC1);
  cv::randu(noise, 0, 12);
  grey += noise;
  return ScanFixtures::bitmap(grey);
}

// The reference every scan step is measured against: one JPEG encode of an image already decoded.
inline QByteArray bareJpeg(const QImage& image, float quality) {
  QByteArray jpeg;
  QBuffer buffer(&jpeg);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(int(quality * 100));
  writer.write(image);
  return jpeg;
}

}  // namespace BenchScans
