#include "cardfinder/CardOutlines.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "cardfinder/EdgeFit.h"

namespace CardFinder {

namespace {

struct Candidate {
  Quad quad;
  double score;
};

// The outer boundaries of the shapes in a mask, not those of their holes.
void collectOutlines(const cv::Mat& mask, std::vector<std::vector<cv::Point>>& into) {
  std::vector<std::vector<cv::Point>> outlines;
  std::vector<cv::Vec4i> hierarchy;
  cv::findContours(mask, outlines, hierarchy, cv::RETR_CCOMP, cv::CHAIN_APPROX_NONE);
  for (size_t i = 0; i < outlines.size(); ++i)
    if (hierarchy[i][3] < 0) into.push_back(std::move(outlines[i]));
}

// The shapes that bound regions of the picture (areas its edges enclose at several strengths, and
// areas lighter or darker than the rest), and its chains of edges, each one unbroken run: a card on
// a white lid whose side towards the scanner's lamp casts no shadow shows only its other three
// sides, which enclose no region.
struct Outlines {
  std::vector<std::vector<cv::Point>> regions, chains;
};
Outlines outlinesOf(const cv::Mat& blurred) {
  Outlines all;
  const cv::Mat closeBy = cv::getStructuringElement(cv::MORPH_RECT, {3, 3});
  for (const double high : {160.0, 80.0, 40.0, 20.0, 10.0}) {
    cv::Mat edges;
    cv::Canny(blurred, edges, high / 2, high, 3, true);
    cv::Mat joined;
    cv::dilate(edges, joined, closeBy);
    collectOutlines(joined, all.chains);
    cv::rectangle(edges, cv::Rect(0, 0, edges.cols, edges.rows), 255);  // closes shapes cut by the frame
    for (int widening = 0; widening < 2; ++widening) {                  // closes gaps of one pixel, then of three
      cv::dilate(edges, edges, closeBy);
      collectOutlines(255 - edges, all.regions);
    }
  }
  cv::Mat gray, light;
  cv::cvtColor(blurred, gray, cv::COLOR_RGB2GRAY);
  cv::threshold(gray, light, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
  for (const cv::Mat& mask : {light, cv::Mat(255 - light)}) {
    cv::Mat apart;
    cv::morphologyEx(mask, apart, cv::MORPH_OPEN, cv::getStructuringElement(cv::MORPH_ELLIPSE, {7, 7}));
    collectOutlines(apart, all.regions);
  }
  return all;
}

// The quad's sides fitted to the outline's points along them, leaving out the ends (a card's corners
// may be rounded), and the corners where the fitted sides meet.
std::optional<Quad> sidesFittedTo(const std::vector<cv::Point>& outline, const Quad& quad) {
  std::array<cv::Vec4f, 4> lines;
  for (size_t i = 0; i < 4; ++i) {
    const cv::Point2d from = quad[i], direction = quad[(i + 1) % 4] - from;
    const double length = cv::norm(direction);
    const cv::Point2d along = direction / length;
    std::vector<cv::Point2f> near;
    for (const cv::Point& p : outline) {
      const cv::Point2d d = cv::Point2d(p) - from;
      const double t = d.dot(along);
      if (t > 0.15 * length && t < 0.85 * length && std::abs(along.cross(d)) < std::max(3.0, 0.03 * length))
        near.emplace_back(p);
    }
    if (near.size() < 5) return std::nullopt;
    cv::fitLine(near, lines[i], cv::DIST_HUBER, 0, 0.01, 0.01);
  }
  return quadOnLines(lines);
}

// The outline as a four-cornered shape, if it is close to one.
std::optional<Quad> quadOf(const std::vector<cv::Point>& outline, double minArea) {
  if (outline.size() < 4 || cv::contourArea(outline) < minArea) return std::nullopt;
  std::vector<cv::Point> hull, corners;
  cv::convexHull(outline, hull);
  const double perimeter = cv::arcLength(hull, true);
  for (const double tolerance : {0.01, 0.02, 0.035, 0.05}) {
    cv::approxPolyDP(hull, corners, tolerance * perimeter, true);
    if (corners.size() <= 4) break;
  }
  if (corners.size() != 4 || cv::contourArea(outline) < 0.85 * cv::contourArea(corners)) return std::nullopt;
  Quad quad;
  for (size_t i = 0; i < 4; ++i) quad[i] = cv::Point2d(corners[i]);
  quad = clockwiseFromTopLeft(quad);
  const std::optional<Quad> fitted = sidesFittedTo(outline, quad);
  return fitted && plausibleQuad(*fitted) ? *fitted : quad;
}

// How many of the quad's sides the outline runs along, from end to end but for the corners (a
// card's may be rounded): an edge chain that is a card's sides, not the hull of a line of print,
// which touches its hull's sides only here and there.
int sidesFollowed(const std::vector<cv::Point>& outline, const Quad& quad) {
  constexpr int kStretches = 20;
  int followed = 0;
  for (size_t i = 0; i < 4; ++i) {
    const cv::Point2d from = quad[i], direction = quad[(i + 1) % 4] - from;
    const double length = cv::norm(direction);
    const cv::Point2d along = direction / length;
    std::array<bool, kStretches> reached{};
    for (const cv::Point& p : outline) {
      const cv::Point2d d = cv::Point2d(p) - from;
      const double t = (d.dot(along) / length - 0.15) / 0.7;
      if (t >= 0 && t < 1 && std::abs(along.cross(d)) < std::max(3.0, 0.03 * length))
        reached[size_t(t * kStretches)] = true;
    }
    followed += std::count(reached.begin(), reached.end(), true) >= kStretches * 4 / 5;
  }
  return followed;
}

// The edge chain's hull as a four-cornered shape, if the chain is open, enclosing little of its hull
// (a closed one bounds a region, and a block of print's edges fill their hull), and runs along at
// least three of its sides.
std::optional<Quad> quadOfChain(const std::vector<cv::Point>& chain, double minArea) {
  std::vector<cv::Point> hull;
  cv::convexHull(chain, hull);
  if (cv::contourArea(chain) > 0.5 * cv::contourArea(hull)) return std::nullopt;
  const std::optional<Quad> quad = quadOf(hull, minArea);
  if (!quad || sidesFollowed(chain, *quad) < 3) return std::nullopt;
  return quad;
}

// The inside of the quad, straightened to a small picture, in colour and in grey.
struct Inside {
  cv::Mat rgb, gray;
};
Inside insideOf(const cv::Mat& rgb, const Quad& quad, double aspect) {
  const cv::Size size = aspect >= 1 ? cv::Size(200, int(200 / aspect)) : cv::Size(int(200 * aspect), 200);
  const cv::Point2f from[4] = {quad[0], quad[1], quad[2], quad[3]};
  const cv::Point2f to[4] = {
      {0, 0}, {float(size.width), 0}, {float(size.width), float(size.height)}, {0, float(size.height)}};
  cv::Mat inside, gray;
  cv::warpPerspective(rgb, inside, cv::getPerspectiveTransform(from, to), size, cv::INTER_AREA);
  cv::cvtColor(inside, gray, cv::COLOR_RGB2GRAY);
  const int marginX = size.width / 16, marginY = size.height / 16;
  const cv::Rect inner(marginX, marginY, size.width - 2 * marginX, size.height - 2 * marginY);
  return {inside(inner).clone(), gray(inner).clone()};
}

// The grey level below which the given share of the picture's pixels lie.
double greyBelow(const cv::Mat& gray, double share) {
  std::array<int, 256> counts{};
  for (auto it = gray.begin<uchar>(); it != gray.end<uchar>(); ++it) ++counts[*it];
  int level = 0;
  for (double seen = counts[0]; seen < share * double(gray.total()) && level < 255;) seen += counts[++level];
  return level;
}

// Whether the straightened inside carries print: marks darker than the paper around them (lighter,
// on a dark card), covering some of it but far from all (a blank coaster has none, a textured mat
// marks everywhere). The paper is the bulk of the picture; a dim one is a dark card's, printed in
// light ink, unless its print lies further to the dark side of it than anything to the light side:
// then it is a light card in a dim corner of the photo. Ink on light paper is darker by a share of
// the paper's light, less in such a corner.
bool carriesPrint(const cv::Mat& gray) {
  const double paper = greyBelow(gray, 0.5);
  const bool darkPaper =
      paper < 70 || (paper < 110 && greyBelow(gray, 0.97) - paper > paper - greyBelow(gray, 0.03));
  const double contrast = darkPaper ? 30 : std::clamp(0.15 * paper, 15.0, 30.0);
  cv::Mat marks;
  cv::adaptiveThreshold(gray, marks, 255, cv::ADAPTIVE_THRESH_MEAN_C,
                        darkPaper ? cv::THRESH_BINARY : cv::THRESH_BINARY_INV, 31, darkPaper ? -contrast : contrast);
  const double share = double(cv::countNonZero(marks)) / double(gray.total());
  return share > 0.004 && share < 0.4;
}

// The middle of each channel's values.
cv::Vec3d medianColour(std::vector<cv::Vec3b> colours) {  // taken by value: it is reordered
  cv::Vec3d middle;
  for (int channel = 0; channel < 3; ++channel) {
    const auto nth = colours.begin() + std::ptrdiff_t(colours.size() / 2);
    std::nth_element(colours.begin(), nth, colours.end(),
                     [channel](const cv::Vec3b& a, const cv::Vec3b& b) { return a[channel] < b[channel]; });
    middle[channel] = (*nth)[channel];
  }
  return middle;
}

// The middle of each channel's values over a picture.
cv::Vec3d medianColourOf(const cv::Mat& rgb) {
  return medianColour(std::vector<cv::Vec3b>(rgb.begin<cv::Vec3b>(), rgb.end<cv::Vec3b>()));
}

// The colours along a ring just outside the quad (its corners moved out from its middle by a
// twelfth), where the desk or the lid around a card lies: beside side i (from corner i to the next).
std::vector<cv::Vec3b> coloursBeside(const cv::Mat& rgb, const Quad& quad, size_t i) {
  const cv::Point2d middle = (quad[0] + quad[1] + quad[2] + quad[3]) / 4;
  const cv::Point2d a = middle + (quad[i] - middle) * 1.08, b = middle + (quad[(i + 1) % 4] - middle) * 1.08;
  std::vector<cv::Vec3b> colours;
  for (int k = 1; k < 40; ++k) {
    const cv::Point p = a + (b - a) * (k / 40.0);
    if (p.x >= 0 && p.y >= 0 && p.x < rgb.cols && p.y < rgb.rows) colours.push_back(rgb.at<cv::Vec3b>(p));
  }
  return colours;
}

// The colours all along that ring.
std::vector<cv::Vec3b> coloursAround(const cv::Mat& rgb, const Quad& quad) {
  std::vector<cv::Vec3b> colours;
  for (size_t i = 0; i < 4; ++i) {
    const std::vector<cv::Vec3b> beside = coloursBeside(rgb, quad, i);
    colours.insert(colours.end(), beside.begin(), beside.end());
  }
  return colours;
}

// Whether the colours around a quad are mostly light: a light desk or a scanner's lid.
bool liesOnLight(const std::vector<cv::Vec3b>& around) {
  const cv::Vec3d middle = medianColour(around);
  return (middle[0] + middle[1] + middle[2]) / 3 >= 128;
}

// Whether the quad's sides run along edges: all four, or on a light lid three clearly, as the side
// towards a scanner's lamp casts no shadow and a white card's paper is as light as the lid; then
// plain lid lies beside the fourth side, where a page's print or the picture's frame lies beside a
// shape drawn through a page's lines of print, or the visible part of a note half under a card.
bool followsEdges(const cv::Mat& rgb, const Gradients& gradients, const Quad& quad, const EdgeSupport& support,
                  float threshold) {
  if (support.weakest >= 0.5 && support.mean >= 0.7) return true;
  if (support.secondWeakest < 0.9) return false;
  const std::vector<cv::Vec3b> around = coloursAround(rgb, quad);
  if (around.empty() || !liesOnLight(around)) return false;
  const double width = std::max(6.0, 0.05 * std::sqrt(area(quad)));
  return busyBeyond(gradients, quad, support.weakestSide, width, threshold) < 0.05;
}

// Whether few of the colours are within a small distance of the paper's.
bool mostlyUnlike(const std::vector<cv::Vec3b>& colours, const cv::Vec3d& paper) {
  const auto likePaper = std::count_if(colours.begin(), colours.end(),
                                       [&](const cv::Vec3b& c) { return cv::norm(cv::Vec3d(c) - paper) < 12; });
  return !colours.empty() && double(likePaper) < 0.35 * double(colours.size());
}

// Whether the paper inside the quad differs from a dark desk around it, in brightness or in colour,
// along most of the ring around it, or along every side that does not lie beside something light:
// a card stands apart from what it lies on, where a square of a cutting mat's grid or a panel of a
// patterned cloth is of the same stuff as much of its ring. (On a light desk, a scanner's white lid
// or a white sheet, a white card may be as light as what lies around it: a card lying across the
// edge of a sheet is like the sheet beside the sides that lie on it.)
bool standsApart(const cv::Mat& rgb, const Quad& quad, const cv::Mat& insideRgb) {
  const std::vector<cv::Vec3b> around = coloursAround(rgb, quad);
  if (around.empty() || liesOnLight(around)) return true;
  const cv::Vec3d paper = medianColourOf(insideRgb);
  if (mostlyUnlike(around, paper)) return true;
  for (size_t i = 0; i < 4; ++i) {
    const std::vector<cv::Vec3b> beside = coloursBeside(rgb, quad, i);
    if (!beside.empty() && !liesOnLight(beside) && !mostlyUnlike(beside, paper)) return false;
  }
  return true;
}

// Whether the picture's frame cuts the quad (a corner on it or beyond it): a card partly out of view
// or a sheet that runs off the picture, not a card the picture shows.
bool cutByFrame(const Quad& quad, cv::Size size) {
  const double near = 3;
  return std::any_of(quad.begin(), quad.end(), [&](const cv::Point2d& p) {
    return p.x < near || p.y < near || p.x > size.width - 1 - near || p.y > size.height - 1 - near;
  });
}

// Whether a square's paper is light and of a clear colour, pastel included: a sticky note rather than
// a square card, whose light paper is white, cream or at most lightly tinted (a dark card's deep
// colour is no note's).
bool isStickyNote(const cv::Mat& rgb) {
  cv::Mat hsv;
  cv::cvtColor(rgb, hsv, cv::COLOR_RGB2HSV);
  const cv::Scalar mean = cv::mean(hsv);
  return mean[1] > 60 && mean[2] > 150;
}

// The outline as a card: its sides moved onto the picture's edges and over any band printed along
// them, kept if its shape is a card's, the frame does not cut it, its sides run along edges, it
// carries print and is no sticky note; scored by how well its sides follow the edges.
std::optional<Candidate> cardCandidate(const cv::Mat& rgb, const Gradients& gradients, Quad quad, float threshold) {
  if (const std::optional<Quad> fitted = fittedToEdges(gradients, quad, 4, threshold, 1)) quad = *fitted;
  if (!plausibleQuad(quad)) return std::nullopt;
  quad = widenedOverBands(rgb, gradients, quad, threshold);
  if (!plausibleQuad(quad)) return std::nullopt;
  const std::optional<CardSize> size = cardSizeOf(quad, cv::Size2d(rgb.cols, rgb.rows));
  if (!size) return std::nullopt;
  const double aspect = size->width / size->height;
  if (cutByFrame(quad, rgb.size())) return std::nullopt;
  const EdgeSupport support = edgeSupport(gradients, quad, threshold);
  if (!followsEdges(rgb, gradients, quad, support, threshold)) return std::nullopt;
  const Inside inside = insideOf(rgb, quad, aspect);
  if (!carriesPrint(inside.gray) || !standsApart(rgb, quad, inside.rgb)) return std::nullopt;
  if (size->width == size->height && isStickyNote(inside.rgb)) return std::nullopt;
  return Candidate{quad, support.mean + 0.5 * support.weakest};
}

double overlap(const Quad& a, const Quad& b) {
  std::vector<cv::Point2f> pa(a.begin(), a.end()), pb(b.begin(), b.end()), common;
  const float shared = cv::intersectConvexConvex(pa, pb, common, true);
  return shared / std::min(area(a), area(b));
}

// Whether the candidate lies within a clearly larger one whose sides follow edges about as well: a
// box printed on a card (a square logo, a framed name) inside the card itself.
bool printedWithin(const Candidate& inner, const std::vector<Candidate>& candidates) {
  return std::any_of(candidates.begin(), candidates.end(), [&](const Candidate& outer) {
    return area(outer.quad) > 1.5 * area(inner.quad) && outer.score >= inner.score - 0.2 &&
           overlap(inner.quad, outer.quad) > 0.9;
  });
}

// The best candidates that do not overlap a better one (cards lie side by side, not on each other;
// what overlaps a card is mostly the pattern of the desk around it), leaving out boxes printed on a
// card.
std::vector<Quad> separateBest(std::vector<Candidate> candidates) {
  std::stable_sort(candidates.begin(), candidates.end(),
                   [](const Candidate& a, const Candidate& b) { return a.score > b.score; });
  std::vector<Quad> kept;
  for (const Candidate& candidate : candidates)
    if (!printedWithin(candidate, candidates) &&
        std::none_of(kept.begin(), kept.end(), [&](const Quad& q) { return overlap(q, candidate.quad) > 0.03; }))
      kept.push_back(candidate.quad);
  return kept;
}

bool alreadyTried(const std::vector<Quad>& tried, const Quad& quad) {
  return std::any_of(tried.begin(), tried.end(), [&](const Quad& other) {
    for (size_t i = 0; i < 4; ++i)
      if (cv::norm(other[i] - quad[i]) > 2) return false;
    return true;
  });
}

cv::Mat blurredCopy(const cv::Mat& rgb) {
  cv::Mat blurred;
  cv::GaussianBlur(rgb, blurred, {0, 0}, 1.2);
  return blurred;
}

}  // namespace

float edgeThreshold(const Gradients& gradients) {
  cv::Mat magnitude;
  cv::magnitude(gradients.dx, gradients.dy, magnitude);
  cv::Mat sorted = magnitude.reshape(1, 1).clone();
  const int middle = int(sorted.total() / 2);
  std::nth_element(sorted.ptr<float>(), sorted.ptr<float>() + middle, sorted.ptr<float>() + sorted.total());
  return std::max(6.0f, 2 * sorted.at<float>(middle));
}

std::vector<Quad> cardOutlines(const cv::Mat& rgb) {
  const cv::Mat blurred = blurredCopy(rgb);
  const Gradients gradients = gradientsOf(blurred);
  const float threshold = edgeThreshold(gradients);
  const double imageArea = double(rgb.total()), minArea = imageArea * 0.002;
  std::vector<Candidate> candidates;
  std::vector<Quad> tried;  // the same outline comes from several strengths of edge
  const auto consider = [&](const std::optional<Quad>& quad) {
    if (!quad || area(*quad) > 0.97 * imageArea || alreadyTried(tried, *quad)) return;
    tried.push_back(*quad);
    if (const std::optional<Candidate> candidate = cardCandidate(rgb, gradients, *quad, threshold))
      candidates.push_back(*candidate);
  };
  const Outlines outlines = outlinesOf(blurred);
  for (const std::vector<cv::Point>& region : outlines.regions) consider(quadOf(region, minArea));
  for (const std::vector<cv::Point>& chain : outlines.chains) consider(quadOfChain(chain, minArea));
  return separateBest(std::move(candidates));
}

bool isWholeCard(const cv::Mat& rgb) {
  const double aspect = double(rgb.cols) / rgb.rows;
  if (!cardSizeFor(aspect)) return false;
  const Quad whole{cv::Point2d(0, 0), cv::Point2d(rgb.cols, 0), cv::Point2d(rgb.cols, rgb.rows),
                   cv::Point2d(0, rgb.rows)};
  const Inside inside = insideOf(rgb, whole, aspect);
  if (!carriesPrint(inside.gray)) return false;
  const cv::Vec3d paper = medianColourOf(inside.rgb);
  // At least three of the four margins must be of the paper (the fourth may carry a coloured band),
  // where a scan's lid or a desk would be of another colour or shade. Each margin is held against
  // what lies just inside it, as light falling across the card shades it, if that is the paper. The
  // outermost few pixels are left out: a picture cropped to the card may keep a sliver of what lay
  // around it, where a scan's margin is many pixels wide.
  const int band = std::max(2, std::min(rgb.cols, rgb.rows) / 40), sliver = std::min(3, band / 2);
  const cv::Rect margins[] = {{0, sliver, rgb.cols, band},
                              {0, rgb.rows - band - sliver, rgb.cols, band},
                              {sliver, 0, band, rgb.rows},
                              {rgb.cols - band - sliver, 0, band, rgb.rows}};
  const cv::Point inwards[] = {{0, 2 * band}, {0, -2 * band}, {2 * band, 0}, {-2 * band, 0}};
  int paperMargins = 0;
  for (size_t i = 0; i < 4; ++i) {
    const cv::Vec3d near = medianColourOf(rgb(margins[i] + inwards[i]));
    if (cv::norm(near - paper) > 50) continue;
    const cv::Mat margin = rgb(margins[i]);
    const auto likeNear = std::count_if(margin.begin<cv::Vec3b>(), margin.end<cv::Vec3b>(),
                                        [&](const cv::Vec3b& c) { return cv::norm(cv::Vec3d(c) - near) < 30; });
    paperMargins += double(likeNear) > 0.6 * margins[i].area();
  }
  return paperMargins >= 3;
}

}  // namespace CardFinder
