/*
 * Plays the scanner at the level of USB transfers, on a clock of its own. Each control or bulk
 * transfer passes beginTransfer, which advances the clock, applies the set faults and lets update
 * move the motor and the cards up to the present. Register writes and memory blocks prepare a run,
 * and a write to register 0F starts it; a scan forms its whole image at once and then releases it
 * line by line as time passes. The protocol start must come before control requests, and a memory
 * header must be followed by its bulk transfer. A broken rule is logged and answered as a stall.
 */
#include "ts860/sim/SimDevice.h"

#include <libusb.h>

#include <QFileInfo>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "ts860/sim/ts860_sim.h"
#include "ts860/ts860_proto.h"

namespace {

constexpr int64_t kTransferMicroseconds = 250;  // one request's round trip
constexpr int64_t kBytesPerMicrosecond = 40;    // bulk data rate
constexpr int64_t kStepMicroseconds = 150;      // one motor step
constexpr int kEjectSteps = 2000;               // steps that carry a card past the sensor
// Time from a card's ejection until the next one can be taken from the folder.
constexpr int64_t kNextCardMicroseconds = 500000;
constexpr int64_t kFirstLineMicroseconds = 30000;
// How long the status still shows the motor running after a scan's last line.
constexpr int64_t kMotorStopMicroseconds = 20000;
constexpr uint32_t kImageAddress = 0x10000000;
constexpr uint32_t kToneAddress = 0x01000000;
constexpr uint32_t kShadingAddress = 0x10014000;
constexpr size_t kToneBytes = 512;
constexpr size_t kShadingBytes = 6152;

// A motor table's memory address and the first of the two registers that hold its entry count,
// high byte first: for A4 the low byte is in A5.
struct MotorSlot {
  uint32_t address;
  uint8_t countHigh;
};
constexpr MotorSlot kMotorSlots[] = {
    {0x10000000, 0xA4}, {0x10004000, 0xAA}, {0x10008000, 0xAC}, {0x1000C000, 0xAE}, {0x10010000, 0xB0}};

// Text beyond 159 characters is cut off. The values go through C varargs, so strings must be
// passed as character pointers.
std::string format(const char* pattern, auto... values) {
  char text[160];
  std::snprintf(text, sizeof text, pattern, values...);
  return text;
}

// Lowest byte first: 08 18 00 00 gives 0x1808, which is 6152.
uint32_t le32(const unsigned char* bytes) {
  return uint32_t(bytes[0]) | uint32_t(bytes[1]) << 8 | uint32_t(bytes[2]) << 16 | uint32_t(bytes[3]) << 24;
}

bool isRequest(uint8_t request, uint16_t value, uint16_t index, uint16_t length, uint8_t r, uint16_t v, uint16_t i,
               uint16_t l) {
  return request == r && value == v && index == i && length == l;
}

}  // namespace

SimFaults SimFaults::from(const std::map<std::string, double>& numbers) {
  SimFaults faults;
  // A missing key gives 0, which leaves that fault off; fractions are dropped, so 2.9 counts as 2.
  const auto number = [&numbers](const char* key) {
    const auto found = numbers.find(key);
    return found == numbers.end() ? 0 : int(found->second);
  };
  faults.failRequest = number("fail_request");
  faults.missingMarker = number("missing_marker");
  faults.detachAfter = number("detach_after");
  faults.detachDuringScan = number("detach_during_scan") != 0;
  faults.stuckBufempty = number("stuck_bufempty") != 0;
  faults.accessDenied = number("access_denied") != 0;
  return faults;
}

SimDevice::SimDevice(SimFolder folder, std::optional<SimClaim> claim)
    : folder_(std::move(folder)), claim_(std::move(claim)) {
  const auto settings = folder_.numbers(QStringLiteral("settings"));
  sensor_ = SensorSettings::from(settings);
  // The scale sets how much real time a simulated wait takes: 1 is real speed, 0 does not wait at
  // all, and negative values count as 0.
  if (const auto scale = settings.find("time_scale"); scale != settings.end())
    timeScale_ = std::max(0.0, scale->second);
  faults_ = SimFaults::from(folder_.numbers(QStringLiteral("faults")));
}

void SimDevice::sleep(int milliseconds) { advance(int64_t(std::max(milliseconds, 0)) * 1000); }

// The simulated clock always moves by the full amount; only the real waiting is scaled. The order
// of events is thus the same at any speed.
void SimDevice::advance(int64_t microseconds) {
  now_ += microseconds;
  if (timeScale_ <= 0) return;
  // Short waits are gathered, so that a poll loop does not pay a system call per request.
  sleepOwed_ += int64_t(double(microseconds) * timeScale_);
  // At scale 1, requests of 250 microseconds each lead to one real sleep for every eight of them.
  if (sleepOwed_ < 2000) return;
  std::this_thread::sleep_for(std::chrono::microseconds(sleepOwed_));
  sleepOwed_ = 0;
}

int SimDevice::breaks(const std::string& rule) {
  folder_.log("rule: " + rule);
  // Forgets an open memory header, so that one broken rule does not make the following request
  // fail too.
  pending_ = {};
  return LIBUSB_ERROR_PIPE;  // the device stalls the request
}

// Must run first in each transfer. The count includes transfers that then fail, and once the
// device is gone nothing here brings it back.
int SimDevice::beginTransfer() {
  advance(kTransferMicroseconds);
  ++transfers_;
  if (!gone_ && !folder_.attached()) {
    folder_.log("device: detached");
    gone_ = true;
  }
  // With a limit of 5, five transfers pass and the sixth finds the device gone.
  if (!gone_ && faults_.detachAfter > 0 && transfers_ > faults_.detachAfter) {
    folder_.log(format("fault: the device leaves the bus after %d transfers", faults_.detachAfter));
    folder_.detach();
    gone_ = true;
  }
  if (gone_) return LIBUSB_ERROR_NO_DEVICE;
  // Tested for equality, so just this one transfer fails and the next goes on as usual.
  if (transfers_ == faults_.failRequest) {
    folder_.log(format("fault: transfer %d fails", transfers_));
    return LIBUSB_ERROR_IO;
  }
  update();
  return 0;
}

// Whole steps since the run began, never more than the run has: 1000 microseconds at 150 a step
// make 6. Zero when no motor run is on.
int SimDevice::stepsMoved() const {
  if (run_ != Run::Motor) return 0;
  return int(std::min<int64_t>(runSteps_, (now_ - runStart_) / kStepMicroseconds));
}

// The order matters: ejection is judged first, while stepsMoved still counts the run, and only
// then may the run be ended. A new card comes in last, and not while the motor runs.
void SimDevice::update() {
  // The stored position is that of the run's start, so the steps so far are added: 1500 and 500
  // reach the 2000 that eject a card. Backward runs never eject.
  if (run_ == Run::Motor && !card_.isEmpty() && runDirection_ > 0 && cardPosition_ + stepsMoved() >= kEjectSteps) {
    if (!folder_.eject(card_))
      folder_.log("hopper: cannot move " + QFileInfo(card_).fileName().toStdString() + " to done/");
    card_.clear();
    nextCardAt_ = now_ + kNextCardMicroseconds;
  }
  if (run_ == Run::Motor && now_ >= runEnd_) stopMotor();
  if (card_.isEmpty() && run_ != Run::Motor && now_ >= nextCardAt_) {
    card_ = folder_.firstCard();
    cardPosition_ = 0;
  }
}

int SimDevice::linesReady() const {
  if (run_ != Run::Scan || faults_.stuckBufempty || now_ < firstLineAt_) return 0;
  // The first line is ready at firstLineAt_ itself, hence the 1. At 1333 microseconds a line, 4000
  // later there are 4 lines, up to the height of the image.
  return int(std::min<int64_t>(imageLines_, 1 + (now_ - firstLineAt_) / lineMicroseconds_));
}

int SimDevice::statusRegister() {
  int status = 0;
  const bool motorRuns =
      (run_ == Run::Motor && now_ < runEnd_) ||
      (run_ == Run::Scan && now_ < firstLineAt_ + imageLines_ * lineMicroseconds_ + kMotorStopMicroseconds);
  if (motorRuns) status |= TS860_REGISTER101_MASK_MOTORENB;
  if (card_.isEmpty()) status |= TS860_REGISTER101_MASK_NOPAPER;
  // One byte per pixel: 4 ready lines of 2400 pixels are 9600 bytes, and the buffer is empty once
  // 9600 are delivered. Outside a scan no line is ready, so the bit is set.
  if (size_t(linesReady()) * size_t(imageWidth_) <= delivered_) status |= TS860_REGISTER101_MASK_BUFEMPTY;
  return status;
}

int SimDevice::control(uint8_t requestType, uint8_t request, uint16_t value, uint16_t index, unsigned char* data,
                       uint16_t length, unsigned) {
  const bool in = (requestType & 0x80) != 0;
  // Cleared before anything can fail, so the reads accepted below without filling in data answer
  // with zeros. The top bit of the request type marks a transfer to the host.
  if (in) std::memset(data, 0, length);
  if (const int failed = beginTransfer()) return failed;
  if (pending_.kind == PendingMemory::Write)
    return breaks(format("a memory write header (0x%08x, %u bytes) must be followed by a bulk write of its bytes",
                         pending_.address, pending_.count));
  if (pending_.kind == PendingMemory::Read)
    return breaks(format("a memory read header (%u bytes) must be followed by a bulk read", pending_.count));
  if (!protocolStarted_) return breaks("no request may come before the protocol start");
  if (in && requestType == 0xC0 && isRequest(request, value, index, length, 0x04, 0x018E, 0x0122, 2)) {
    data[0] = uint8_t(statusRegister());
    // The second byte is a marker, 55 in each reply except the one the fault setting picks by its
    // number.
    data[1] = ++statusReads_ == faults_.missingMarker ? 0x00 : 0x55;
    if (data[1] != 0x55) folder_.log(format("fault: status read %d without its marker", statusReads_));
    return length;
  }
  if (in && requestType == 0xC0 &&
      (isRequest(request, value, index, length, 0x0C, 0x008E, 0x0000, 1) ||
       isRequest(request, value, index, length, 0x04, 0x008E, 0x3122, 2) ||
       isRequest(request, value, index, length, 0x04, 0x018E, 0x0222, 5)))
    return length;
  if (!in && requestType == 0x40 && request == 0x04 && value == 0x0083 && index == 0) {
    const int written = writeRegisters(data, length);
    return written < 0 ? written : length;
  }
  if (!in && requestType == 0x40 && request == 0x04 && value == 0x0082 && index <= 1 && length == 8) {
    // The header holds address and byte count, four bytes each. It is stored before the checks,
    // and breaks clears it again when one of them fails.
    pending_ = {index == 1 ? PendingMemory::Write : PendingMemory::Read, le32(data), le32(data + 4)};
    if (pending_.kind == PendingMemory::Read && pending_.address != kImageAddress)
      return breaks(format("image data is read at 0x%08x only, not at 0x%08x", kImageAddress, pending_.address));
    if (pending_.kind == PendingMemory::Read && run_ != Run::Scan)
      return breaks("image data may be read only after a scan was started");
    return length;
  }
  if (!in && requestType == 0x40 && request == 0x0C && value == 0x008C && (index == 0x10 || index == 0x13) &&
      length == 1)
    return length;
  // Whatever matched no pattern above is refused, so a request new to the driver has to be added
  // here too.
  return breaks(format("unknown request: type %02x request %02x value %04x index %04x length %u", requestType, request,
                       value, index, unsigned(length)));
}

int SimDevice::writeRegisters(const unsigned char* pairs, int length) {
  if (length < 2 || length > 64 || length % 2)
    return breaks(format("a register write carries 1 to 32 pairs, not %d bytes", length));
  // Pairs take effect in their order, so a start must come after the registers it depends on. If
  // one fails, the earlier pairs stay written.
  for (int i = 0; i < length; i += 2)
    if (const int failed = setRegister(pairs[i], pairs[i + 1])) return failed;
  return 0;
}

int SimDevice::setRegister(uint8_t address, uint8_t value) {
  registers_[address] = value;
  if (address == 0x0F && value == 0xFF) return start();
  if (address == 0x02 && value == 0x68) stopMotor();
  if (address == 0x0E && value == 0xFF && run_ == Run::Scan) {
    run_ = Run::Idle;  // the initialisation ends a scan and drops its unread data
    image_.clear();
  }
  return 0;
}

// Highest byte first: registers holding 00 0C 4E give 3150.
uint32_t SimDevice::registerValue(uint8_t first, int bytes) const {
  uint32_t value = 0;
  for (int i = 0; i < bytes; ++i) value = value << 8 | registers_[size_t(first + i)];
  return value;
}

// Finds only a block written at exactly this address and with exactly this size; otherwise null,
// which the scan takes as not loaded.
const uint8_t* SimDevice::memoryAt(uint32_t address, size_t size) const {
  const auto found = memory_.find(address);
  return found != memory_.end() && found->second.size() == size ? found->second.data() : nullptr;
}

std::string SimDevice::slotCountMismatch() const {
  for (const MotorSlot& slot : kMotorSlots) {
    const auto table = memory_.find(slot.address);
    // An entry is two bytes. A table never written has 0 entries, so its count registers must say
    // 0 as well.
    const size_t entries = table == memory_.end() ? 0 : table->second.size() / 2;
    const uint32_t count = registerValue(slot.countHigh, 2);
    if (entries != count)
      return format("the motor table at 0x%08x has %zu entries, its count registers %02X/%02X say %u", slot.address,
                    entries, slot.countHigh, slot.countHigh + 1, count);
  }
  return {};
}

int SimDevice::start() {
  // The motor tables are checked before scans as well as before plain motor runs.
  if (const std::string mismatch = slotCountMismatch(); !mismatch.empty()) return breaks(mismatch);
  const uint8_t mode = registers_[0x02];
  if (mode == 0x78 || mode == 0x70 || mode == 0x7C) return startMotor(mode == 0x7C ? -1 : 1);
  if (mode == 0x10) return startScan();
  return breaks(format("a run cannot start in mode %02X", mode));
}

int SimDevice::startMotor(int direction) {
  // Ends a run still going, so that its steps are added to the card's position before the new run
  // replaces its start and length.
  stopMotor();
  run_ = Run::Motor;
  runStart_ = now_;
  runSteps_ = int(registerValue(0x3D, 3));
  runEnd_ = now_ + runSteps_ * kStepMicroseconds;
  runDirection_ = direction;
  return 0;
}

void SimDevice::stopMotor() {
  if (run_ != Run::Motor) return;
  // Has to come before the run is set idle, because stepsMoved gives 0 after that. A backward run
  // lowers the position.
  if (!card_.isEmpty()) cardPosition_ += runDirection_ * stepsMoved();
  run_ = Run::Idle;
}

Sheet SimDevice::sheetAtSensor() const {
  Sheet sheet;
  if (card_.isEmpty()) return sheet;
  const QString name = QFileInfo(card_).fileName();
  // White is set before loading, so a file that is not an image stays blank paper.
  sheet.kind = Sheet::White;
  if (name == QLatin1String("calibration") || name == QLatin1String("cleaning")) return sheet;
  if (sheet.card.load(card_)) {
    sheet.kind = Sheet::Card;
  } else {
    folder_.log("hopper: " + name.toStdString() + " is not an image; scanned as blank paper");
  }
  return sheet;
}

int SimDevice::startScan() {
  stopMotor();
  ScanWindow window;
  window.startPixel = int(registerValue(0x82, 3) & 0x1FFFF);
  window.endPixel = int(registerValue(0x85, 3) & 0x1FFFF);
  window.dpi = int(registerValue(0x2C, 2));
  window.lines = int(registerValue(0x25, 3) & 0xFFFFF);
  window.lamp = (registers_[0x03] & 0x10) != 0;
  window.corrected = (registers_[0x05] & 0x08) != 0;
  window.shading = memoryAt(kShadingAddress, kShadingBytes);
  window.tone = memoryAt(kToneAddress, kToneBytes);
  // Refused before the time per line is worked out below, which divides by the resolution.
  if (window.dpi == 0) return breaks("a scan cannot start at resolution 0 (registers 2C/2D)");
  if (window.width() == 0 || window.lines == 0)
    return breaks(format("the scan window (pixels %d to %d, %d lines) is empty", window.startPixel, window.endPixel,
                         window.lines));
  // These registers count in units of 8 pixels: a window 2400 wide needs 300.
  if (registerValue(0x28, 3) != uint32_t(window.width() / 8))
    return breaks(
        format("the line length registers 28-2A say %u, the window %d / 8", registerValue(0x28, 3), window.width()));
  image_ = formImage(sensor_, sheetAtSensor(), window);
  imageWidth_ = window.width();
  imageLines_ = window.lines;
  delivered_ = 0;
  run_ = Run::Scan;
  firstLineAt_ = now_ + kFirstLineMicroseconds;
  // At 300 dpi this is 750 lines a second, 1333 microseconds each. The resolution has 16 bits, so
  // the result is at least 6 and linesReady can divide by it.
  lineMicroseconds_ = 1000000 * 2 / (5 * window.dpi);  // 2.5 inches a second
  return 0;
}

int SimDevice::bulkIn(unsigned char* data, int length, int* transferred, unsigned timeout) {
  *transferred = 0;
  if (const int failed = beginTransfer()) return failed;
  if (pending_.kind != PendingMemory::Read) return breaks("a bulk read must follow a memory read header");
  if (uint32_t(length) != pending_.count)
    return breaks(format("a bulk read of %d bytes after a memory read header for %u", length, pending_.count));
  // The header is used up even if the read then times out; the next read needs a new one.
  pending_ = {};
  return readImage(data, length, transferred, timeout);
}

int SimDevice::readImage(unsigned char* data, int length, int* transferred, unsigned timeout) {
  if (faults_.detachDuringScan && delivered_ >= image_.size() / 2) {
    folder_.log("fault: the device leaves the bus during the scan");
    faults_.detachDuringScan = false;
    folder_.detach();
    gone_ = true;
    return LIBUSB_ERROR_NO_DEVICE;
  }
  const size_t available = image_.size() - delivered_;
  const size_t wanted = size_t(length);
  // Rounded up to whole lines: with 2400 bytes delivered, 3000 wanted and a width of 2400, the
  // third line must be ready.
  const int linesNeeded =
      imageWidth_ ? int((delivered_ + std::min(wanted, available) + imageWidth_ - 1) / imageWidth_) : 0;
  const int64_t readyAt = firstLineAt_ + int64_t(std::max(linesNeeded - 1, 0)) * lineMicroseconds_;
  const int64_t limit = int64_t(timeout) * 1000;
  if (wanted > available || faults_.stuckBufempty || readyAt - now_ > limit) {
    // The device does not have the data: the transfer ends at its time-out with what there was.
    advance(limit);
    const size_t sent = faults_.stuckBufempty ? 0 : std::min(wanted, available);
    std::memcpy(data, image_.data() + delivered_, sent);
    // Counts the bytes of a short transfer too, so the next read goes on after them.
    delivered_ += sent;
    *transferred = int(sent);
    return LIBUSB_ERROR_TIMEOUT;
  }
  // Waits for the last line needed, then for the transfer itself: 6000 bytes take 150
  // microseconds.
  advance(std::max<int64_t>(readyAt - now_, 0) + int64_t(wanted) / kBytesPerMicrosecond);
  std::memcpy(data, image_.data() + delivered_, wanted);
  delivered_ += wanted;
  *transferred = length;
  return 0;
}

int SimDevice::bulkOut(const unsigned char* data, int length, int* transferred, unsigned) {
  *transferred = 0;
  if (const int failed = beginTransfer()) return failed;
  if (pending_.kind == PendingMemory::Read) return breaks("a memory read header must be followed by a bulk read");
  if (pending_.kind == PendingMemory::Write) {
    if (uint32_t(length) != pending_.count)
      return breaks(format("a bulk write of %d bytes after a memory write header for %u", length, pending_.count));
    // Replaces the whole block at this address; blocks are looked up by their start address and
    // not joined.
    memory_[pending_.address].assign(data, data + length);
    pending_ = {};
    *transferred = length;
    return 0;
  }
  static const unsigned char kProtocolStart[] = {0x01, 0x07, 0x00, 0x01};
  if (length == 4 && std::memcmp(data, kProtocolStart, 4) == 0) {
    // Memory data cannot come before this either, because its header is a control request.
    protocolStarted_ = true;
    *transferred = length;
    return 0;
  }
  return breaks(format("a bulk write of %d bytes must follow a memory write header", length));
}

int SimDevice::checkConnected() const { return ts860_sim_check_connected(folder_.path().toLocal8Bit().constData()); }
