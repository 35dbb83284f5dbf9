#include "cardfinder/EdgeFit.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace CardFinder {

Gradients gradientsOf(const cv::Mat& rgb) {
  std::vector<cv::Mat> channels;
  cv::split(rgb, channels);
  Gradients strongest;
  cv::Mat strongestMagnitude;
  for (const cv::Mat& channel : channels) {
    cv::Mat dx, dy, magnitude;
    cv::Sobel(channel, dx, CV_32F, 1, 0, 3);
    cv::Sobel(channel, dy, CV_32F, 0, 1, 3);
    magnitude = dx.mul(dx) + dy.mul(dy);
    if (strongestMagnitude.empty()) {
      strongest = {dx, dy};
      strongestMagnitude = magnitude;
      continue;
    }
    const cv::Mat stronger = magnitude > strongestMagnitude;
    dx.copyTo(strongest.dx, stronger);
    dy.copyTo(strongest.dy, stronger);
    magnitude.copyTo(strongestMagnitude, stronger);
  }
  return strongest;
}

namespace {

cv::Point2f gradientAt(const Gradients& gradients, cv::Point2d p) {
  const int x = int(std::floor(p.x)), y = int(std::floor(p.y));
  if (x < 0 || y < 0 || x + 1 >= gradients.dx.cols || y + 1 >= gradients.dx.rows) return {0, 0};
  const float fx = float(p.x - x), fy = float(p.y - y);
  const auto at = [&](const cv::Mat& m) {
    return (1 - fy) * ((1 - fx) * m.at<float>(y, x) + fx * m.at<float>(y, x + 1)) +
           fy * ((1 - fx) * m.at<float>(y + 1, x) + fx * m.at<float>(y + 1, x + 1));
  };
  return {at(gradients.dx), at(gradients.dy)};
}

struct Side {
  cv::Point2d from, along, across;  // start, unit direction, unit normal
  double length;
  Side(const cv::Point2d& a, const cv::Point2d& b) : from(a), length(cv::norm(b - a)) {
    along = (b - a) / length;
    across = {-along.y, along.x};
  }
  int samples() const { return std::clamp(int(length / 2), 8, 400); }
  // A point along the side, leaving out the ends, where corners may be rounded or cut.
  cv::Point2d at(int k) const { return from + along * (length * (0.08 + 0.84 * k / (samples() - 1))); }
};

// The gradient across the side at `p`, if it crosses the side more than it runs along it.
float acrossStrength(const Gradients& gradients, const Side& side, cv::Point2d p) {
  const cv::Point2f g = gradientAt(gradients, p);
  const float across = std::abs(float(g.x * side.across.x + g.y * side.across.y));
  const float along = std::abs(float(g.x * side.along.x + g.y * side.along.y));
  return across > along ? across : 0;
}

// Where across the side, within `reach`, the edge is strongest at point k, to a fraction of a pixel.
std::optional<double> edgeOffset(const Gradients& gradients, const Side& side, int k, double reach, float threshold) {
  const double step = 0.5;
  const int steps = int(reach / step);
  std::vector<float> strength(2 * steps + 1);
  for (int s = -steps; s <= steps; ++s)
    strength[s + steps] = acrossStrength(gradients, side, side.at(k) + side.across * (s * step));
  const auto best = std::max_element(strength.begin(), strength.end());
  if (*best < threshold) return std::nullopt;
  const long i = best - strength.begin();
  double shift = 0;
  if (i > 0 && i + 1 < long(strength.size())) {  // the parabola through the peak and its neighbours
    const double l = strength[i - 1], c = strength[i], r = strength[i + 1], curve = l - 2 * c + r;
    if (curve < 0) shift = std::clamp(0.5 * (l - r) / curve, -0.5, 0.5);
  }
  return (i - steps + shift) * step;
}

// The mean colour along the side moved `offset` pixels outwards (the quad runs clockwise on screen,
// so its normals point inwards), and the spread of its brightness.
struct Stripe {
  cv::Vec3d colour;
  double spread;
};
Stripe stripeAlong(const cv::Mat& rgb, const Side& side, double offset) {
  cv::Vec3d sum(0, 0, 0);
  double brightness = 0, brightnessSquared = 0;
  int count = 0;
  for (int k = 0; k < side.samples(); ++k) {
    const cv::Point p = side.at(k) - side.across * offset;
    if (p.x < 0 || p.y < 0 || p.x >= rgb.cols || p.y >= rgb.rows) continue;
    const cv::Vec3b c = rgb.at<cv::Vec3b>(p);
    sum += cv::Vec3d(c[0], c[1], c[2]);
    const double b = (c[0] + c[1] + c[2]) / 3.0;
    brightness += b, brightnessSquared += b * b, ++count;
  }
  if (count == 0) return {cv::Vec3d(-255, -255, -255), 255};
  brightness /= count;
  return {sum / count, std::sqrt(std::max(0.0, brightnessSquared / count - brightness * brightness))};
}

// What lies just outside the quad's other three sides: the desk, or where the card lies across the
// edge of a sheet or another card, whatever it lies on there.
using Surroundings = std::array<cv::Vec3d, 3>;
Surroundings surroundings(const cv::Mat& rgb, const Quad& quad, size_t except) {
  Surroundings outside;
  for (size_t j = 1; j < 4; ++j) {
    const size_t i = (except + j) % 4;
    outside[j - 1] = stripeAlong(rgb, Side(quad[i], quad[(i + 1) % 4]), 4).colour;
  }
  return outside;
}

double distanceTo(const Surroundings& outside, const cv::Vec3d& colour) {
  double nearest = std::numeric_limits<double>::max();
  for (const cv::Vec3d& around : outside) nearest = std::min(nearest, cv::norm(colour - around));
  return nearest;
}

// How far out the band along this side ends, if one does: at the strongest edge past the side's own,
// with the stripe up to it even and unlike anything around the card, and beyond it what lies around the
// card's other sides.
std::optional<double> bandWidth(const cv::Mat& rgb, const Gradients& gradients, const Side& side, double depth,
                                const Surroundings& outside, float threshold) {
  // How strongly, and along how much of the side, an edge crosses each offset outwards.
  struct Across {
    double offset, share, strength;
  };
  std::vector<Across> profile;
  for (double offset = 1; offset <= 0.15 * depth; offset += 0.5) {
    int onEdge = 0;
    double strength = 0;
    for (int k = 0; k < side.samples(); ++k) {
      const float across = acrossStrength(gradients, side, side.at(k) - side.across * offset);
      onEdge += across >= threshold;
      strength += across;
    }
    profile.push_back({offset, double(onEdge) / side.samples(), strength / side.samples()});
  }
  // Past the side's own edge: where the points leave it, or where its strength, blurred into a narrow
  // band's other edge, dips to a trough below half its peak. Then the strongest edge further out,
  // where most points are on it and it rises well above the trough.
  double best = 0, bestStrength = 0, peak = 0;
  std::optional<double> trough;
  for (size_t i = 0; i < profile.size(); ++i) {
    const Across& here = profile[i];
    peak = std::max(peak, here.strength);
    const bool lowest = i + 1 == profile.size() || here.strength <= profile[i + 1].strength;
    if (!trough && (here.share < 0.3 || (lowest && here.strength < 0.5 * peak))) trough = here.strength;
    if (trough && here.share >= 0.6 && here.strength >= 2 * *trough && here.strength > bestStrength)
      best = here.offset, bestStrength = here.strength;
  }
  // A printed band is a millimetre wide or more (a hundredth of the card's length); a thinner line
  // along the edge is the card's shadow.
  if (best == 0 || best < 0.01 * std::max(side.length, depth)) return std::nullopt;
  const Stripe band = stripeAlong(rgb, side, best / 2), beyond = stripeAlong(rgb, side, best + 3);
  const double bandFromOutside = distanceTo(outside, band.colour);
  if (band.spread > 25 || bandFromOutside < 15 || distanceTo(outside, beyond.colour) > bandFromOutside / 2)
    return std::nullopt;
  return best;
}

// The least strength of an edge along a side lying in smooth surroundings, such as a white card's
// faint shadow on a white sheet beside a grained desk: three times the middle strength found a few
// pixels to either side of it, where no edge runs (and at least 6). A side along the picture's frame,
// with little of the picture beyond it, has no such surroundings: none is given.
float quietThreshold(const Gradients& gradients, const Side& side) {
  const cv::Rect picture(0, 0, gradients.dx.cols, gradients.dx.rows);
  std::vector<float> around;
  int outside = 0;
  for (int k = 0; k < side.samples(); ++k)
    for (const double offset : {-8.0, -5.0, 5.0, 8.0}) {
      const cv::Point2d p = side.at(k) + side.across * offset;
      if (picture.contains(cv::Point(p)))
        around.push_back(acrossStrength(gradients, side, p));
      else
        ++outside;
    }
  if (outside > 0.1 * double(outside + around.size())) return std::numeric_limits<float>::max();
  const auto middle = around.begin() + std::ptrdiff_t(around.size() / 2);
  std::nth_element(around.begin(), middle, around.end());
  return std::max(6.0f, 3 * *middle);
}

}  // namespace

Quad widenedOverBands(const cv::Mat& rgb, const Gradients& gradients, const Quad& quad, float threshold) {
  std::array<cv::Vec4f, 4> lines;
  for (size_t i = 0; i < 4; ++i) {
    const Side side(quad[i], quad[(i + 1) % 4]);
    cv::Point2d through = quad[i];
    const double depth = std::abs((quad[(i + 2) % 4] - quad[i]).dot(side.across));
    if (const std::optional<double> width =
            bandWidth(rgb, gradients, side, depth, surroundings(rgb, quad, i), threshold))
      through -= side.across * *width;
    lines[i] = cv::Vec4f(float(side.along.x), float(side.along.y), float(through.x), float(through.y));
  }
  const std::optional<Quad> widened = quadOnLines(lines);
  return widened && plausibleQuad(*widened) ? *widened : quad;
}

EdgeSupport edgeSupport(const Gradients& gradients, const Quad& quad, float threshold) {
  std::array<double, 4> shares;
  for (size_t i = 0; i < 4; ++i) {
    const Side side(quad[i], quad[(i + 1) % 4]);
    const float sideThreshold = std::min(threshold, quietThreshold(gradients, side));
    int found = 0;
    for (int k = 0; k < side.samples(); ++k) found += edgeOffset(gradients, side, k, 1.5, sideThreshold).has_value();
    shares[i] = double(found) / side.samples();
  }
  const size_t weakestSide = size_t(std::min_element(shares.begin(), shares.end()) - shares.begin());
  std::sort(shares.begin(), shares.end());
  return {shares[0], shares[1], (shares[0] + shares[1] + shares[2] + shares[3]) / 4, weakestSide};
}

double busyBeyond(const Gradients& gradients, const Quad& quad, size_t side, double width, float threshold) {
  const Side along(quad[side], quad[(side + 1) % 4]);
  const cv::Rect picture(0, 0, gradients.dx.cols, gradients.dx.rows);
  int busy = 0, all = 0;
  for (int k = 0; k < along.samples(); ++k)
    for (double offset = 2; offset <= width; offset += 1, ++all) {
      const cv::Point2d p = along.at(k) - along.across * offset;
      const cv::Point2f g = gradientAt(gradients, p);
      busy += !picture.contains(cv::Point(p)) || std::hypot(g.x, g.y) >= threshold;
    }
  return all ? double(busy) / all : 1.0;
}

std::optional<Quad> fittedToEdges(const Gradients& gradients, const Quad& quad, double reach, float threshold,
                                  int maxUnseen) {
  std::array<cv::Vec4f, 4> lines;  // direction and a point, as cv::fitLine gives them
  int unseen = 0;                   // sides with no edge, kept where they are
  for (size_t i = 0; i < 4; ++i) {
    const Side side(quad[i], quad[(i + 1) % 4]);
    std::vector<cv::Point2f> onEdge;
    for (int k = 0; k < side.samples(); ++k)
      if (const std::optional<double> offset = edgeOffset(gradients, side, k, reach, threshold))
        onEdge.emplace_back(side.at(k) + side.across * *offset);
    if (int(onEdge.size()) >= std::max(6, side.samples() / 4)) {
      cv::fitLine(onEdge, lines[i], cv::DIST_HUBER, 0, 0.01, 0.01);
    } else if (++unseen <= maxUnseen) {
      lines[i] = cv::Vec4f(float(side.along.x), float(side.along.y), float(quad[i].x), float(quad[i].y));
    } else {
      return std::nullopt;
    }
  }
  const std::optional<Quad> fitted = quadOnLines(lines);
  if (!fitted) return std::nullopt;
  for (size_t i = 0; i < 4; ++i)
    if (cv::norm((*fitted)[i] - quad[i]) > 4 * reach) return std::nullopt;
  return plausibleQuad(*fitted) ? fitted : std::nullopt;
}

}  // namespace CardFinder
