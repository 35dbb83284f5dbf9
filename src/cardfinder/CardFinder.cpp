#include "cardfinder/CardFinder.h"

#include <algorithm>
#include <cmath>
#include <opencv2/imgproc.hpp>

#include "base/Format.h"
#include "base/Localization.h"
#include "cardfinder/CardOrientation.h"
#include "cardfinder/CardOutlines.h"
#include "cardfinder/EdgeFit.h"
#include "cardfinder/EvenLight.h"
#include "cardfinder/ImageSource.h"
#include "imagefile/ImageFile.h"

namespace CardFinder {

namespace {

constexpr int kSearchSide = 1200;          // the reduced copy's longer side
constexpr int kRefineSide = 1000;          // the longer side of the copy a card's edges are fitted on
constexpr double kDotsPerMm = 400 / 25.4;  // the straightened card's resolution

cv::Mat view(QImage& image) {
  return cv::Mat(image.height(), image.width(), CV_8UC3, image.bits(), size_t(image.bytesPerLine()));
}

QImage imageOf(const cv::Mat& rgb) {
  return QImage(rgb.data, rgb.cols, rgb.rows, int(rgb.step), QImage::Format_RGB888).copy();
}

double longestSide(const Quad& quad) {
  double longest = 0;
  for (size_t i = 0; i < 4; ++i) longest = std::max(longest, cv::norm(quad[(i + 1) % 4] - quad[i]));
  return longest;
}

// The straightened card's size in pixels: the nearest common card's, or the outline's own shape; a
// picture that is the card keeps its own size.
cv::Size outputSize(const Quad& quad, cv::Size2d pictureSize, bool wholePicture) {
  if (wholePicture) return {int(pictureSize.width), int(pictureSize.height)};
  const double aspect = trueAspect(quad, pictureSize);
  const CardSize size =
      cardSizeOf(quad, pictureSize).value_or(aspect >= 1 ? CardSize{91, 91 / aspect} : CardSize{55 * aspect, 55});
  return {int(std::lround(size.width * kDotsPerMm)), int(std::lround(size.height * kDotsPerMm))};
}

// The outline's sides found again on the region read for the card, to a fraction of a pixel, and
// moved out over a band printed along the card's edge too narrow to tell from it on the reduced copy;
// the edges are looked for on a copy of at most kRefineSide pixels, where a fraction of a pixel is
// still finer than the straightened card's pixels.
Quad fittedAgain(const cv::Mat& part, const Quad& outline, double reach) {
  const double factor = std::min(1.0, double(kRefineSide) / std::max(part.cols, part.rows));
  cv::Mat copy, blurred;
  if (factor < 1)
    cv::resize(part, copy, cv::Size(), factor, factor, cv::INTER_AREA);
  else
    copy = part;
  cv::GaussianBlur(copy, blurred, {0, 0}, 1.0);
  const Gradients gradients = gradientsOf(blurred);
  const float threshold = edgeThreshold(gradients);
  const double shift = 0.5 * factor - 0.5;  // pixel centres of the copy against the region's
  const std::optional<Quad> fitted =
      fittedToEdges(gradients, scaled(outline, factor, {shift, shift}), reach * factor + 1, threshold, 1);
  if (!fitted) return outline;
  const Quad widened = widenedOverBands(copy, gradients, *fitted, threshold);
  return scaled(widened, 1 / factor, {-shift / factor, -shift / factor});
}

// The part of the picture a card is read from: around its outline, at the scale that gives the
// straightened card a third more pixels than it keeps (or all the picture has).
struct CardRegion {
  QRect rect;    // in the picture's pixels
  double scale;  // of the picture's pixels
  double reach;  // how far from the outline its edges are sought, in the region's pixels
};
CardRegion regionFor(const Quad& inPicture, cv::Size cardSize, QSize pictureSize, bool wholePicture) {
  CardRegion region;
  region.scale =
      wholePicture ? 1.0 : std::min(1.0, 1.3 * std::max(cardSize.width, cardSize.height) / longestSide(inPicture));
  // The outline was fitted to a fraction of the reduced copy's pixel: the edge is sought within a
  // pixel and a half of it, not so far as to reach the inner edge of a band printed along the card's.
  const double reducedPixel = std::max(1.0, double(std::max(pictureSize.width(), pictureSize.height())) / kSearchSide);
  region.reach = 1.5 * reducedPixel * region.scale + 1.5;
  const cv::Rect bounds = cv::boundingRect(std::vector<cv::Point2f>(inPicture.begin(), inPicture.end()));
  // Around the outline, room for its edges to be sought and for a band printed along the card's edge
  // that the reduced copy could not tell from it (up to a twentieth of the card's length).
  const int margin = int(std::ceil(region.reach / region.scale + 0.05 * longestSide(inPicture))) + 2;
  region.rect = QRect(bounds.x - margin, bounds.y - margin, bounds.width + 2 * margin, bounds.height + 2 * margin) &
                QRect(QPoint(0, 0), pictureSize);
  return region;
}

cv::Mat warped(const cv::Mat& rgb, const Quad& quad, cv::Size size) {
  const cv::Point2f from[4] = {quad[0], quad[1], quad[2], quad[3]};
  const cv::Point2f to[4] = {
      {0, 0}, {float(size.width), 0}, {float(size.width), float(size.height)}, {0, float(size.height)}};
  cv::Mat card;
  cv::warpPerspective(rgb, card, cv::getPerspectiveTransform(from, to), size, cv::INTER_CUBIC, cv::BORDER_REPLICATE);
  return card;
}

// The card inside the outline, read from the full picture: its edges found again to a fraction of a
// pixel, straightened, evened and turned to read upright; none when its part of the picture cannot
// be decoded. The outline is in the picture's pixels, measured from the picture's corner (a pixel's
// centre is half a pixel in); OpenCV counts from the first pixel's centre.
std::optional<Card> straightened(const ImageSource& source, const Quad& inPicture, bool wholePicture, Facing facing) {
  const cv::Size size = outputSize(inPicture, cv::Size2d(source.size().width(), source.size().height()), wholePicture);
  const CardRegion region = regionFor(inPicture, size, source.size(), wholePicture);
  QImage part = source.region(region.rect, region.scale);
  if (part.isNull()) return std::nullopt;
  const cv::Point2d origin(region.rect.x(), region.rect.y());
  Quad local = scaled(inPicture, region.scale, -origin * region.scale - cv::Point2d(0.5, 0.5));
  if (!wholePicture) local = fittedAgain(view(part), local, region.reach);
  cv::Mat card = evenedLight(warped(view(part), local, size));
  const int turns = facing == Facing::upright ? quarterTurnsToUpright(card) : 0;
  static const cv::RotateFlags rotations[] = {cv::ROTATE_90_CLOCKWISE, cv::ROTATE_180, cv::ROTATE_90_COUNTERCLOCKWISE};
  if (turns > 0) cv::rotate(card, card, rotations[turns - 1]);
  Card found{{}, imageOf(card), wholePicture && turns == 0 && source.ownBytesShowIt()};
  for (int i = 0; i < 4; ++i) {
    const cv::Point2d p = (local[size_t((i - turns + 4) % 4)] + cv::Point2d(0.5, 0.5)) / region.scale + origin;
    found.corners[size_t(i)] = QPointF(p.x, p.y);
  }
  return found;
}

bool coversMostOf(const std::vector<Quad>& outlines, const cv::Mat& picture) {
  return std::any_of(outlines.begin(), outlines.end(),
                     [&](const Quad& q) { return area(q) >= 0.6 * double(picture.total()); });
}

// Outlines all so small beside the picture that, in a picture that is itself a card, they are
// its print (a boxed kanji, a logo) rather than cards lying on it.
bool onlySmallOf(const std::vector<Quad>& outlines, const cv::Mat& picture) {
  return std::all_of(outlines.begin(), outlines.end(),
                     [&](const Quad& q) { return area(q) < 0.1 * double(picture.total()); });
}

// Top to bottom, then left to right where cards share a row.
void sortInReadingOrder(std::vector<Quad>& outlines) {
  std::sort(outlines.begin(), outlines.end(), [](const Quad& a, const Quad& b) {
    const cv::Point2d ca = (a[0] + a[2]) / 2, cb = (b[0] + b[2]) / 2;
    const double rowHeight = std::min(cv::norm(a[3] - a[0]), cv::norm(b[3] - b[0])) / 2;
    if (std::abs(ca.y - cb.y) > rowHeight) return ca.y < cb.y;
    return ca.x < cb.x;
  });
}

Found searched(const QByteArray& bytes, Facing facing) {
  Found found;
  ImageFile::Header header;
  const std::optional<ImageSource> source = ImageSource::open(bytes, &header);
  if (!source) return {{}, header.problem, header.tooLarge};
  QImage small = source->reduced(kSearchSide);
  if (small.isNull()) {
    found.problem = localized("The image's data is damaged.");
    return found;
  }
  const cv::Mat smallRgb = view(small);
  const double reduction = double(small.width()) / source->size().width();
  std::vector<Quad> outlines = cardOutlines(smallRgb);
  const bool wholePicture =
      (coversMostOf(outlines, smallRgb) || onlySmallOf(outlines, smallRgb)) && isWholeCard(smallRgb);
  const double width = source->size().width(), height = source->size().height();
  if (wholePicture)
    outlines = {Quad{cv::Point2d(0, 0), cv::Point2d(width, 0), cv::Point2d(width, height), cv::Point2d(0, height)}};
  else
    for (Quad& outline : outlines) outline = scaled(outline, 1 / reduction, cv::Point2d(0.5, 0.5) / reduction);
  sortInReadingOrder(outlines);
  for (const Quad& outline : outlines)
    if (std::optional<Card> card = straightened(*source, outline, wholePicture, facing))
      found.cards.push_back(std::move(*card));
  if (found.cards.size() < outlines.size()) found.problem = localized("The image's data is damaged.");
  return found;
}

}  // namespace

Found findCards(const QByteArray& bytes, Facing facing) {
  // OpenCV reports a picture it cannot work on (an absurd size, say) by an exception.
  try {
    return searched(bytes, facing);
  } catch (const cv::Exception& failure) {
    return {
        {}, formatted(localized("The image could not be searched: %@"), QString::fromStdString(failure.msg)), false};
  }
}

std::vector<QByteArray> jpegsOf(const Found& found, const QByteArray& bytes, int quality) {
  std::vector<QByteArray> jpegs;
  for (const Card& card : found.cards) {
    if (card.wholePicture)
      jpegs.push_back(bytes);
    else if (std::optional<QByteArray> jpeg = ImageFile::jpegOf(card.image, quality))
      jpegs.push_back(std::move(*jpeg));
  }
  return jpegs;
}

}  // namespace CardFinder
