#include "cardfinder/EvenLight.h"

#include <algorithm>
#include <opencv2/imgproc.hpp>
#include <vector>

namespace CardFinder {

namespace {

// The paper comes out this light: nearly white, so that the grey at the edges of the print (the
// scale of a stroke's anti-aliasing) stays grey rather than being clipped to white, which thins the
// strokes and costs the reader about a fifth of the fields it reads.
constexpr double kPaperWhite = 245;

// The paper's colour in each cell of a coarse grid: the mean of the cell's lightest fifth, where
// print does not reach. A median over neighbouring cells then drops cells that a printed band fills.
cv::Mat paperShade(const cv::Mat& rgb, cv::Size grid) {
  cv::Mat gray;
  cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
  cv::Mat shade(grid, CV_8UC3);
  for (int row = 0; row < grid.height; ++row)
    for (int column = 0; column < grid.width; ++column) {
      const cv::Rect cell(column * rgb.cols / grid.width, row * rgb.rows / grid.height, rgb.cols / grid.width,
                          rgb.rows / grid.height);
      cv::Mat values = gray(cell).clone().reshape(1, 1);
      std::nth_element(values.data, values.data + values.total() * 4 / 5, values.data + values.total());
      const cv::Mat lightest = gray(cell) >= values.data[values.total() * 4 / 5];
      const cv::Scalar mean = cv::mean(rgb(cell), lightest);
      shade.at<cv::Vec3b>(row, column) = cv::Vec3b(cv::saturate_cast<uchar>(mean[0]), cv::saturate_cast<uchar>(mean[1]),
                                                   cv::saturate_cast<uchar>(mean[2]));
    }
  cv::medianBlur(shade, shade, 3);
  return shade;
}

}  // namespace

cv::Mat evenedLight(const cv::Mat& rgb) {
  const cv::Size grid(std::max(2, rgb.cols / 64), std::max(2, rgb.rows / 64));
  cv::Mat shade = paperShade(rgb, grid);
  cv::Scalar overall = cv::mean(shade);
  if ((overall[0] + overall[1] + overall[2]) / 3 < 100) return rgb.clone();
  // Smoothed on a copy eight times the grid's size, then spread over the card.
  cv::Mat smooth, divided;
  cv::resize(shade, smooth, grid * 8, 0, 0, cv::INTER_CUBIC);
  cv::GaussianBlur(smooth, smooth, {0, 0}, 4);
  cv::resize(smooth, smooth, rgb.size(), 0, 0, cv::INTER_LINEAR);
  cv::divide(rgb, smooth, divided, kPaperWhite);
  return divided;
}

}  // namespace CardFinder
