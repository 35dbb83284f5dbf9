/*
 * Runs the TS860's jobs for the window: polling, single reads, calibration and cleaning. A command
 * starts a job on the controller and may put up a sheet asking for paper; the session then reports
 * back through Delegate, which updates the shared scanner state and passes a finished bitmap to
 * takeScan(). A command that has to interrupt polling, or that needs a calibration first, is kept
 * as a member pointer and run from ts860DidStopWorking(), so the order of the session's reports
 * matters.
 */
#include "intake/ScannerCommands.h"

#include <QTimer>
#include <algorithm>
#include <atomic>

#include "app/ControllerRoles.h"
#include "app/UserInterface.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "intake/ScanSettings.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "ts860/TS860ScanParamWrapper.h"

// Hands the session's reports to the commands while they exist, and says what each report does to
// their state; a session that outlives the commands (a job still ending) reports to nobody.
class ScannerCommands::Delegate : public TS860Delegate {
 public:
  explicit Delegate(ScannerCommands* commands) : commands_(commands) {}
  void detach() { commands_ = nullptr; }

  // Asked on the session's thread, and again on the main thread before each report.
  bool handles(Callback) const override { return commands_.load() != nullptr; }

  void ts860DidOpened() override {
    ScannerCommands& c = commands();
    c.scannerState_.setScannerConnected(true);
    c.updateScannerInfoToolbarItem();  // already while the offer to calibrate may wait for an answer
    if (c.startsPollingWhenOpened_ &&
        c.preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoStartScannerReading)))
      c.startPollingHit(std::nullopt);
    c.progress_.setStatusMessage(localized("Scanner Connected."));
    c.updateScannerInfoToolbarItem();
  }
  void ts860DidClosed() override {
    ScannerCommands& c = commands();
    c.scannerState_.setScannerConnected(false);
    c.progress_.setStatusMessage(localized("Scanner Disconnected."));
    c.updateScannerInfoToolbarItem();
  }
  void ts860DidStartWorking() override {
    // A job counts as a single one at first; ts860DidStartPolling() takes that back for polling.
    // hasSenderTs860() reads the difference.
    ScannerState& state = commands().scannerState_;
    state.setScannerWorking(true);
    state.setScannerWorkingOne(true);
    state.setScannerWorkingInProgress(false);
  }
  void ts860DidStopWorking() override;
  void ts860DidStartPolling() override {
    ScannerCommands& c = commands();
    c.scannerState_.setScannerPolling(true);
    c.scannerState_.setScannerWorkingOne(false);
    c.updatePollingItem();
    c.progress_.setStatusMessage(localized("Scanner polling started."));
    if (c.ui_.selectedRecords().isEmpty()) c.ui_.flashScannerHint();
    c.updateScannerInfoToolbarItem();
  }
  void ts860DidStopPolling() override {
    ScannerCommands& c = commands();
    c.scannerState_.setScannerPolling(false);
    c.updatePollingItem();
    c.progress_.setStatusMessage(localized("Scanner polling stoppted."));
    c.updateScannerInfoToolbarItem();
  }
  void ts860GotPaper(QVariantMap& info) override {
    ScannerCommands& c = commands();
    c.scannerState_.setScannerWorkingInProgress(true);
    // The preference counts in thousandths of what waitTime takes: 1500 is handed on as 1.5.
    info.insert(QStringLiteral("waitTime"),
                c.preferences_.doubleValue(QLatin1String(kPelluxClientPreference_key_ts860_scanwait)) / 1000.0);
  }
  void ts860WaitingPaperCompleted() override { commands().endProgressSheet(-1); }
  void ts860ReadStarted() override { working(1, "Scanner Reading"); }
  void ts860ReadParameter(TS860ScanParamWrapper& parameters) override {
    ScanSettings::apply(commands().preferences_, parameters);
  }
  void ts860ReadCompleted(const QByteArray& bitmap) override { commands().takeScan(bitmap); }
  void ts860CalibrateStarted() override { working(1, "Scanner Calibration"); }
  void ts860CalibrateCompleted(TS860ScanParamWrapper& parameters) override;
  void ts860CleaningStarted() override { working(1, "Scanner Cleaning"); }
  void ts860CleaningCompleted() override {
    working(0, "Scanner Cleaning");
    if (commands().observer_.cleaned) commands().observer_.cleaned();
  }
  // The failed step has ended; the error is shown as a scanner error.
  void ts860Errored(const PelluxError& error) override {
    ScannerCommands& c = commands();
    c.updateScannerWorkingInProgress(0, localized("Scanner Access"), c.scannerTarget(), error);
  }

 private:
  // Dereferenced without a test: a report may run only after handles() has said yes.
  ScannerCommands& commands() const { return *commands_.load(); }
  void working(int state, const char* what) const {
    commands().updateScannerWorkingInProgress(state, localized(what), NoticeTarget::StatusLine);
  }

  std::atomic<ScannerCommands*> commands_;
};

void ScannerCommands::Delegate::ts860DidStopWorking() {
  ScannerCommands& c = commands();
  // Held at zero, so a stop that startJob() counted no start for cannot make it negative.
  c.jobsInFlight_ = std::max(c.jobsInFlight_ - 1, 0);
  c.rawReader_ = nullptr;  // a raw read that ended without a scan (stopped, failed) hands nothing on
  c.scannerState_.setScannerWorkingInProgress(false);
  c.scannerState_.setScannerWorkingOne(false);
  c.scannerState_.setScannerWorking(false);
  c.endProgressSheet(-1);
  // Cleaning asked for during polling takes two rounds: the first stop finds startCleaningHit
  // pending, queues it and leaves startPollingHit in its place; the stop after the cleaning finds
  // startPollingHit, queues that and clears the field.
  if (const Command pending = c.scannerStoppedFor_) {
    // The command that stopped polling runs now; once it has stopped in turn, polling resumes.
    c.scannerStoppedFor_ = pending == &ScannerCommands::startPollingHit ? nullptr : &ScannerCommands::startPollingHit;
    // Queued, so that this report ends and calibratingFor_ is cleared before the command starts a
    // job; tied to context_, it is dropped if the commands are gone by then. The sender is copied,
    // since the field is reset next.
    QTimer::singleShot(0, &c.context_, [&c, pending, sender = c.scannerStoppedForSender_] { (c.*pending)(sender); });
    c.scannerStoppedForSender_.reset();
  } else {
    c.scannerStoppedForSender_.reset();
    // The command a calibration was started for, now that the calibration is stored.
    if (c.calibratingFor_ > 1) (c.*std::exchange(c.afterCalibration_, nullptr))(c.afterCalibrationSender_);
  }
  // Ends the sequence 0, 1 (calibrating for a command), 2 (calibration stored). A calibration that
  // failed or was cancelled is still at 1 here, and its command is not run.
  c.calibratingFor_ = 0;
}

void ScannerCommands::Delegate::ts860CalibrateCompleted(TS860ScanParamWrapper& parameters) {
  ScannerCommands& c = commands();
  working(0, "Scanner Calibration");
  PreferenceStore& preferences = c.preferences_;
  const QString calibrationKey = QLatin1String(kPelluxClientPreference_key_ts860_calibrationData);
  // Tested before the calibration is stored below, so the advice about the card's sides comes only
  // while none has been kept.
  if (!preferences.value(calibrationKey).isValid())
    c.ui_.runAlert({localized("Please make a attention to sides"),
                    localized("Please set the printed aspect of card lower when insert the card to the scanner."),
                    {},
                    {},
                    {}});
  // The offset goes first and the calibration data last: checkScannerCalibrated() looks at the
  // data alone, so a first calibration whose offset could not be stored still counts as missing.
  std::optional<PelluxError> failure =
      preferences.setValue(QLatin1String(kPelluxClientPreference_key_ts860_xoffset), qlonglong(parameters.xoffset()));
  if (!failure) failure = preferences.setValue(calibrationKey, parameters.calibrationData());
  if (failure)  // a calibration the settings could not keep is no calibration
    return c.updateScannerWorkingInProgress(0, localized("Scanner Calibration"), c.scannerTarget(), failure);
  // Only a calibration started by calibratedOrCalibrating() stands at 1; one the user asked for is
  // at 0 and has no command to follow.
  if (c.calibratingFor_ == 1) c.calibratingFor_ = 2;
  if (c.observer_.calibrated) c.observer_.calibrated();
}

ScannerCommands::ScannerCommands(const ControllerRoles& roles, JobRunner& jobs)
    : ui_(roles.ui),
      preferences_(roles.preferences),
      cards_(roles.cards),
      notices_(roles.notices),
      progress_(roles.progress),
      accountState_(roles.account),
      scannerState_(roles.scanner),
      controller_(roles.preferences, jobs),
      scanToCard_(roles.ui, roles.preferences),
      delegate_(std::make_shared<Delegate>(this)) {
  // Another scanner chosen, or reading continuously, shows on the toolbar as the TS860's state does.
  QObject::connect(&scannerState_, &ScannerState::devicesChanged, &context_,
                   [this] { updateScannerInfoToolbarItem(); });
  QObject::connect(&scannerState_, &ScannerState::scannerPollingChanged, &context_, [this] {
    updatePollingItem();
    updateScannerInfoToolbarItem();
  });
}

ScannerCommands::~ScannerCommands() { delegate_->detach(); }

std::optional<PelluxError> ScannerCommands::startScannerMonitor() {
  updateScannerInfoToolbarItem();
  updatePollingItem();
  return controller_.startMonitorWithDelegate(delegate_);
}

void ScannerCommands::stopScannerMonitor() { controller_.stopMonitor(); }

TS860Delegate& ScannerCommands::sessionReports() { return *delegate_; }

std::optional<PelluxError> ScannerCommands::openScanner() { return controller_.openScannerWithDelegate(delegate_); }

// ---- commands ----

namespace {

NoticeTarget targetOf(OptionalSender sender) { return noticeTargetFor(sender.has_value()); }

}  // namespace

void ScannerCommands::togglePollingHit(OptionalSender sender) {
  if (scannerState_.scannerPolling())
    stopHit(sender);
  else
    startPollingHit(sender);
}

// Settings are checked before calibration, so nobody is sent to calibrate for a scan that would be
// refused anyway. When a calibration is started instead, this method returns and is run again once
// it is stored, without the sender.
void ScannerCommands::startPollingHit(OptionalSender sender) {
  if (refuseUnsuitableSettings(sender) || !calibratedOrCalibrating(&ScannerCommands::startPollingHit, std::nullopt))
    return;
  if (const std::optional<PelluxError> error = startJob(&TS860Controller::startContinuouslyReading))
    return updateScannerWorkingInProgress(-1, localized("Scanner Reading"), targetOf(sender), error);
  // Polling stores cards, so a test scan asked for earlier but not yet taken is forgotten.
  testscanMode_ = false;
}

// While polling goes on no job is started: the next card polling reads is treated as this reading,
// as a test scan when the sender's tag says so.
void ScannerCommands::startReadingHit(OptionalSender sender) {
  if (!scannerState_.scannerPolling()) {
    if (refuseUnsuitableSettings(sender) || !calibratedOrCalibrating(&ScannerCommands::startReadingHit, sender)) return;
    if (const std::optional<PelluxError> error = startJob(&TS860Controller::startReading))
      return updateScannerWorkingInProgress(-1, localized("Scanner Reading"), targetOf(sender), error);
  }
  testscanMode_ = sender && sender->tag == kTestScanTag;
  startProgressSheet(localized("Waiting a card"), localized("Please insert a business card into the scanner."));
}

void ScannerCommands::startRawReading(std::function<void(const QByteArray&)> taken, OptionalSender sender) {
  if (refuseUnsuitableSettings(sender)) return;
  if (const std::optional<PelluxError> error = startJob(&TS860Controller::startReading))
    return updateScannerWorkingInProgress(-1, localized("Scanner Reading"), targetOf(sender), error);
  // Kept only after the start went well; otherwise the next card read would go to this caller.
  rawReader_ = std::move(taken);
  startProgressSheet(localized("Waiting a card"), localized("Please insert a business card into the scanner."));
}

void ScannerCommands::startCalibrationHit(OptionalSender sender) {
  if (interruptPollingForSelector(&ScannerCommands::startCalibrationHit, sender)) return;
  // Taken as a calibration of its own; calibratedOrCalibrating() sets 1 after this call when a
  // command waits for it.
  calibratingFor_ = 0;
  startSingleOperation(&TS860Controller::startCalibration, "Scanner Calibration", "Insert the calibration paper",
                       "Please insert the calibration paper (or a white paper) into the scanner.", sender);
}

void ScannerCommands::startCleaningHit(OptionalSender sender) {
  if (interruptPollingForSelector(&ScannerCommands::startCleaningHit, sender)) return;
  calibratingFor_ = 0;
  startSingleOperation(&TS860Controller::startCleaning, "Scanner Cleaning", "Insert the cleaning paper",
                       "Please insert the cleaning paper into the scanner.", sender);
}

void ScannerCommands::startSingleOperation(std::optional<PelluxError> (TS860Controller::*start)(), const char* what,
                                           const char* sheetTitle, const char* sheetMessage, OptionalSender sender) {
  if (const std::optional<PelluxError> error = startJob(start))
    return updateScannerWorkingInProgress(-1, localized(what), targetOf(sender), error);
  startProgressSheet(localized(sheetTitle), localized(sheetMessage));
}

// Counts a job only when the controller took it; ts860DidStopWorking() counts it off.
std::optional<PelluxError> ScannerCommands::startJob(std::optional<PelluxError> (TS860Controller::*start)()) {
  std::optional<PelluxError> error = (controller_.*start)();
  if (!error) ++jobsInFlight_;
  return error;
}

void ScannerCommands::stopHit(OptionalSender sender) {
  // Forgets a test scan that has not been read yet, or the next ordinary card would be taken for
  // it.
  testscanMode_ = false;
  if (const std::optional<PelluxError> error = controller_.stopWorking(2.5)) {
    if (observer_.failed && targetOf(sender) == NoticeTarget::StatusLine) observer_.failed(*error);
    notices_.noticeErrors(QVariant::fromValue(*error), localized("Stopping the Scanner"), kPelluxError_Code_Ts860,
                          targetOf(sender));
  }
}

// ---- the calibration every scan needs ----

int ScannerCommands::checkScannerCalibrated() {
  // Answers 0 when a calibration is stored, 1 to calibrate now, 2 to scan without one, 3 to give
  // up the scan.
  if (preferences_.value(QLatin1String(kPelluxClientPreference_key_ts860_calibrationData)).isValid()) return 0;
  UserInterface::Alert alert{localized("Calibration is required"),
                             localized("Calibration is required before scanning cards.\nWould you like to start "
                                       "calibration now?"),
                             localized("Calibration"),
                             localized("Cancel"),
                             {}};
  alert.escapeButton = UserInterface::Button::Alternate;
  switch (ui_.runAlert(alert)) {
    case UserInterface::Button::Default:
      return 1;
    case UserInterface::Button::Alternate:
      return 3;
    case UserInterface::Button::Other:
      return 2;
  }
  return 3;
}

bool ScannerCommands::calibratedOrCalibrating(Command then, OptionalSender sender) {
  calibratingFor_ = 0;
  const int answer = checkScannerCalibrated();
  // 0 and 2 let the caller go on at once, 3 makes it give up; only 1 goes on below.
  if (answer != 1) return answer != 3;
  startCalibrationHit(std::nullopt);
  // Has to follow startCalibrationHit(), which sets it back to 0.
  calibratingFor_ = 1;
  afterCalibration_ = then;
  afterCalibrationSender_ = sender;
  return false;
}

bool ScannerCommands::interruptPollingForSelector(Command command, OptionalSender sender) {
  // With a command already pending, polling is not stopped again. That also lets the queued
  // command through on its second call, when scannerStoppedFor_ holds startPollingHit.
  if (scannerState_.scannerPolling() && !scannerStoppedFor_) {
    scannerStoppedFor_ = command;
    scannerStoppedForSender_ = sender;
    controller_.stopWorking(0);
    return true;
  }
  // Closes a sheet still waiting for a card; startProgressSheet() does nothing while one is up, so
  // the new text would not show. The -1 keeps this from being taken for Cancel.
  endProgressSheet(-1);
  return false;
}

// ---- the scan settings ----

bool ScannerCommands::refuseUnsuitableSettings(OptionalSender sender) {
  const std::optional<PelluxError> problem = ScanSettings::problem(preferences_);
  if (problem) updateScannerWorkingInProgress(-1, localized("Scanner Reading"), targetOf(sender), problem);
  return problem.has_value();
}

// ---- reports of the scanner session ----

void ScannerCommands::takeScan(const QByteArray& bitmap) {
  const QString what = localized("Scanner Reading");
  // Taken and cleared at once, so one bitmap uses up the test scan, whatever becomes of it.
  const bool testScan = std::exchange(testscanMode_, false);
  // Worked out before the in-progress flag is cleared, as scannerTarget() depends on it.
  const NoticeTarget target = scannerTarget();
  // A raw reader gets the bitmap uncut and no card is stored. It is taken out of the field first,
  // so it is called for one bitmap only.
  if (rawReader_) {
    std::exchange(rawReader_, nullptr)(bitmap);
    return updateScannerWorkingInProgress(0, what, NoticeTarget::StatusLine);
  }
  const ScanToCard::Result scan = scanToCard_.convert(bitmap, testScan, scannerState_.disableCropBitmapOnceMode());
  scannerState_.setDisableCropBitmapOnceMode(false);
  if (scan.error) return updateScannerWorkingInProgress(0, what, target, scan.error);
  updateScannerWorkingInProgress(0, what, NoticeTarget::StatusLine);
  // A test scan is shown, not stored. The image shown here follows the whole scan that convert()
  // put up at once, for instance with the cropped card; when there is none, nothing more is shown.
  if (testScan) {
    if (scan.testImage && !scan.testImage->isEmpty()) ui_.showTestImage(*scan.testImage);
    return;
  }
  // The JPEG is there: convert() gives an error whenever it has none.
  if (const RecordRef card = cards_.addScannedCard(*scan.jpeg, target); card && observer_.cardStored)
    observer_.cardStored(card);
}

// ---- state shown in the window ----

void ScannerCommands::updateScannerWorkingInProgress(int state, const QString& what, NoticeTarget target,
                                                     const std::optional<PelluxError>& error) {
  // 1 starts a step, 0 ends it, and -1 reports one that could not be started, which leaves the
  // in-progress flag as it was.
  if (state > 0) {
    scannerState_.setScannerWorkingInProgress(true);
    progress_.setStatusMessage(formatted(localized("%@ ..."), what));
    return;
  }
  if (state == 0) scannerState_.setScannerWorkingInProgress(false);
  // An error bound for the status line also goes to the observer; one with another target is only
  // noticed.
  if (error && target == NoticeTarget::StatusLine && observer_.failed) observer_.failed(*error);
  notices_.noticeErrors(error ? QVariant::fromValue(*error) : QVariant(), what, kPelluxError_Code_Ts860, target);
}

NoticeTarget ScannerCommands::scannerTarget() const { return noticeTargetFor(hasSenderTs860()); }

bool ScannerCommands::hasSenderTs860() const {
  // A scanner not connected, a single job or an open sheet counts as having a sender. A card being
  // read by polling counts only while the main window is visible; with no card under way the
  // notices decide.
  if (!scannerState_.scannerConnected() || scannerState_.scannerWorkingOne() || progressSheet_) return true;
  if (scannerState_.scannerWorkingInProgress()) return ui_.isMainWindowVisible();
  return notices_.hasSender();
}

void ScannerCommands::startProgressSheet(const QString& title, const QString& message) {
  if (progressSheet_) return;
  ui_.showMainWindow();
  // Set before the sheet is shown, because progressSheetDidEnd() ignores an end without it.
  progressSheet_ = true;
  ui_.showProgressSheet(title, message, [this] { progressSheetDidEnd(1); });
}

void ScannerCommands::endProgressSheet(int returnCode) {
  if (!progressSheet_) return;
  ui_.closeProgressSheet();
  progressSheetDidEnd(returnCode);
}

// Gets 1 from the sheet's own callback and -1 from endProgressSheet(). After -1 nothing is
// stopped, and the uncropped mode stays set for takeScan() to use and clear.
void ScannerCommands::progressSheetDidEnd(int returnCode) {
  if (!progressSheet_) return;
  progressSheet_ = false;
  if (returnCode != 1) return;
  // "Cancel": a single read stops; polling goes on waiting for the next card.
  if (!scannerState_.scannerPolling()) stopHit(std::nullopt);
  scannerState_.setDisableCropBitmapOnceMode(false);
}

void ScannerCommands::updateScannerInfoToolbarItem() {
  UserInterface::ItemLook look;
  const QString device = scannerState_.chosenDevice();
  // The chosen device is tested before the connection, which concerns the TS860 alone: with a SANE
  // device chosen, an unplugged TS860 is not mentioned. The uploading look needs polling, the
  // preference and an account; if only polling is on, the plain polling look follows.
  if (!scannerState_.ts860Chosen() && scannerState_.scannerPolling())
    look = {QStringLiteral("scanner1"), formatted(localized("Waiting for cards in %@."), device),
            formatted(localized("Auto Scan waits for cards in the feeder of %@."), device)};
  else if (!scannerState_.ts860Chosen())
    look = {QStringLiteral("scanner"), formatted(localized("Scanner: %@."), device),
            formatted(localized("Cards are read with %@; Scanner ▸ Scan With chooses another scanner."), device)};
  else if (!scannerState_.scannerConnected())
    look = {QStringLiteral("scanner"), localized("Scanner is disconnected."),
            localized("Scanner is disconnected. Please connect the scanner.")};
  else if (scannerState_.scannerPolling() &&
           preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoUploadToPellux)) &&
           accountState_.hasPelluxAccount())
    look = {QStringLiteral("scanner2"), localized("Scanner is working and uploading."),
            localized("Scanner is working, and both of polling and uploading is on.")};
  else if (scannerState_.scannerPolling())
    look = {QStringLiteral("scanner1"), localized("Scanner is working."),
            localized("Scanner is working. and polling is on.")};
  else
    look = {QStringLiteral("scanner"), localized("Scanner is connected."),
            localized("Scanner is connected, but polling is off.")};
  ui_.setScannerInfoItem(look);
}

// Runs through the scannerPollingChanged connection too, so the button follows the shared state
// whoever changes it.
void ScannerCommands::updatePollingItem() {
  if (scannerState_.scannerPolling())
    ui_.setPollingItem(
        {QStringLiteral("media-playback-stop"), localized("Auto Scan"), localized("Stop auto scanning.")});
  else
    ui_.setPollingItem(
        {QStringLiteral("view-presentation"), localized("Auto Scan"), localized("Start auto scanning.")});
}
