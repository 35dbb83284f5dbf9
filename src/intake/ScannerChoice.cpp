/*
 * Sends the window's scanner commands either to the TS860's commands or to a SANE session, mostly
 * by the device chosen at the moment of the call. A SANE session comes back through
 * reportSession(), which turns its report into status text and notices. The device list is filled
 * by a job on the same runner, one look at a time. Starting the monitor loads the choice from the
 * preferences, and stopping it also ends a running session.
 */
#include "intake/ScannerChoice.h"

#include "app/WorkProgress.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "intake/ScannerCommands.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "scanner/ScannerDeviceMonitor.h"
#include "ts860/sim/ts860_sim.h"
#include "ts860/ts860_usb.h"

namespace {

// The longest wait, 3 seconds, for a cancelled SANE session to end; after that the caller goes on
// regardless.
constexpr std::chrono::milliseconds kSleepWait{3000};

// What the notices call a SANE scan's outcome.
PelluxError errorOf(const QString& message) {
  return PelluxError::pelluxErrorWithCode(kPelluxError_Code_System, message);
}

}  // namespace

ScannerChoice::ScannerChoice(const ControllerRoles& roles, ScannerCommands& ts860, JobRunner& jobs)
    : roles_(roles), ts860_(ts860), jobs_(jobs), saneScanning_(roles.cards, roles.scanner, roles.progress, jobs) {}

ScannerChoice::~ScannerChoice() = default;

std::vector<ScannerDevice> ScannerChoice::findDevices(QString* problem) {
  std::vector<ScannerDevice> devices;
  if (ts860_check_connected(nullptr) == 0)
    devices.push_back({QString::fromLatin1(kTs860DeviceName), QStringLiteral("TARVO"),
                       ts860_simulator_folder() ? QStringLiteral("TS860 (simulated)") : QStringLiteral("TS860"),
                       QStringLiteral("sheetfed card scanner")});
  const Sane::Listing listing = Sane::devices();
  if (problem) *problem = listing.problem;
  for (const Sane::Device& device : listing.devices)
    devices.push_back({device.name, device.vendor, device.model, device.type});
  return devices;
}

// With nothing stored the TS860 is the choice. It is set before the TS860's own monitor starts,
// since the toolbar look drawn there depends on it.
std::optional<PelluxError> ScannerChoice::startScannerMonitor() {
  const QString chosen = roles_.preferences.value(QLatin1String(kPelluxClientPreference_key_ScannerDevice)).toString();
  roles_.scanner.setChosenDevice(chosen.isEmpty() ? QString::fromLatin1(kTs860DeviceName) : chosen);
  // Other scanners are looked for again as USB devices come and go; without udev, on request only.
  usbMonitor_ = ScannerDeviceMonitor::createForSystemBus();
  if (usbMonitor_->start({}, [this](bool, const QStringList&) { refreshScannerDevices(); })) usbMonitor_.reset();
  ts860_.scannerController().setBeforeSleep([this] { stopSaneSessionAndWait(); });
  refreshScannerDevices();
  return ts860_.startScannerMonitor();
}

// The USB monitor goes first, so that no device change starts another look during the wait.
void ScannerChoice::stopScannerMonitor() {
  usbMonitor_.reset();
  stopSaneSessionAndWait();
  ts860_.stopScannerMonitor();
}

// For a SANE device any running session counts as on, a single reading too, so the toggle stops
// it.
void ScannerChoice::togglePollingHit(OptionalSender sender) {
  if (roles_.scanner.ts860Chosen()) return ts860_.togglePollingHit(sender);
  if (saneScanning_.busy()) return saneScanning_.stop();
  startSaneSession(true, sender);
}

void ScannerChoice::startPollingHit(OptionalSender sender) {
  if (roles_.scanner.ts860Chosen()) return ts860_.startPollingHit(sender);
  startSaneSession(true, sender);
}

// A test scan goes to the TS860 whichever scanner is chosen.
void ScannerChoice::startReadingHit(OptionalSender sender) {
  if (roles_.scanner.ts860Chosen() || (sender && sender->tag == kTestScanTag)) return ts860_.startReadingHit(sender);
  startSaneSession(false, sender);
}

void ScannerChoice::startCalibrationHit(OptionalSender sender) { ts860_.startCalibrationHit(sender); }

void ScannerChoice::startCleaningHit(OptionalSender sender) { ts860_.startCleaningHit(sender); }

// Two separate tests: after a switch to the TS860 a cancelled session may still be ending.
void ScannerChoice::stopHit(OptionalSender sender) {
  if (saneScanning_.busy()) saneScanning_.stop();
  if (roles_.scanner.ts860Chosen()) ts860_.stopHit(sender);
}

void ScannerChoice::chooseScannerDevice(const QString& name) {
  if (name == roles_.scanner.chosenDevice()) return;
  if (saneScanning_.busy()) saneScanning_.stop();
  // Has to come before setChosenDevice(), after which ts860Chosen() no longer answers for the
  // scanner being left.
  if (roles_.scanner.ts860Chosen() && roles_.scanner.scannerPolling()) ts860_.stopHit(std::nullopt);
  roles_.preferences.setValue(QLatin1String(kPelluxClientPreference_key_ScannerDevice), name);
  roles_.scanner.setChosenDevice(name);
  roles_.progress.setStatusMessage(formatted(localized("Cards are read with %@ from now on."), name));
}

void ScannerChoice::refreshScannerDevices() {
  // One look at a time; a request meanwhile looks again once it is done.
  if (looking_) {
    // However many requests come during a look, one more look follows: three calls leave the same
    // flag set.
    lookAgain_ = true;
    return;
  }
  looking_ = true;
  const bool started = jobs_.start(QStringLiteral("looking for scanners"), &context_, [this](JobRunner::Job& job) {
    const std::vector<ScannerDevice> devices = findDevices();
    // The list is captured by reference, so callOnMain has to be done with the lambda before the
    // job returns.
    job.callOnMain([this, &devices] {
      roles_.scanner.setDevices(devices);
      // Cleared before looking again, or the call below would only set lookAgain_ and return.
      looking_ = false;
      if (std::exchange(lookAgain_, false)) refreshScannerDevices();
    });
  });
  // A job that was not started will not clear the flag, and later requests would wait for it in
  // vain.
  if (!started) looking_ = false;
}

void ScannerChoice::startSaneSession(bool waitForPaper, OptionalSender sender) {
  const NoticeTarget target = noticeTargetFor(sender.has_value());
  const QString device = roles_.scanner.chosenDevice();
  if (!saneScanning_.start(device, Sane::Settings{}, waitForPaper, target,
                           [this, target](const SaneScanning::Report& report) { reportSession(report, target); }, {}))
    roles_.progress.setStatusMessage(localized("The scanner is still scanning; stop it first."));
}

// The first outcome that fits is told: a problem outranks a stop, and a stop outranks an empty
// page. With 0 cards stored but 2 not stored the last case applies, since cards were found.
void ScannerChoice::reportSession(const SaneScanning::Report& report, NoticeTarget target) {
  const QString& device = report.device;
  if (report.problem) {
    roles_.progress.setStatusMessage(report.problem->message);
    roles_.notices.noticeErrors(QVariant::fromValue(errorOf(report.problem->message)), localized("Scanning"), 0,
                                target);
  } else if (report.stopped) {
    roles_.progress.setStatusMessage(formatted(localized("Stopped; %d cards were stored."), report.cards));
  } else if (report.cards == 0 && report.cardsNotStored == 0) {
    const QString message = formatted(localized("No card was found on the page from %@. Lay the cards face down "
                                                "with some space between them, and scan again."),
                                      device);
    roles_.progress.setStatusMessage(message);
    roles_.notices.noticeErrors(QVariant::fromValue(errorOf(message)), localized("Scanning"), 0, target);
  } else {
    roles_.progress.setStatusMessage(formatted(localized("Scanned with %@ — cards stored: %d, pages read: %d."), device,
                                               report.cards, report.pages));
  }
}

void ScannerChoice::stopSaneSessionAndWait() {
  if (!saneScanning_.busy()) return;
  saneScanning_.stop();
  jobs_.waitUntil([this] { return !saneScanning_.busy(); }, kSleepWait);
}
