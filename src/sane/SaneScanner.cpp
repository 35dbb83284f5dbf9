#include "sane/SaneScanner.h"

#include <sane/sane.h>
#include <sane/saneopts.h>

#include <atomic>
#include <mutex>
#include <utility>

#include "base/Format.h"
#include "base/Localization.h"
#include "sane/SaneOptions.h"
#include "sane/SanePage.h"

namespace Sane {

namespace {

// SANE is started at the first call, and ended by endSession() or, failing that, with the process.
struct Session {
  Session() {
    SANE_Int version = 0;
    status = sane_init(&version, nullptr);
  }
  ~Session() { end(); }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  void end() {
    if (std::exchange(status, SANE_STATUS_INVAL) == SANE_STATUS_GOOD) sane_exit();
  }
  SANE_Status status;
};

std::mutex& calls() {
  static std::mutex mutex;
  return mutex;
}

Session*& startedSession() {
  static Session* session = nullptr;
  return session;
}

// Backends need not be safe for calls from several threads at once: one call at a time, the
// session started by the first.
std::unique_lock<std::mutex> sessionCall() {
  std::unique_lock<std::mutex> lock(calls());
  static Session session;
  startedSession() = &session;
  return lock;
}

QString text(SANE_String_Const value) { return value ? QString::fromUtf8(value) : QString(); }

// Not a SANE status: the device to open is not there.
constexpr int kNotThere = -1;

// The problem a SANE status stands for, in words naming the device.
Problem problemOf(int status, const QString& device) {
  const auto said = [&device](Trouble trouble, const char* what) {
    return Problem{trouble, formatted(localized(what), device)};
  };
  switch (status) {
    case kNotThere:
      return said(Trouble::gone,
                  "The scanner %@ is not there. Check that it is connected and switched on; \"quillory-cli "
                  "scanners\" lists the scanners Quillory finds.");
    case SANE_STATUS_NO_DOCS:
      return said(Trouble::noDocuments, "There is no paper in the feeder of %@. Put the cards in and scan again.");
    case SANE_STATUS_JAMMED:
      return said(Trouble::jammed, "The paper jammed in %@. Clear the jam and scan again.");
    case SANE_STATUS_COVER_OPEN:
      return said(Trouble::coverOpen, "The cover of %@ is open. Close it and scan again.");
    case SANE_STATUS_DEVICE_BUSY:
      return said(Trouble::busy,
                  "The scanner %@ is busy: another program is using it. Scan again once that program has "
                  "finished with it.");
    case SANE_STATUS_IO_ERROR:
      return said(Trouble::ioError,
                  "The scanner %@ could not be read (an input/output error). Check its cable or network "
                  "connection and scan again.");
    case SANE_STATUS_ACCESS_DENIED:
      return said(Trouble::accessDenied,
                  "You may not use the scanner %@: the system denied access. Its permissions (or its "
                  "password, for a network scanner) need to allow you.");
    case SANE_STATUS_CANCELLED:
      return said(Trouble::cancelled, "The scan on %@ was stopped.");
    case SANE_STATUS_NO_MEM:
      return said(Trouble::other, "The scanner %@ ran out of memory. Scan at a lower resolution.");
    default:
      return Problem{Trouble::other, formatted(localized("The scanner %@ failed: %@."), device,
                                               text(sane_strstatus(SANE_Status(status))))};
  }
}

}  // namespace

void endSession() {
  const std::lock_guard<std::mutex> lock(calls());
  if (Session* session = startedSession()) session->end();
}

Listing devices() {
  Listing listing;
  const std::unique_lock<std::mutex> call = sessionCall();
  const SANE_Device** found = nullptr;
  const SANE_Status status = sane_get_devices(&found, SANE_FALSE);
  if (status != SANE_STATUS_GOOD) {
    listing.problem = formatted(localized("The search for scanners failed: %@."), text(sane_strstatus(status)));
    return listing;
  }
  for (; found && *found; ++found)
    listing.devices.push_back(
        {text((*found)->name), text((*found)->vendor), text((*found)->model), text((*found)->type)});
  return listing;
}

struct Scanner::Handle {
  SANE_Handle device = nullptr;
  std::mutex cancelling;                // the handle is closed only once no cancel() is using it
  std::atomic<bool> cancelled = false;  // cancel() came during the page being read
};

Scanner::Scanner(QString name, std::unique_ptr<Handle> handle) : name_(std::move(name)), handle_(std::move(handle)) {}

std::unique_ptr<Scanner> Scanner::open(const QString& name, std::optional<Problem>* problem) {
  auto handle = std::make_unique<Handle>();
  const std::unique_lock<std::mutex> call = sessionCall();
  const SANE_Status status = sane_open(name.toUtf8().constData(), &handle->device);
  if (status == SANE_STATUS_GOOD) return std::unique_ptr<Scanner>(new Scanner(name, std::move(handle)));
  // An unknown name is refused as invalid: the device is not (or no longer) there.
  *problem = problemOf(status == SANE_STATUS_INVAL ? kNotThere : status, name);
  return nullptr;
}

Scanner::~Scanner() {
  if (!handle_) return;
  const std::unique_lock<std::mutex> call = sessionCall();
  const std::lock_guard<std::mutex> cancelling(handle_->cancelling);
  sane_cancel(handle_->device);  // ends a feeder's run; harmless when nothing runs
  sane_close(handle_->device);
}

std::optional<Problem> Scanner::apply(const Settings& settings) {
  const std::unique_lock<std::mutex> call = sessionCall();
  Options options(handle_->device, name_);
  if (std::optional<QString> refused = options.apply(settings)) return Problem{Trouble::badSetting, *refused};
  return std::nullopt;
}

bool Scanner::readsFromFeeder() {
  const std::unique_lock<std::mutex> call = sessionCall();
  return Options(handle_->device, name_).sourceIsFeeder();
}

std::optional<bool> Scanner::paperLoaded() {
  const std::unique_lock<std::mutex> call = sessionCall();
  return Options(handle_->device, name_).paperSensor();
}

void Scanner::cancel() {
  // Not serialised with the other calls: it must reach a backend that is blocked in a read.
  const std::lock_guard<std::mutex> cancelling(handle_->cancelling);
  handle_->cancelled = true;
  sane_cancel(handle_->device);
}

Scanner::Page Scanner::readPage(const std::function<bool()>& stopRequested) {
  handle_->cancelled = false;
  // A backend may end a cancelled page as if it were complete (and short): cancelled it is.
  const auto stopping = [this, &stopRequested] { return handle_->cancelled || stopRequested(); };
  PageReader reader(handle_->device, stopping, sessionCall);
  const PageReader::Result result = reader.read();
  if (handle_->cancelled) return {QImage(), problemOf(SANE_STATUS_CANCELLED, name_)};
  if (result.status == SANE_STATUS_GOOD) return {result.image, std::nullopt};
  if (result.problem.isEmpty()) return {QImage(), problemOf(result.status, name_)};
  return {QImage(), Problem{result.trouble, formatted(result.problem, name_)}};
}

}  // namespace Sane
