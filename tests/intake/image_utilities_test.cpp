/*
 * Checks the steps a scanned bitmap goes through on intake: JPEG compression, trimming under the
 * crop setting, and rotation of the stored record. The pictures are drawn by ScanFixtures with the
 * card at a known rectangle, so each expected result follows from the geometry.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "QtPrinters.h"
#include "ScanFixtures.h"
#include "TestEnvironment.h"
#include "base/SystemLog.h"
#include "intake/ImageUtilities.h"
#include "prefs/PreferenceStore.h"
#include "records/PelluxFileObject.h"
#include "records/RecordStore.h"

namespace {

using namespace ImageUtilities;

TEST(ImageUtilitiesTest, ScannedBitmapsBecomeJpegAtTheChosenQuality) {
  cv::Mat grey = ScanFixtures::scan(200, 320, cv::Rect(10, 10, 180, 300));
  cv::Mat noise(grey.size(), CV_8UC1);
  cv::randu(noise, 0, 40);
  // Noise gives the picture fine detail; a flat one would compress to nearly the same size at
  // either quality. The matrix sum saturates at 255 instead of wrapping round.
  grey += noise;
  const QByteArray bitmap = ScanFixtures::bitmap(grey);
  const std::optional<QByteArray> fine = jpegDataFromBitmap(bitmap, 1.0f);
  const std::optional<QByteArray> coarse = jpegDataFromBitmap(bitmap, 0.0f);
  ASSERT_TRUE(fine && coarse);
  EXPECT_TRUE(fine->startsWith("\xff\xd8"));
  EXPECT_GT(fine->size(), coarse->size() * 3);
  const QImage decoded = QImage::fromData(*fine, "JPEG");
  EXPECT_EQ(decoded.size(), QSize(200, 320));
  // QImage takes x then y, OpenCV row then column, so both read the same pixel; the tolerance of 3
  // allows for JPEG loss.
  EXPECT_NEAR(qGray(decoded.pixel(100, 300)), grey.at<uchar>(300, 100), 3);
  EXPECT_FALSE(jpegDataFromBitmap(QByteArray("not an image"), 0.5f).has_value());
}

TEST(ImageUtilitiesTest, TrimmingFollowsTheSettingAndTheCropResult) {
  PreferenceStore preferences(TestEnvironment::freshFolder() + QStringLiteral("/Quillory.plist"));
  const QByteArray withMargin = ScanFixtures::bitmap(ScanFixtures::scan(200, 320, cv::Rect(24, 0, 176, 320)));
  const QByteArray fillsWindow = ScanFixtures::bitmap(ScanFixtures::scan(200, 320, cv::Rect(0, 0, 200, 320)));
  const QByteArray blackBand = ScanFixtures::bitmap(ScanFixtures::scan(200, 320, cv::Rect(0, 80, 200, 240)));
  const QByteArray notABitmap("BM short");
  struct Case {
    const char* name;
    bool crop;
    QByteArray bitmap;
    TrimOutcome outcome;
    bool changed;
    int logLines;
  } cases[] = {
      {"setting off", false, withMargin, kTrimUnchanged, false, 0},
      {"margin cut", true, withMargin, kTrimCropped, true, 0},
      {"card fills the scan", true, fillsWindow, kTrimUnchanged, false, 0},
      {"black band", true, blackBand, kTrimTooMuchBlackArea, false, 0},
      {"not a bitmap", true, notABitmap, kTrimUnchanged, false, 1},
  };
  // The cases share one preference store, so the crop setting is written on every turn. Trimming
  // edits its argument in place, hence the copy to compare with, and a new log capture keeps each
  // line count to its own case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    preferences.setValue(QStringLiteral("cropBitmap"), c.crop);
    QByteArray bytes = c.bitmap;
    SystemLogCapture log;
    EXPECT_EQ(trimBitmapData(bytes, preferences), c.outcome) << c.name;
    EXPECT_EQ(bytes != c.bitmap, c.changed) << c.name;
    EXPECT_EQ(log.lines().size(), c.logLines) << c.name;
    if (c.logLines) {
      EXPECT_EQ(log.lines()[0], QStringLiteral("cropbitmap failed."));
    }
  }
}

// The sum is reduced by whole turns and keeps its sign, as C++ remainder does: -270 - 180 = -450
// becomes -90, not 270, and 90 + 720 = 810 becomes 90.
TEST(ImageUtilitiesTest, RotationKeepsTheSign) {
  const QString key = PelluxFileObject::key_localImageRotation();
  struct Case {
    qint64 from;
    qint32 by;
    qint64 to;
  } cases[] = {{270, 90, 0}, {0, -90, -90}, {-270, -180, -90}, {90, 720, 90}};
  for (const Case& c : cases) {
    const RecordRef record = PelluxFileObject::pelluxFileObject();
    record->setValue(key, c.from);
    rotateImage(*record, c.by);
    EXPECT_EQ(record->value(key).toLongLong(), c.to);
  }
}

}  // namespace
