#pragma once

#include <opencv2/core.hpp>

namespace CardFinder {

// How many quarter turns clockwise make the straightened card (RGB) read upright, from the
// direction of its print; 0 when the print does not say.
int quarterTurnsToUpright(const cv::Mat& rgb);

}  // namespace CardFinder
