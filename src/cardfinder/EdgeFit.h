#pragma once

#include <opencv2/core.hpp>
#include <optional>

#include "cardfinder/CardShape.h"

namespace CardFinder {

// An image's brightness gradient: at each pixel, that of the colour channel that changes most there,
// so that a card's edge shows against a desk of the same brightness but another colour.
struct Gradients {
  cv::Mat dx, dy;  // CV_32F
};
Gradients gradientsOf(const cv::Mat& rgb);

// How well the quad's sides run along edges of the image: the share of points along each side
// where the gradient across it is at least `threshold` and stronger than the gradient along it.
struct EdgeSupport {
  double weakest = 0;        // the share on the worst side
  double secondWeakest = 0;  // on the next worst
  double mean = 0;
  size_t weakestSide = 0;    // the worst side, from corner weakestSide to the next
};
EdgeSupport edgeSupport(const Gradients& gradients, const Quad& quad, float threshold);

// The share of points in the strip `width` pixels wide just outside the quad's side `side` (from
// corner `side` to the next) where the gradient is at least `threshold`, a point off the picture
// counting as one: nothing but plain paper or lid lies beside a side that shows no edge, where print
// or the picture's frame lies beside the side of a shape drawn through a page's lines of print.
double busyBeyond(const Gradients& gradients, const Quad& quad, size_t side, double width, float threshold);

// The quad with each side moved onto the strongest edge within `reach` pixels across it, each side
// a straight line fitted to a fraction of a pixel and the corners where the lines meet. None when
// more than `maxUnseen` sides find no edge (those that do not stay where they are) or the lines meet
// in no plausible quad.
std::optional<Quad> fittedToEdges(const Gradients& gradients, const Quad& quad, double reach, float threshold,
                                  int maxUnseen = 0);

// The quad with each side moved out over a band of colour printed along the card's edge, where the
// band ends in an edge further out and the desk lies beyond it: the band is the card's, not the desk's.
Quad widenedOverBands(const cv::Mat& rgb, const Gradients& gradients, const Quad& quad, float threshold);

}  // namespace CardFinder
