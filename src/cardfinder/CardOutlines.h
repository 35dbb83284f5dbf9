#pragma once

#include <opencv2/core.hpp>
#include <vector>

#include "cardfinder/CardShape.h"
#include "cardfinder/EdgeFit.h"

namespace CardFinder {

// The outlines of the cards in a small copy of a picture (RGB, about a thousand pixels across),
// clockwise from the one nearest the top-left: closed shapes the picture's edges and light bound,
// kept where their four sides run along edges, their shape is a card's and they carry print. A
// picture that is all one card gives none (the caller decides whether it is one).
std::vector<Quad> cardOutlines(const cv::Mat& rgb);

// Whether the picture, whole, looks like a card on its own: a card's shape, an even margin of paper
// all round, and print inside.
bool isWholeCard(const cv::Mat& rgb);

// The least gradient that counts as an edge in a picture with these gradients: above its texture
// and noise.
float edgeThreshold(const Gradients& gradients);

}  // namespace CardFinder
