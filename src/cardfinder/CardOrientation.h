#pragma once

#include <opencv2/core.hpp>

namespace CardFinder {

// How many quarter turns clockwise make the straightened card (RGB) read upright: the direction
// Tesseract's orientation detection finds in its print, checked by test reads of its longest lines
// in the other turns; 0 when the print does not say.
int quarterTurnsToUpright(const cv::Mat& rgb);

}  // namespace CardFinder
