#pragma once

#include <opencv2/core.hpp>

namespace CardFinder {

// The straightened card (RGB) with its light evened out: the paper's shade, found across the card,
// divided out so that shading, shadows and the light's colour are gone and the paper is nearly
// white. Ink keeps its darkness against the paper. A dark card (light print on dark paper) is left
// as it is.
cv::Mat evenedLight(const cv::Mat& rgb);

}  // namespace CardFinder
