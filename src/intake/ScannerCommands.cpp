#include "intake/ScannerCommands.h"

#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>

#include "app/ControllerRoles.h"
#include "app/UserInterface.h"
#include "base/Format.h"
#include "base/Localization.h"
#include "intake/ImageUtilities.h"
#include "intake/ScanSettings.h"
#include "prefs/PelluxClientPreference.h"
#include "prefs/PreferenceStore.h"
#include "ts860/TS860ScanParamWrapper.h"

namespace {

QString text(const char* english) { return localized(QLatin1String(english)); }

}  // namespace

// Hands the session's reports to the commands while they exist; a session that outlives them (a
// job still ending) reports to nobody.
class ScannerCommands::Delegate : public TS860Delegate {
 public:
  explicit Delegate(ScannerCommands* commands) : commands_(commands) {}
  void detach() { commands_ = nullptr; }

  // Asked on the session's thread, and again on the main thread before each report.
  bool handles(Callback) const override { return commands() != nullptr; }
  void ts860DidOpened() override { commands()->ts860DidOpened(); }
  void ts860DidClosed() override { commands()->ts860DidClosed(); }
  void ts860DidStartWorking() override { commands()->ts860DidStartWorking(); }
  void ts860DidStopWorking() override { commands()->ts860DidStopWorking(); }
  void ts860DidStartPolling() override { commands()->ts860DidStartPolling(); }
  void ts860DidStopPolling() override { commands()->ts860DidStopPolling(); }
  void ts860GotPaper(QVariantMap& info) override { commands()->ts860GotPaper(info); }
  void ts860WaitingPaperCompleted() override { commands()->endProgressSheet(-1); }
  void ts860ReadStarted() override {
    commands()->updateScannerWorkingInProgress(1, text("Scanner Reading"), NoticeTarget::StatusLine);
  }
  void ts860ReadParameter(TS860ScanParamWrapper& parameters) override { commands()->ts860ReadParameter(parameters); }
  void ts860ReadCompleted(const QByteArray& bitmap) override { commands()->ts860ReadCompleted(bitmap); }
  void ts860CalibrateStarted() override {
    commands()->updateScannerWorkingInProgress(1, text("Scanner Calibration"), NoticeTarget::StatusLine);
  }
  void ts860CalibrateCompleted(TS860ScanParamWrapper& parameters) override {
    commands()->ts860CalibrateCompleted(parameters);
  }
  void ts860CleaningStarted() override {
    commands()->updateScannerWorkingInProgress(1, text("Scanner Cleaning"), NoticeTarget::StatusLine);
  }
  void ts860CleaningCompleted() override {
    commands()->updateScannerWorkingInProgress(0, text("Scanner Cleaning"), NoticeTarget::StatusLine);
  }
  void ts860Errored(const PelluxError& error) override { commands()->ts860Errored(error); }

 private:
  ScannerCommands* commands() const { return commands_.load(); }

  std::atomic<ScannerCommands*> commands_;
};

ScannerCommands::ScannerCommands(const ControllerRoles& roles, JobRunner& jobs)
    : ui_(roles.ui),
      preferences_(roles.preferences),
      cards_(roles.cards),
      notices_(roles.notices),
      progress_(roles.progress),
      accountState_(roles.account),
      scannerState_(roles.scanner),
      controller_(roles.preferences, jobs),
      delegate_(std::make_shared<Delegate>(this)) {}

ScannerCommands::~ScannerCommands() { delegate_->detach(); }

std::optional<PelluxError> ScannerCommands::startScannerMonitor() {
  updateScannerInfoToolbarItem();
  updatePollingItem();
  return controller_.startMonitorWithDelegate(delegate_);
}

void ScannerCommands::stopScannerMonitor() { controller_.stopMonitor(); }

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

void ScannerCommands::startPollingHit(OptionalSender sender) {
  if (refuseUnsuitableSettings(sender) || !checkScannerCalibratedWithWaiting(false)) return;
  if (const std::optional<PelluxError> error = startJob(&TS860Controller::startContinuouslyReading))
    return updateScannerWorkingInProgress(-1, text("Scanner Reading"), targetOf(sender), error);
  testscanMode_ = false;
}

void ScannerCommands::startReadingHit(OptionalSender sender) {
  if (!scannerState_.scannerPolling()) {
    if (refuseUnsuitableSettings(sender) || !checkScannerCalibratedWithWaiting(true)) return;
    if (const std::optional<PelluxError> error = startJob(&TS860Controller::startReading))
      return updateScannerWorkingInProgress(-1, text("Scanner Reading"), targetOf(sender), error);
  }
  testscanMode_ = sender && sender->tag == kTestScanTag;
  startProgressSheet(text("Waiting a card"), text("Please insert a business card into the scanner."));
}

void ScannerCommands::startCalibrationHit(OptionalSender sender) {
  if (interruptPollingForSelector(&ScannerCommands::startCalibrationHit, sender)) return;
  scannerCalibratingForPolling_ = 0;
  startSingleOperation(&TS860Controller::startCalibration, "Scanner Calibration", "Insert the calibration paper",
                       "Please insert the calibration paper (or a white paper) into the scanner.", sender);
}

void ScannerCommands::startCleaningHit(OptionalSender sender) {
  if (interruptPollingForSelector(&ScannerCommands::startCleaningHit, sender)) return;
  scannerCalibratingForPolling_ = 0;
  startSingleOperation(&TS860Controller::startCleaning, "Scanner Cleaning", "Insert the cleaning paper",
                       "Please insert the cleaning paper into the scanner.", sender);
}

void ScannerCommands::startSingleOperation(std::optional<PelluxError> (TS860Controller::*start)(), const char* what,
                                           const char* sheetTitle, const char* sheetMessage, OptionalSender sender) {
  if (const std::optional<PelluxError> error = startJob(start))
    return updateScannerWorkingInProgress(-1, text(what), targetOf(sender), error);
  startProgressSheet(text(sheetTitle), text(sheetMessage));
}

std::optional<PelluxError> ScannerCommands::startJob(std::optional<PelluxError> (TS860Controller::*start)()) {
  std::optional<PelluxError> error = (controller_.*start)();
  if (!error) ++jobsInFlight_;
  return error;
}

void ScannerCommands::stopHit(OptionalSender sender) {
  testscanMode_ = false;
  if (const std::optional<PelluxError> error = controller_.stopWorking(2.5))
    notices_.noticeErrors(QVariant::fromValue(*error), text("Scanner Termination"), kPelluxError_Code_Ts860,
                          targetOf(sender));
}

// ---- the calibration every scan needs ----

int ScannerCommands::checkScannerCalibrated() {
  if (preferences_.value(QLatin1String(kPelluxClientPreference_key_ts860_calibrationData)).isValid()) return 0;
  UserInterface::Alert alert{text("Calibration is required"),
                             text("Calibration is required before scanning cards.\nWould you like to start "
                                  "calibration now?"),
                             text("Calibration"),
                             text("Cancel"),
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

bool ScannerCommands::checkScannerCalibratedWithWaiting(bool wait) {
  scannerCalibratingForPolling_ = 0;
  const int answer = checkScannerCalibrated();
  if (answer != 1) return answer != 3;
  startCalibrationHit(std::nullopt);
  if (wait) return waitForScannerWorkCompleted();
  scannerCalibratingForPolling_ = 1;
  return false;
}

bool ScannerCommands::waitForScannerWorkCompleted() {
  while (progressSheet_ || (scannerState_.scannerConnected() && scannerState_.scannerWorkingOne())) {
    QEventLoop slice;
    QTimer::singleShot(100, &slice, &QEventLoop::quit);
    if (slice.exec() < 0) return false;  // the application is quitting: no event runs any more
  }
  return scannerState_.scannerConnected();
}

bool ScannerCommands::interruptPollingForSelector(Command command, OptionalSender sender) {
  if (scannerState_.scannerPolling() && !scannerStoppedFor_) {
    scannerStoppedFor_ = command;
    scannerStoppedForSender_ = sender;
    controller_.stopWorking(0);
    return true;
  }
  endProgressSheet(-1);
  return false;
}

// ---- the scan settings ----

bool ScannerCommands::refuseUnsuitableSettings(OptionalSender sender) {
  const std::optional<PelluxError> problem = ScanSettings::problem(preferences_);
  if (problem) updateScannerWorkingInProgress(-1, text("Scanner Reading"), targetOf(sender), problem);
  return problem.has_value();
}

void ScannerCommands::ts860ReadParameter(TS860ScanParamWrapper& parameters) {
  ScanSettings::apply(preferences_, parameters);
}

// ---- reports of the scanner session ----

void ScannerCommands::ts860DidOpened() {
  scannerState_.setScannerConnected(true);
  updateScannerInfoToolbarItem();  // already while the offer to calibrate may wait for an answer
  if (startsPollingWhenOpened_ &&
      preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoStartScannerReading)))
    startPollingHit(std::nullopt);
  progress_.setStatusMessage(text("Scanner Connected."));
  updateScannerInfoToolbarItem();
}

void ScannerCommands::ts860DidClosed() {
  scannerState_.setScannerConnected(false);
  progress_.setStatusMessage(text("Scanner Disconnected."));
  updateScannerInfoToolbarItem();
}

void ScannerCommands::ts860DidStartWorking() {
  scannerState_.setScannerWorking(true);
  scannerState_.setScannerWorkingOne(true);
  scannerState_.setScannerWorkingInProgress(false);
}

void ScannerCommands::ts860DidStopWorking() {
  jobsInFlight_ = std::max(jobsInFlight_ - 1, 0);
  scannerState_.setScannerWorkingInProgress(false);
  scannerState_.setScannerWorkingOne(false);
  scannerState_.setScannerWorking(false);
  endProgressSheet(-1);
  if (const Command pending = scannerStoppedFor_) {
    // The command that stopped polling runs now; once it has stopped in turn, polling resumes.
    scannerStoppedFor_ = pending == &ScannerCommands::startPollingHit ? nullptr : &ScannerCommands::startPollingHit;
    QTimer::singleShot(0, &context_, [this, pending, sender = scannerStoppedForSender_] { (this->*pending)(sender); });
    scannerStoppedForSender_.reset();
  } else {
    scannerStoppedForSender_.reset();
    if (scannerCalibratingForPolling_ > 1) startPollingHit(std::nullopt);
  }
  scannerCalibratingForPolling_ = 0;
}

void ScannerCommands::ts860DidStartPolling() {
  scannerState_.setScannerPolling(true);
  scannerState_.setScannerWorkingOne(false);
  updatePollingItem();
  progress_.setStatusMessage(text("Scanner polling started."));
  if (ui_.selectedRecords().isEmpty()) ui_.flashScannerHint();
  updateScannerInfoToolbarItem();
}

void ScannerCommands::ts860DidStopPolling() {
  scannerState_.setScannerPolling(false);
  updatePollingItem();
  progress_.setStatusMessage(text("Scanner polling stoppted."));
  updateScannerInfoToolbarItem();
}

// The failed step has ended; the error is shown as a scanner error.
void ScannerCommands::ts860Errored(const PelluxError& error) {
  updateScannerWorkingInProgress(0, text("Scanner Access"), scannerTarget(), error);
}

void ScannerCommands::ts860GotPaper(QVariantMap& info) {
  scannerState_.setScannerWorkingInProgress(true);
  info.insert(QStringLiteral("waitTime"),
              preferences_.doubleValue(QLatin1String(kPelluxClientPreference_key_ts860_scanwait)) / 1000.0);
}

void ScannerCommands::ts860CalibrateCompleted(TS860ScanParamWrapper& parameters) {
  updateScannerWorkingInProgress(0, text("Scanner Calibration"), NoticeTarget::StatusLine);
  PreferenceStore& preferences = preferences_;
  const QString calibrationKey = QLatin1String(kPelluxClientPreference_key_ts860_calibrationData);
  if (!preferences.value(calibrationKey).isValid())
    ui_.runAlert({text("Please make a attention to sides"),
                  text("Please set the printed aspect of card lower when insert the card to the scanner."),
                  {},
                  {},
                  {}});
  preferences.setValue(QLatin1String(kPelluxClientPreference_key_ts860_xoffset), qlonglong(parameters.xoffset()));
  preferences.setValue(calibrationKey, parameters.calibrationData());
  if (scannerCalibratingForPolling_ == 1) scannerCalibratingForPolling_ = 2;
}

// The whole scan is encoded only where it is used (shown by a test scan, or kept when the scan is
// not cropped): a cropped card costs one encode, of the card alone.
void ScannerCommands::ts860ReadCompleted(const QByteArray& bitmap) {
  const QString what = text("Scanner Reading");
  const float quality = ImageUtilities::jpegQuality(preferences_);
  std::optional<QByteArray> wholeScan;
  if (testscanMode_) {
    wholeScan = ImageUtilities::jpegDataFromBitmap(bitmap, quality);
    if (!wholeScan) return reportUnreadableScan();
    ui_.showTestImage(*wholeScan);
  }

  QByteArray copy = bitmap;
  std::optional<QByteArray> jpeg;
  std::optional<QByteArray> testImage;
  const auto outcome = scannerState_.disableCropBitmapOnceMode() ? ImageUtilities::kTrimUnchanged
                                                                 : ImageUtilities::trimBitmapData(copy, preferences_);
  switch (outcome) {
    case ImageUtilities::kTrimUnchanged:
      jpeg = wholeScan ? wholeScan : ImageUtilities::jpegDataFromBitmap(bitmap, quality);
      break;
    case ImageUtilities::kTrimCropped:
      jpeg = ImageUtilities::jpegDataFromBitmap(copy, quality);
      testImage = jpeg;
      break;
    case ImageUtilities::kTrimTooMuchBlackArea: {
      const QString message = text("Scanned image has too much blank area.");
      ++cardsRefusedForBlackArea_;
      if (testscanMode_) {
        testImage = wholeScan;  // the refused scan is not cut
        ui_.runAlert({message, {}, {}, {}, {}});
        jpeg = wholeScan;
        break;
      }
      return updateScannerWorkingInProgress(
          0, what, scannerTarget(),
          PelluxError::pelluxErrorWithCode(kPelluxError_Code_Image, message, {},
                                           {{QLatin1String(kPelluxError_UserInfoKey_TS860TooMuchBlackArea), true}}));
    }
  }
  if (!jpeg) return reportUnreadableScan();
  scannerState_.setDisableCropBitmapOnceMode(false);
  const NoticeTarget target = scannerTarget();
  updateScannerWorkingInProgress(0, what, NoticeTarget::StatusLine);
  if (testscanMode_) {
    testscanMode_ = false;
    if (testImage && !testImage->isEmpty()) ui_.showTestImage(*testImage);
    return;
  }
  if (const RecordRef card = cards_.addScannedCard(*jpeg, target); card && cardStoredListener_)
    cardStoredListener_(card);
}

void ScannerCommands::reportUnreadableScan() {
  testscanMode_ = false;
  scannerState_.setDisableCropBitmapOnceMode(false);
  updateScannerWorkingInProgress(
      0, text("Scanner Reading"), scannerTarget(),
      PelluxError::pelluxErrorWithCode(kPelluxError_Code_Image, text("The scanned image could not be read.")));
}

// ---- state shown in the window ----

void ScannerCommands::updateScannerWorkingInProgress(int state, const QString& what, NoticeTarget target,
                                                     const std::optional<PelluxError>& error) {
  if (state > 0) {
    scannerState_.setScannerWorkingInProgress(true);
    progress_.setStatusMessage(formatted(text("%@ ..."), what));
    return;
  }
  if (state == 0) scannerState_.setScannerWorkingInProgress(false);
  notices_.noticeErrors(error ? QVariant::fromValue(*error) : QVariant(), what, kPelluxError_Code_Ts860, target);
}

NoticeTarget ScannerCommands::scannerTarget() const { return noticeTargetFor(hasSender_ts860()); }

bool ScannerCommands::hasSender_ts860() const {
  if (!scannerState_.scannerConnected() || scannerState_.scannerWorkingOne() || progressSheet_) return true;
  if (scannerState_.scannerWorkingInProgress()) return ui_.isMainWindowVisible();
  return notices_.hasSender();
}

void ScannerCommands::startProgressSheet(const QString& title, const QString& message) {
  if (progressSheet_) return;
  ui_.showMainWindow();
  progressSheet_ = true;
  ui_.showProgressSheet(title, message, [this] { progressSheetDidEnd(1); });
}

void ScannerCommands::endProgressSheet(int returnCode) {
  if (!progressSheet_) return;
  ui_.closeProgressSheet();
  progressSheetDidEnd(returnCode);
}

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
  if (!scannerState_.scannerConnected())
    look = {QStringLiteral("scanner"), text("Scanner is disconnected."),
            text("Scanner is disconnected. Please connect the scanner.")};
  else if (scannerState_.scannerPolling() &&
           preferences_.boolValue(QLatin1String(kPelluxClientPreference_key_AutoUploadToPellux)) &&
           accountState_.hasPelluxAccount())
    look = {QStringLiteral("scanner2"), text("Scanner is working and uploading."),
            text("Scanner is working, and both of polling and uploading is on.")};
  else if (scannerState_.scannerPolling())
    look = {QStringLiteral("scanner1"), text("Scanner is working."), text("Scanner is working. and polling is on.")};
  else
    look = {QStringLiteral("scanner"), text("Scanner is connected."),
            text("Scanner is connected, but polling is off.")};
  ui_.setScannerInfoItem(look);
}

void ScannerCommands::updatePollingItem() {
  if (scannerState_.scannerPolling())
    ui_.setPollingItem({QStringLiteral("media-playback-stop"), text("Auto Scan"), text("Stop auto scanning.")});
  else
    ui_.setPollingItem({QStringLiteral("view-presentation"), text("Auto Scan"), text("Start auto scanning.")});
}
