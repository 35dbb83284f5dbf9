/*
 * Feeds in-memory bitmaps built from synthetic scans through cropbitmap and checks the return code
 * together with the bytes left in the buffer. The cases cover the three results seen here: -1 for
 * refused input, 0 for success and 1 for too much black. Each works on its own byte array, because
 * the function writes into the buffer it is given. Header values are read straight from the bytes
 * by offset, so the expectations do not depend on a bitmap parser.
 */
#include "cropbitmap/cropbitmap.h"

#include <gtest/gtest.h>

#include "ScanFixtures.h"

namespace {

using ScanFixtures::bitmap;
using ScanFixtures::put32;
using ScanFixtures::scan;

// Several of these header fields start at offsets that are not multiples of 4, such as 2, 18 and
// 22, so the value is read through a byte pointer rather than a cast to an integer pointer.
quint32 field32(const QByteArray& bytes, int at) {
  return qFromLittleEndian<quint32>(reinterpret_cast<const uchar*>(bytes.constData()) + at);
}

// The length goes in as the buffer size and may come back smaller, and truncating to it makes
// bytes.size() the new file size. Without a length pointer the local value stays unchanged, so the
// truncation does nothing.
int crop(QByteArray& bytes, bool withLength = true) {
  size_t length = size_t(bytes.size());
  const int result = cropbitmap(reinterpret_cast<unsigned char*>(bytes.data()), withLength ? &length : nullptr);
  bytes.truncate(qsizetype(length));
  return result;
}

TEST(CropBitmapTest, RefusesAnythingButTheScannersBitmapAndLeavesItAlone) {
  const QByteArray good = bitmap(scan(40, 60, cv::Rect(8, 8, 24, 44)));
  struct Case {
    const char* name;
    std::function<void(QByteArray&)> spoil;
  } cases[] = {
      {"24 bits per pixel", [](QByteArray& b) { b[28] = 24; }},
      {"compressed", [](QByteArray& b) { put32(b, 30, 1); }},
      {"top-down", [](QByteArray& b) { put32(b, 22, quint32(-60)); }},
      {"other information header", [](QByteArray& b) { put32(b, 14, 108); }},
      {"file size differs from length", [](QByteArray& b) { put32(b, 2, quint32(b.size() + 4)); }},
      {"wrong signature", [](QByteArray& b) { b[0] = 'X'; }},
      {"pixel offset past the end", [](QByteArray& b) { put32(b, 10, quint32(b.size() + 1)); }},
      {"wrong image size", [](QByteArray& b) { put32(b, 34, 12); }},
      {"53 bytes", [](QByteArray& b) { b.truncate(53); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QByteArray bytes = good;
    c.spoil(bytes);
    // Taken after the damage, so the comparison shows that the refused input itself was not
    // modified.
    const QByteArray before = bytes;
    EXPECT_EQ(crop(bytes), -1) << c.name;
    EXPECT_EQ(bytes, before) << c.name;
  }
  EXPECT_EQ(cropbitmap(nullptr, nullptr), -1);
}

TEST(CropBitmapTest, CroppingRewritesStrideAndHeaderInPlace) {
  // Width 101 is stored with a stride of 104; the dark left margin is cut off, which leaves an odd
  // width whose rows are padded to the next multiple of 4.
  const cv::Mat grey = scan(101, 160, cv::Rect(14, 0, 87, 160));
  QByteArray bytes = bitmap(grey);
  // The pixels start after 14 + 40 header bytes and 256 colour entries of 4 bytes: 54 + 1024 =
  // 1078.
  ASSERT_EQ(bytes.size(), 1078 + 104 * 160);
  const QByteArray colours = bytes.mid(54, 1024);
  ASSERT_EQ(crop(bytes), 0);

  const int width = int(field32(bytes, 18)), height = int(field32(bytes, 22));
  const int left = 101 - width;
  EXPECT_GT(left, 0);
  // The cut is a multiple of 4 columns, so the width keeps the remainder 1 of 101 and needs three
  // padding bytes: a cut of 12 would give width 89 and stride 92.
  EXPECT_EQ(left % 4, 0);
  EXPECT_EQ(height, 160);
  const int stride = (width + 3) / 4 * 4;
  EXPECT_EQ(stride, width + 3);
  EXPECT_EQ(bytes.size(), 1078 + stride * height);
  EXPECT_EQ(field32(bytes, 2), quint32(bytes.size()));
  EXPECT_EQ(field32(bytes, 34), quint32(stride * height));
  EXPECT_EQ(bytes.mid(54, 1024), colours);
  EXPECT_EQ(cv::norm(ScanFixtures::pixels(bytes), grey(cv::Rect(left, 0, width, height)), cv::NORM_INF), 0);
}

TEST(CropBitmapTest, ACardFillingTheWindowOnlyGetsItsImageSize) {
  QByteArray bytes = bitmap(scan(100, 160, cv::Rect(0, 0, 100, 160)));
  // A zero image size is accepted, unlike the wrong value 12 refused above, and is filled in as
  // 100 * 160 = 16000.
  put32(bytes, 34, 0);
  QByteArray expected = bytes;
  put32(expected, 34, 100 * 160);
  EXPECT_EQ(crop(bytes, false), 0);
  EXPECT_EQ(bytes, expected);
}

TEST(CropBitmapTest, TooMuchBlackAreaLeavesTheBitmapAsItWas) {
  // The dark margin takes 40 of 160 columns, a quarter of the long side.
  QByteArray bytes = bitmap(scan(160, 100, cv::Rect(40, 0, 120, 100)));
  const QByteArray before = bytes;
  EXPECT_EQ(crop(bytes), 1);
  EXPECT_EQ(bytes, before);
}

}  // namespace
