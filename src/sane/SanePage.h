#pragma once

#include <sane/sane.h>

#include <QByteArray>
#include <QImage>
#include <QString>
#include <functional>
#include <mutex>
#include <vector>

#include "sane/SaneScanner.h"

namespace Sane {

// Reads one page from an open device: every frame of it (one, or three for a scanner that reads
// red, green and blue in turn), block by block, and makes an image of them.
class PageReader {
 public:
  using CallLock = std::unique_lock<std::mutex> (*)();
  PageReader(SANE_Handle device, std::function<bool()> stopRequested, CallLock lockForCall)
      : device_(device), stopRequested_(std::move(stopRequested)), lockForCall_(lockForCall) {}

  struct Result {
    SANE_Status status = SANE_STATUS_GOOD;
    QImage image;
    // When the device's data cannot make a page (the status says how): what is wrong, with %@
    // for the device's name.
    QString problem;
    Trouble trouble = Trouble::ioError;
  };
  Result read();

  struct Frame {
    SANE_Parameters parameters;
    QByteArray data;
  };
  // The page the frames make; null with the problem set when they make none.
  static QImage imageOf(const std::vector<Frame>& frames, QString* problem);

 private:
  Result readFrames();
  Result readFrame(Frame& frame);

  SANE_Handle device_;
  std::function<bool()> stopRequested_;
  CallLock lockForCall_;
};

}  // namespace Sane
