#include "cardfinder/CardShape.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <opencv2/imgproc.hpp>

namespace CardFinder {

Quad clockwiseFromTopLeft(Quad quad) {
  const cv::Point2d centre = (quad[0] + quad[1] + quad[2] + quad[3]) / 4;
  std::sort(quad.begin(), quad.end(), [&](const cv::Point2d& a, const cv::Point2d& b) {
    return std::atan2(a.y - centre.y, a.x - centre.x) < std::atan2(b.y - centre.y, b.x - centre.x);
  });  // image y grows downwards, so rising angles run clockwise on screen
  const auto first = std::min_element(quad.begin(), quad.end(),
                                      [](const cv::Point2d& a, const cv::Point2d& b) { return a.x + a.y < b.x + b.y; });
  std::rotate(quad.begin(), first, quad.end());
  return quad;
}

Quad scaled(const Quad& quad, double factor, cv::Point2d offset) {
  Quad out;
  for (size_t i = 0; i < 4; ++i) out[i] = quad[i] * factor + offset;
  return out;
}

double area(const Quad& quad) {
  double twice = 0;
  for (size_t i = 0; i < 4; ++i) twice += quad[i].cross(quad[(i + 1) % 4]);
  return std::abs(twice) / 2;
}

std::optional<Quad> quadOnLines(const std::array<cv::Vec4f, 4>& lines) {
  Quad corners;
  for (size_t i = 0; i < 4; ++i) {
    const cv::Vec4f &a = lines[(i + 3) % 4], &b = lines[i];
    const cv::Point2d da(a[0], a[1]), db(b[0], b[1]), pa(a[2], a[3]), pb(b[2], b[3]);
    const double denominator = da.cross(db);
    if (std::abs(denominator) < 1e-6) return std::nullopt;
    corners[i] = pa + da * ((pb - pa).cross(db) / denominator);
  }
  return corners;
}

bool plausibleQuad(const Quad& quad) {
  int sign = 0;
  for (size_t i = 0; i < 4; ++i) {
    const cv::Point2d in = quad[i] - quad[(i + 3) % 4], out = quad[(i + 1) % 4] - quad[i];
    const double turn = in.cross(out);
    if (turn == 0 || (sign != 0 && (turn > 0) != (sign > 0))) return false;
    sign = turn > 0 ? 1 : -1;
    const double cosine = -in.dot(out) / (cv::norm(in) * cv::norm(out));
    if (std::abs(cosine) > std::cos(40 * CV_PI / 180)) return false;  // corners between 40 and 140 degrees
  }
  return true;
}

namespace {

// The side ratio from the directions of the rectangle's two sides (Zhang and He's whiteboard method)
// seen through a lens of this focal length.
double aspectWithFocal(const cv::Vec3d& n2, const cv::Vec3d& n3, double focal) {
  const auto lengthSquared = [&](const cv::Vec3d& n) {
    return (n[0] * n[0] + n[1] * n[1]) / (focal * focal) + n[2] * n[2];
  };
  return std::sqrt(lengthSquared(n2) / lengthSquared(n3));
}

// The vanishing directions of the quad's top and left sides, with m1..m4 the corners as top-left,
// top-right, bottom-left, bottom-right, centred on the principal point.
struct Vanishing {
  cv::Vec3d n2, n3;
};
Vanishing vanishingOf(const Quad& quad, cv::Size2d imageSize) {
  const cv::Point2d centre(imageSize.width / 2, imageSize.height / 2);
  const auto h = [&](const cv::Point2d& p) { return cv::Vec3d(p.x - centre.x, p.y - centre.y, 1); };
  const cv::Vec3d m1 = h(quad[0]), m2 = h(quad[1]), m3 = h(quad[3]), m4 = h(quad[2]);
  const double k2 = m1.cross(m4).dot(m3) / m2.cross(m4).dot(m3);
  const double k3 = m1.cross(m4).dot(m2) / m3.cross(m4).dot(m2);
  return {k2 * m2 - m1, k3 * m3 - m1};
}

double sidesRatio(const Quad& quad) {
  const double across = cv::norm(quad[1] - quad[0]) + cv::norm(quad[2] - quad[3]);
  const double down = cv::norm(quad[3] - quad[0]) + cv::norm(quad[2] - quad[1]);
  return across / down;
}

// The focal lengths the quad may have been seen through: the one its own perspective gives, where
// that is a phone's or a compact camera's (from a wide angle to a short zoom), then a phone's main
// camera's (about 65 degrees across). Near a frontal view, or where one pair of sides runs parallel
// in the picture, the estimate is noise from a corner a pixel off, so the phone's is always tried too.
std::vector<double> focalLengths(const Vanishing& v, cv::Size2d imageSize) {
  const double longSide = std::max(imageSize.width, imageSize.height);
  std::vector<double> focals;
  if (std::abs(v.n2[2] * v.n3[2]) > 1e-9) {
    const double f2 = -(v.n2[0] * v.n3[0] + v.n2[1] * v.n3[1]) / (v.n2[2] * v.n3[2]);
    if (f2 > 0 && std::sqrt(f2) > 0.5 * longSide && std::sqrt(f2) < 1.6 * longSide) focals.push_back(std::sqrt(f2));
  }
  focals.push_back(0.8 * longSide);
  return focals;
}

// The aspect seen through each of the focal lengths, in their order; the sides' own ratio where
// the perspective cannot be undone.
std::vector<double> trueAspects(const Quad& quad, cv::Size2d imageSize) {
  const Vanishing v = vanishingOf(quad, imageSize);
  std::vector<double> aspects;
  for (const double focal : focalLengths(v, imageSize)) {
    const double aspect = aspectWithFocal(v.n2, v.n3, focal);
    if (std::isfinite(aspect) && aspect > 0) aspects.push_back(aspect);
  }
  if (aspects.empty()) aspects.push_back(sidesRatio(quad));
  return aspects;
}

}  // namespace

double trueAspect(const Quad& quad, cv::Size2d imageSize) { return trueAspects(quad, imageSize).front(); }

std::optional<CardSize> cardSizeOf(const Quad& quad, cv::Size2d imageSize) {
  for (const double aspect : trueAspects(quad, imageSize))
    if (const std::optional<CardSize> size = cardSizeFor(aspect)) return size;
  return std::nullopt;
}

std::optional<CardSize> cardSizeFor(double aspect) {
  static const CardSize sizes[] = {{91, 55}, {89, 51}, {85, 55}, {90, 50}, {55, 55}};
  const bool upright = aspect < 1;
  const double wide = upright ? 1 / aspect : aspect;
  const CardSize* best = nullptr;
  // At most 6 % off a card's shape: a card's outline measured in perspective comes within a few
  // percent of it, where an A4 sheet is 8.5 % off the nearest and is measured a little off too.
  double bestMiss = 0.06;
  for (const CardSize& size : sizes) {
    const double miss = std::abs(std::log(wide * size.height / size.width));
    if (miss < bestMiss) bestMiss = miss, best = &size;
  }
  if (!best) return std::nullopt;
  return upright ? CardSize{best->height, best->width} : *best;
}

}  // namespace CardFinder
