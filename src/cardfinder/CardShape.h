#pragma once

#include <array>
#include <opencv2/core.hpp>
#include <optional>

namespace CardFinder {

// Four corners of a card in an image, clockwise from the one nearest the image's top-left (or, once
// its print says how it reads, from the card's own top-left).
using Quad = std::array<cv::Point2d, 4>;

// The quad's corners clockwise, starting from the one nearest the image's top-left corner.
Quad clockwiseFromTopLeft(Quad quad);
Quad scaled(const Quad& quad, double factor, cv::Point2d offset = {});
double area(const Quad& quad);
// The quad whose sides lie on these lines (each as cv::fitLine gives it: direction, then a point),
// side i running from corner i to corner i + 1; none when two neighbouring lines are parallel.
std::optional<Quad> quadOnLines(const std::array<cv::Vec4f, 4>& lines);
// Whether the quad is convex with every angle a photo of a rectangle can show.
bool plausibleQuad(const Quad& quad);

// The width-to-height ratio of the rectangle the quad shows, undoing a pinhole camera's perspective
// with the principal point at the centre of an image of this size. The focal length is found from
// the quad itself where its perspective allows, and otherwise assumed to be a phone's.
double trueAspect(const Quad& quad, cv::Size2d imageSize);

// A printed card's size in millimetres, width by height as the quad runs (first side across).
struct CardSize {
  double width;
  double height;
};
// The common card size nearest to this width-to-height ratio, if one is near enough (square and
// upright cards included); none for shapes no card has, such as a sheet of A4.
std::optional<CardSize> cardSizeFor(double aspect);
// The common card size the quad shows, trying the focal length its own perspective gives and then a
// phone's; none when it shows none.
std::optional<CardSize> cardSizeOf(const Quad& quad, cv::Size2d imageSize);

}  // namespace CardFinder
