#include "cardfinder/CardOrientation.h"

#include <tesseract/baseapi.h>

#include <memory>
#include <opencv2/imgproc.hpp>

namespace CardFinder {

namespace {

// The least confidence of the orientation detection that turns a card. Its confidence compares the
// best orientation's score with the next; on Japanese print, whose characters look alike in more
// turns than Latin letters do, the right orientation often leads by little (a confidence below 1) and
// yet leads. Below this the print says nothing: a card with hardly any text stays as it lies.
constexpr float kLeastConfidence = 0.3f;

// Tesseract's script and orientation detection, one engine a thread (an engine is not shared).
tesseract::TessBaseAPI* orientationEngine() {
  thread_local std::unique_ptr<tesseract::TessBaseAPI> engine = [] {
    auto api = std::make_unique<tesseract::TessBaseAPI>();
    if (api->Init(nullptr, "osd", tesseract::OEM_TESSERACT_ONLY) != 0) return std::unique_ptr<tesseract::TessBaseAPI>();
    api->SetPageSegMode(tesseract::PSM_OSD_ONLY);
    api->SetVariable("debug_file", "/dev/null");
    return api;
  }();
  return engine.get();
}

}  // namespace

int quarterTurnsToUpright(const cv::Mat& rgb) {
  tesseract::TessBaseAPI* api = orientationEngine();
  if (!api) return 0;
  cv::Mat gray;
  cv::cvtColor(rgb, gray, cv::COLOR_RGB2GRAY);
  api->SetImage(gray.data, gray.cols, gray.rows, 1, int(gray.step));
  api->SetSourceResolution(400);
  int degrees = 0;
  float confidence = 0, scriptConfidence = 0;
  const char* script = nullptr;
  if (!api->DetectOrientationScript(&degrees, &confidence, &script, &scriptConfidence) || confidence < kLeastConfidence)
    return 0;
  return ((360 - degrees) % 360) / 90;
}

}  // namespace CardFinder
