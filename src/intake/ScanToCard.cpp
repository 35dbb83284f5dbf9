/*
 * Makes a card's JPEG from a scanned bitmap: trims a copy, then encodes the copy or the untouched
 * bitmap, or refuses the scan, as the trimming turned out. A result without a JPEG carries an
 * error, so a caller may use the JPEG once it has seen no error.
 */
#include "intake/ScanToCard.h"

#include "app/UserInterface.h"
#include "base/Localization.h"
#include "intake/ImageUtilities.h"

namespace {

PelluxError unreadableScan() {
  return PelluxError::pelluxErrorWithCode(kPelluxError_Code_Image,
                                          localized(QStringLiteral("The scanned image could not be read.")));
}

}  // namespace

ScanToCard::Result ScanToCard::convert(const QByteArray& bitmap, bool testScan, bool keepWhole) {
  const float quality = ImageUtilities::jpegQuality(preferences_);
  std::optional<QByteArray> wholeScan;
  if (testScan) {
    wholeScan = ImageUtilities::jpegDataFromBitmap(bitmap, quality);
    if (!wholeScan) return {{}, {}, unreadableScan()};
    ui_.showTestImage(*wholeScan);
  }
  Result result;
  // Trimming cuts this copy in place; the bitmap stays whole for the unchanged case.
  QByteArray copy = bitmap;
  // Keeping the scan whole also skips the check for blank area, which is part of the trimming.
  const auto outcome = keepWhole ? ImageUtilities::kTrimUnchanged : ImageUtilities::trimBitmapData(copy, preferences_);
  switch (outcome) {
    case ImageUtilities::kTrimUnchanged:
      result.jpeg = wholeScan ? wholeScan : ImageUtilities::jpegDataFromBitmap(bitmap, quality);
      break;
    case ImageUtilities::kTrimCropped:
      result.jpeg = ImageUtilities::jpegDataFromBitmap(copy, quality);
      result.testImage = result.jpeg;
      break;
    case ImageUtilities::kTrimTooMuchBlackArea: {
      const QString message = localized(QStringLiteral("Scanned image has too much blank area."));
      // Test scans count too, though they keep their image.
      ++refusedForBlackArea_;
      if (!testScan)
        return {
            {},
            {},
            PelluxError::pelluxErrorWithCode(kPelluxError_Code_Image, message, {},
                                             {{QLatin1String(kPelluxError_UserInfoKey_TS860TooMuchBlackArea), true}})};
      result.testImage = wholeScan;  // the refused scan is not cut
      ui_.runAlert({message, {}, {}, {}, {}});
      result.jpeg = wholeScan;
      break;
    }
  }
  // Catches a failed encode from whichever case ran.
  if (!result.jpeg) result.error = unreadableScan();
  return result;
}
