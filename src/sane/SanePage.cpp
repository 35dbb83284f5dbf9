#include "sane/SanePage.h"

#include <array>
#include <chrono>
#include <cstring>
#include <thread>

#include "base/Localization.h"

namespace Sane {

namespace {

constexpr SANE_Int kBlockSize = 256 * 1024;
// Beyond any page cards lie on (A4 at 1200 dpi is 140 million pixels): a device that sends more is
// wrong, and its data is not taken.
constexpr qint64 kLargestPage = 150'000'000;
constexpr int kLargestSide = 60000;

int channelsOf(SANE_Frame format) { return format == SANE_FRAME_RGB ? 3 : 1; }

// Why the parameters cannot describe a page; empty when they can.
QString refusal(const SANE_Parameters& parameters) {
  const SANE_Parameters& p = parameters;
  if (p.format > SANE_FRAME_BLUE) return localized("%@ sent a page in a form Quillory does not know.");
  if (p.depth != 1 && p.depth != 8 && p.depth != 16)
    return localized("%@ sent a page with a sample depth Quillory does not read (it reads 1, 8 and 16 bits).");
  const qint64 lineBits = qint64(p.pixels_per_line) * channelsOf(p.format) * p.depth;
  if (p.pixels_per_line <= 0 || p.pixels_per_line > kLargestSide || p.lines > kLargestSide ||
      p.bytes_per_line * qint64(8) < lineBits)
    return localized("%@ announced a page of an impossible size.");
  if (qint64(p.pixels_per_line) * qMax(p.lines, 0) > kLargestPage)
    return localized("%@ announced a page larger than Quillory can take; scan at a lower resolution.");
  return {};
}

// The most bytes a frame may bring: the largest page's lines at the frame's width (a device that
// does not say how many lines it sends is held to it too).
qint64 largestFrame(const SANE_Parameters& p) { return qint64(p.bytes_per_line) * (kLargestPage / p.pixels_per_line); }

// Whether the frames make a page: one grey or colour frame, or one each of red, green and blue.
bool formsAPage(const std::vector<PageReader::Frame>& frames) {
  if (frames.size() == 1)
    return frames[0].parameters.format == SANE_FRAME_GRAY || frames[0].parameters.format == SANE_FRAME_RGB;
  if (frames.size() != 3) return false;
  bool seen[3] = {false, false, false};
  for (const PageReader::Frame& frame : frames) {
    const int channel = frame.parameters.format - SANE_FRAME_RED;
    if (channel < 0 || channel > 2 || seen[channel]) return false;
    seen[channel] = true;
  }
  return true;
}

// One sample of a line, at 8 bits: SANE's 1-bit samples mean black where set, 16-bit ones are in
// the machine's byte order.
int sample(const uchar* line, qint64 index, int depth) {
  switch (depth) {
    case 1:
      return (line[index / 8] >> (7 - index % 8)) & 1 ? 0 : 255;
    case 16: {
      quint16 value = 0;
      std::memcpy(&value, line + 2 * index, sizeof value);
      return value >> 8;
    }
    default:
      return line[index];
  }
}

int linesIn(const PageReader::Frame& frame) {
  const SANE_Parameters& p = frame.parameters;
  const qint64 received = frame.data.size() / p.bytes_per_line;
  return int(p.lines > 0 ? qMin<qint64>(p.lines, received) : received);
}

}  // namespace

PageReader::Result PageReader::read() {
  Result page = readFrames();
  if (page.status != SANE_STATUS_GOOD) {
    // A page that failed ends the device's scan, so that it takes options and pages again. Backends
    // built on SANE's reader threads end a reader still at work by cancelling it, which can leave it
    // holding the C library's allocation lock and hang the process (seen with the test backend): the
    // reader of a page that failed at once is given a moment to finish on its own first.
    if (page.status != SANE_STATUS_CANCELLED) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    const std::unique_lock<std::mutex> call = lockForCall_();
    sane_cancel(device_);
  }
  return page;
}

PageReader::Result PageReader::readFrames() {
  std::vector<Frame> frames;
  for (;;) {
    // Stopped before the page began: the device does not take in another sheet.
    if (stopRequested_()) return {SANE_STATUS_CANCELLED, {}, {}};
    Frame frame{};
    SANE_Status status = SANE_STATUS_GOOD;
    {
      const std::unique_lock<std::mutex> call = lockForCall_();
      status = sane_start(device_);
      if (status == SANE_STATUS_GOOD) status = sane_get_parameters(device_, &frame.parameters);
    }
    if (status != SANE_STATUS_GOOD) return {status, {}, {}};
    if (const QString refused = refusal(frame.parameters); !refused.isEmpty())
      return {SANE_STATUS_INVAL, {}, refused, Trouble::tooLarge};
    if (Result failed = readFrame(frame); failed.status != SANE_STATUS_GOOD) return failed;
    const bool last = frame.parameters.last_frame;
    frames.push_back(std::move(frame));
    if (last) break;
    if (frames.size() == 3) return {SANE_STATUS_INVAL, {}, localized("%@ sent more frames than a page has.")};
  }
  Result page;
  page.image = imageOf(frames, &page.problem);
  if (page.image.isNull()) page.status = SANE_STATUS_INVAL;
  return page;
}

PageReader::Result PageReader::readFrame(Frame& frame) {
  const SANE_Parameters& p = frame.parameters;
  if (p.lines > 0) frame.data.reserve(qsizetype(p.bytes_per_line) * p.lines);
  QByteArray block(kBlockSize, Qt::Uninitialized);
  for (;;) {
    if (stopRequested_()) return {SANE_STATUS_CANCELLED, {}, {}};
    SANE_Int length = 0;
    SANE_Status status = SANE_STATUS_GOOD;
    {
      const std::unique_lock<std::mutex> call = lockForCall_();
      status = sane_read(device_, reinterpret_cast<SANE_Byte*>(block.data()), kBlockSize, &length);
    }
    if (status == SANE_STATUS_EOF) return {};
    if (status != SANE_STATUS_GOOD) return {status, {}, {}};
    if (length < 0 || length > kBlockSize) return {SANE_STATUS_IO_ERROR, {}, localized("%@ sent garbled data.")};
    if (frame.data.size() + length > largestFrame(p))
      return {SANE_STATUS_INVAL,
              {},
              localized("%@ sent a page larger than Quillory can take; scan at a lower resolution."),
              Trouble::tooLarge};
    frame.data.append(block.constData(), length);
  }
}

QImage PageReader::imageOf(const std::vector<Frame>& frames, QString* problem) {
  if (!formsAPage(frames)) {
    *problem = localized("%@ sent a page in a form Quillory does not know.");
    return {};
  }
  const SANE_Parameters& first = frames.front().parameters;
  const bool separateColours = frames.size() == 3;
  int lines = linesIn(frames.front());
  for (const Frame& frame : frames) {
    const SANE_Parameters& p = frame.parameters;
    if (p.pixels_per_line != first.pixels_per_line) {
      *problem = localized("%@ sent a page whose colours do not fit together.");
      return {};
    }
    lines = qMin(lines, linesIn(frame));
    if (p.lines > 0 && linesIn(frame) < p.lines) {
      *problem = localized("%@ sent less of the page than it announced.");
      return {};
    }
  }
  if (lines == 0) {
    *problem = localized("%@ sent an empty page.");
    return {};
  }
  const int width = first.pixels_per_line;
  const bool grey = !separateColours && first.format == SANE_FRAME_GRAY;
  QImage image(width, lines, grey ? QImage::Format_Grayscale8 : QImage::Format_RGB888);
  if (image.isNull()) {
    *problem = localized("%@ sent a page larger than Quillory can take; scan at a lower resolution.");
    return {};
  }
  for (int y = 0; y < lines; ++y) {
    uchar* out = image.scanLine(y);
    if (grey || !separateColours) {
      const Frame& frame = frames.front();
      const auto* in =
          reinterpret_cast<const uchar*>(frame.data.constData()) + qsizetype(y) * frame.parameters.bytes_per_line;
      const qint64 samples = qint64(width) * (grey ? 1 : 3);
      for (qint64 i = 0; i < samples; ++i) out[i] = uchar(sample(in, i, frame.parameters.depth));
      continue;
    }
    for (const Frame& frame : frames) {
      const int channel = frame.parameters.format - SANE_FRAME_RED;
      const auto* in =
          reinterpret_cast<const uchar*>(frame.data.constData()) + qsizetype(y) * frame.parameters.bytes_per_line;
      for (int x = 0; x < width; ++x) out[3 * x + channel] = uchar(sample(in, x, frame.parameters.depth));
    }
  }
  return image;
}

}  // namespace Sane
